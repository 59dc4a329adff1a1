// Fixed texts and names of the voice overlay. The request body and the log
// prefix are read by the sites' endpoints and by people searching logs, so
// they stay exactly as they are.
export const DEFAULT_TTS_TEXT = 'Hey, I am Zorva. How can I help with your code today?';

// Absolute path: resolved against the page's own URL, so the request always
// goes to the origin of the page the user is looking at.
export const TTS_ENDPOINT_PATH = '/api/voice/tts';

export const ROOT_ID = 'zorva-voice-overlay-root';
export const STYLE_MARKER_ATTRIBUTE = 'data-zorva-voice-overlay';
export const SHELL_MARKER_ATTRIBUTE = 'data-zorva-desktop-shell';
export const FAB_CLASS = 'zorva-voice-fab';
export const FAB_PULSE_CLASS = 'zorva-voice-fab--pulse';
export const FAB_LABEL = 'Zorva voice';
export const LOG_PREFIX = '[zorva voice overlay]';

// Apex domain of the product, fixed at build time (esbuild replaces the
// identifier with the ZORVA_PRODUCT_DOMAIN build setting).
export const PRODUCT_DOMAIN = ZORVA_PRODUCT_DOMAIN;
