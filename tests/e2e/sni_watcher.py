#!/usr/bin/python3
"""A minimal StatusNotifierWatcher for the tray test.

Owns org.kde.StatusNotifierWatcher on the session bus, prints "ready" once
the name is owned, and for the first item that registers prints one JSON line
with what the item reports (id, title, tooltip, pixmap sizes and lengths),
then exits. Needs Debian's python3-dbus and python3-gi (/usr/bin/python3).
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
    def __init__(self, bus, loop):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.bus = bus
        self.loop = loop

    @dbus.service.method(WATCHER, in_signature="s", out_signature="", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        GLib.idle_add(self.report, str(service), str(sender))

    def report(self, service, sender):
        name = service if service.startswith(":") or "." in service else sender
        item = self.bus.get_object(name, "/StatusNotifierItem")
        props = item.GetAll(ITEM, dbus_interface="org.freedesktop.DBus.Properties")
        tooltip = props["ToolTip"]
        print(json.dumps({
            "service": service,
            "id": str(props["Id"]),
            "title": str(props["Title"]),
            "status": str(props["Status"]),
            "tooltip": str(tooltip[2]),
            "pixmaps": [[int(w), int(h), len(data)] for (w, h, data) in props["IconPixmap"]],
        }), flush=True)
        self.loop.quit()
        return False


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    loop = GLib.MainLoop()
    name = dbus.service.BusName(WATCHER, bus, do_not_queue=True)
    watcher = Watcher(bus, loop)
    print("ready", flush=True)
    GLib.timeout_add_seconds(int(sys.argv[1]) if len(sys.argv) > 1 else 20, loop.quit)
    loop.run()
    del watcher, name


if __name__ == "__main__":
    main()
