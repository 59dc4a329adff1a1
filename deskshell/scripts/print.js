// The page's print function asks the native side to print the web view,
// subject to the permission table like every other call.
(function () {
  'use strict';
  const shell = window.__deskshell;
  if (!shell) return;
  window.print = function print() {
    shell.invoke('webview.print', {}).catch(function () {});
  };
})();
