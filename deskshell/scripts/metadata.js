// Labels of the window and web view this document lives in. The native side
// fills in the two JSON texts when the script is installed.
(function () {
  'use strict';
  const shell = window.__deskshell;
  if (!shell) return;
  const windowLabel = __DESKSHELL_WINDOW_LABEL__;
  const webViewLabel = __DESKSHELL_WEBVIEW_LABEL__;
  shell.metadata = Object.freeze({
    currentWindow: Object.freeze({ label: windowLabel }),
    currentWebview: Object.freeze({ label: webViewLabel, windowLabel: windowLabel }),
  });
})();
