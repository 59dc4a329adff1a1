// Link opener: links meant for a new window (target "_blank", or clicked
// with Control or Shift) open with the system's default handler instead of
// inside the web view. Only web, mail and telephone links are handed over.
(function () {
  'use strict';
  const OPENABLE = ['http:', 'https:', 'mailto:', 'tel:'];
  window.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = event.composedPath().find(function (node) {
      return typeof node.nodeName === 'string' && node.nodeName.toUpperCase() === 'A';
    });
    if (!link || !link.href) return;
    if (link.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    let url;
    try {
      url = new URL(link.href);
    } catch (e) {
      return;
    }
    if (OPENABLE.indexOf(url.protocol) < 0) return;
    event.preventDefault();
    window.__deskshell.invoke('opener.open_url', { url: url.href });
  });
})();
