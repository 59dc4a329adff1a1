// Marks the document as running inside the shell and creates the shell's
// page-side object. Runs first, at document start, in the top frame only.
(function () {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__deskshell')) return;
  const shell = {};
  Object.defineProperty(shell, 'running', { value: true, enumerable: true });
  // Not replaceable as a whole: later shell scripts and the page find the
  // same object. Its members stay writable so a page can wrap them.
  Object.defineProperty(window, '__deskshell', {
    value: shell,
    enumerable: false,
    configurable: false,
    writable: false,
  });
})();
