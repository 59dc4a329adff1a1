// Entry of the voice overlay script, injected at the start of every document
// of the main web view's main frame.
import { mountZorvaVoiceOverlay } from '../voice-overlay/index.js';

mountZorvaVoiceOverlay();
