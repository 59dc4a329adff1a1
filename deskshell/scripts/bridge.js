// The page side of page-to-native calls. The per-run key below is filled in
// by the native side when the script is installed; it lives only inside this
// closure and only in the top frame, so frames (which can reach the message
// handler too) cannot produce calls the native side accepts.
(function () {
  'use strict';
  const KEY = '__DESKSHELL_BRIDGE_KEY__';
  const shell = window.__deskshell;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.deskshell;
  if (!shell || !channel) return;

  // Taken now, before any page script can replace them.
  const post = channel.postMessage.bind(channel);
  const stringify = JSON.stringify;
  const toBase64 = window.btoa.bind(window);
  const fromCharCode = String.fromCharCode;
  const isView = ArrayBuffer.isView;
  const Uint8 = Uint8Array;
  const AB = ArrayBuffer;
  const PromiseReject = Promise.reject.bind(Promise);
  const Err = Error;

  function bytesOf(value) {
    if (value instanceof AB) return new Uint8(value);
    return new Uint8(value.buffer, value.byteOffset, value.byteLength);
  }

  function base64(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return toBase64(text);
  }

  // The message text is assembled by hand so that no page-defined toJSON or
  // getter ever sees an object holding the key.
  function invoke(command, args) {
    if (typeof command !== 'string' || command.length === 0) {
      return PromiseReject(new Err('command name must be a non-empty string'));
    }
    let body;
    try {
      if (args instanceof AB || isView(args)) {
        body = ',"bytes":"' + base64(bytesOf(args)) + '"';
      } else {
        const argsText = stringify(args === undefined ? {} : args);
        if (typeof argsText !== 'string') {
          return PromiseReject(new Err('arguments of ' + command + ' are not JSON'));
        }
        body = ',"args":' + argsText;
      }
    } catch (e) {
      return PromiseReject(new Err('arguments of ' + command + ' are not JSON: ' + e.message));
    }
    return post('{"key":"' + KEY + '","cmd":' + stringify(command) + body + '}');
  }

  shell.invoke = invoke;
})();
