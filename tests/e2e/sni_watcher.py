#!/usr/bin/python3
"""A minimal StatusNotifierWatcher for the tray tests.

Owns org.kde.StatusNotifierWatcher on the session bus and prints "ready" once
the name is owned. By default, for the first item that registers it prints
one JSON line with what the item reports (id, title, tooltip, status, pixmap
sizes and lengths), then exits.

With --follow it keeps running: one JSON line per registration
({"event": "registered", ...}), per change an item announces with its New*
signals ({"event": "changed", ...}, the properties read again), and per item
that leaves the bus ({"event": "gone", "service": ...}).
Needs Debian's python3-dbus and python3-gi (/usr/bin/python3).
"""
import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"


class Watcher(dbus.service.Object):
    def __init__(self, bus, loop, follow):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.bus = bus
        self.loop = loop
        self.follow = follow
        self.items = {}

    @dbus.service.method(WATCHER, in_signature="s", out_signature="", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        GLib.idle_add(self.report, str(service), str(sender), "registered")

    def describe(self, service, name):
        item = self.bus.get_object(name, "/StatusNotifierItem")
        props = item.GetAll(ITEM, dbus_interface="org.freedesktop.DBus.Properties")
        tooltip = props["ToolTip"]
        return {
            "service": service,
            "id": str(props["Id"]),
            "title": str(props["Title"]),
            "status": str(props["Status"]),
            "tooltip": str(tooltip[2]),
            "pixmaps": [[int(w), int(h), len(data)] for (w, h, data) in props["IconPixmap"]],
        }

    def report(self, service, sender, event):
        name = service if service.startswith(":") or "." in service else sender
        try:
            info = self.describe(service, name)
        except dbus.DBusException as e:
            info = {"service": service, "error": str(e)}
        if not self.follow:
            print(json.dumps(info), flush=True)
            self.loop.quit()
            return False
        info["event"] = event
        print(json.dumps(info), flush=True)
        if event == "registered" and sender not in self.items:
            self.items[sender] = service
            for signal in ("NewTitle", "NewIcon", "NewToolTip", "NewStatus"):
                self.bus.add_signal_receiver(
                    lambda *args, s=service, n=name: GLib.idle_add(self.report, s, n, "changed"),
                    signal_name=signal, dbus_interface=ITEM, bus_name=sender)
            self.bus.watch_name_owner(sender, lambda owner, s=sender: self.vanished(s, owner))
        return False

    def vanished(self, sender, owner):
        if owner == "" and sender in self.items:
            print(json.dumps({"event": "gone", "service": self.items.pop(sender)}), flush=True)


def main():
    follow = "--follow" in sys.argv[1:]
    args = [a for a in sys.argv[1:] if a != "--follow"]
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    loop = GLib.MainLoop()
    name = dbus.service.BusName(WATCHER, bus, do_not_queue=True)
    watcher = Watcher(bus, loop, follow)
    print("ready", flush=True)
    GLib.timeout_add_seconds(int(args[0]) if args else 20, loop.quit)
    loop.run()
    del watcher, name


if __name__ == "__main__":
    main()
