// Wires native events to page listeners, turns presses on drag regions into
// window moves and right clicks on them into the application menu. Drag
// regions are marked with the attribute data-deskshell-drag-region: no value
// or "true" covers presses directly on the element, "deep" covers its whole
// subtree, "false" excludes a subtree.
(function () {
  'use strict';
  const shell = window.__deskshell;
  if (!shell || typeof shell.invoke !== 'function') return;

  // Native-to-page events: the native side calls shell.__dispatch(name, payload).
  const listeners = new Map();
  shell.__listen = function (name, fn) {
    if (!listeners.has(name)) listeners.set(name, new Set());
    listeners.get(name).add(fn);
    return function () {
      const set = listeners.get(name);
      if (set) set.delete(fn);
    };
  };
  shell.__dispatch = function (name, payload) {
    const set = listeners.get(name);
    if (!set) return;
    for (const fn of Array.from(set)) {
      try {
        fn({ event: name, payload: payload });
      } catch (e) {
        setTimeout(function () {
          throw e;
        });
      }
    }
  };

  const MARKER = 'data-deskshell-drag-region';
  const CLICKABLE_TAGS = new Set([
    'A',
    'BUTTON',
    'INPUT',
    'SELECT',
    'TEXTAREA',
    'LABEL',
    'SUMMARY',
  ]);
  const CLICKABLE_ROLES = new Set([
    'button',
    'link',
    'menuitem',
    'tab',
    'checkbox',
    'radio',
    'switch',
    'option',
  ]);

  function isClickable(el) {
    if (CLICKABLE_TAGS.has(el.tagName)) return true;
    const editable = el.getAttribute('contenteditable');
    if (editable !== null && editable !== 'false') return true;
    const tabindex = el.getAttribute('tabindex');
    if (tabindex !== null && tabindex !== '-1') return true;
    const role = el.getAttribute('role');
    return role !== null && CLICKABLE_ROLES.has(role);
  }

  function inDragRegion(event) {
    const path = event.composedPath();
    let first = true;
    for (const node of path) {
      if (!(node instanceof HTMLElement)) {
        continue;
      }
      const marker = node.getAttribute(MARKER);
      if (marker === null) {
        if (isClickable(node)) return false;
        first = false;
        continue;
      }
      if (marker === 'false') return false;
      if (marker === 'deep') return true;
      if (marker === '' || marker === 'true') return first;
      first = false;
    }
    return false;
  }

  let pressX = null;
  let pressY = null;

  function ignore() {}

  document.addEventListener('mousedown', function (event) {
    if (event.button !== 0 || (event.detail !== 1 && event.detail !== 2)) return;
    if (!inDragRegion(event)) return;
    if (event.detail === 2) {
      // The second press only remembers where it was; its release decides.
      pressX = event.screenX;
      pressY = event.screenY;
      return;
    }
    event.preventDefault();
    event.stopImmediatePropagation();
    shell.invoke('window.start_dragging', {}).catch(ignore);
  });

  // The frameless window has no menu bar: a right click on a drag region
  // opens the application menu there instead of the engine's menu.
  document.addEventListener('contextmenu', function (event) {
    if (!inDragRegion(event)) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    shell.invoke('window.show_app_menu', {}).catch(ignore);
  });

  document.addEventListener('mouseup', function (event) {
    if (event.button !== 0 || event.detail !== 2 || pressX === null) return;
    const same = event.screenX === pressX && event.screenY === pressY;
    pressX = pressY = null;
    if (same && inDragRegion(event)) {
      shell.invoke('window.toggle_maximize', {}).catch(ignore);
    }
  });
})();
