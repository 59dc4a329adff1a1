import stylesheet from './voice-overlay.css';
import {
  FAB_CLASS,
  FAB_LABEL,
  ROOT_ID,
  SHELL_MARKER_ATTRIBUTE,
  STYLE_MARKER_ATTRIBUTE,
} from './constants.js';
import { attachGreetingPlayback } from './greeting-playback.js';
import { micIconSvg } from './mic-icon.js';
import { isZorvaDesktopSurface } from './surface.js';

export { isZorvaDesktopSurface, micIconSvg };

// Runs at document start, when the root element exists but head and body do
// not yet: the overlay's elements go straight under the root element, ahead
// of everything the page parses in afterwards.
export function mountZorvaVoiceOverlay() {
  const rootElement = document.documentElement;
  // The shell page is served from "localhost" too; its root marker is what
  // keeps the overlay off it.
  if (rootElement.hasAttribute(SHELL_MARKER_ATTRIBUTE)) {
    return;
  }
  if (!isZorvaDesktopSurface()) {
    return;
  }
  if (document.getElementById(ROOT_ID) !== null) {
    return;
  }

  const style = document.createElement('style');
  style.setAttribute(STYLE_MARKER_ATTRIBUTE, '');
  style.textContent = stylesheet;
  rootElement.appendChild(style);

  const overlayRoot = document.createElement('div');
  overlayRoot.id = ROOT_ID;
  const button = document.createElement('button');
  button.type = 'button';
  button.className = FAB_CLASS;
  button.setAttribute('aria-label', FAB_LABEL);
  button.innerHTML = micIconSvg();
  attachGreetingPlayback(button);

  overlayRoot.appendChild(button);
  rootElement.appendChild(overlayRoot);
}
