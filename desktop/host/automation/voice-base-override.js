// Test builds only. The shell page's voice service base is written into its
// markup when the program is built; end-to-end tests need the page to talk to
// a loopback service they start themselves, and the page asks for its
// greeting as soon as its deferred script runs. This script is installed at
// document start (before the page's own scripts), watches the parser and
// rewrites the `content` of the `zorva-voice-base` meta element the moment it
// is inserted, so the panel never sees the built-in base.
//
// The file declares one function; the program wraps it in its own scope and
// calls it with the base as a JSON string, taken from ZORVA_TEST_VOICE_URL.
/* exported overrideVoiceBase */
function overrideVoiceBase(base) {
  'use strict';
  // Only the shell page carries this marker in its root element's markup;
  // every other document of the web view is left alone.
  const root = document.documentElement;
  if (!root || !root.hasAttribute('data-zorva-desktop-shell')) return;

  const NAME = 'zorva-voice-base';
  // The panel reads the first meta element with this name.
  function rewrite() {
    for (const meta of document.getElementsByTagName('meta')) {
      if (meta.getAttribute('name') === NAME) {
        meta.setAttribute('content', base);
        return true;
      }
    }
    return false;
  }

  if (rewrite()) return;
  // Mutation records are delivered before any later script runs, the
  // deferred page script included.
  const observer = new MutationObserver(() => {
    if (rewrite()) observer.disconnect();
  });
  observer.observe(document, { childList: true, subtree: true });
  document.addEventListener('DOMContentLoaded', () => observer.disconnect(), { once: true });
}
