// Event support: page listeners for named events and emitting events to
// every listener or to one target, through the native event module.
(function () {
  'use strict';
  const shell = window.__deskshell;
  if (!shell || typeof shell.__listen !== 'function') return;

  shell.event = Object.freeze({
    listen: function (name, handler) {
      if (typeof handler !== 'function')
        return Promise.reject(new Error('handler must be a function'));
      const stop = shell.__listen(name, handler);
      return shell.invoke('event.listen', { event: name }).then(
        function () {
          return function () {
            stop();
            return shell.invoke('event.unlisten', { event: name });
          };
        },
        function (error) {
          stop();
          throw error;
        },
      );
    },
    emit: function (name, payload) {
      return shell.invoke('event.emit', {
        event: name,
        payload: payload === undefined ? null : payload,
      });
    },
    emitTo: function (target, name, payload) {
      return shell.invoke('event.emit_to', {
        target: target,
        event: name,
        payload: payload === undefined ? null : payload,
      });
    },
  });
})();
