import { DEFAULT_TTS_TEXT, FAB_PULSE_CLASS, LOG_PREFIX, TTS_ENDPOINT_PATH } from './constants.js';

// Wires the button: one click asks the site to speak the greeting and plays
// the answer. One attempt at a time per document; the button is disabled and
// pulses from the click until playback has started or the attempt failed.
export function attachGreetingPlayback(button) {
  let busy = false;

  async function speakGreeting() {
    if (busy) {
      return;
    }
    busy = true;
    button.disabled = true;
    button.classList.add(FAB_PULSE_CLASS);
    try {
      await fetchAndPlayGreeting();
    } catch (error) {
      // The page is not ours: a console entry is all the user's site gets.
      console.error(LOG_PREFIX, error);
    } finally {
      busy = false;
      button.disabled = false;
      button.classList.remove(FAB_PULSE_CLASS);
    }
  }

  button.addEventListener('click', () => {
    void speakGreeting();
  });
}

async function fetchAndPlayGreeting() {
  // Resolved against the document's own URL rather than its base URL, so a
  // <base> element cannot send the request to another origin.
  const endpoint = new URL(TTS_ENDPOINT_PATH, window.location.href);
  const response = await fetch(endpoint, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ text: DEFAULT_TTS_TEXT }),
  });
  if (!response.ok) {
    throw new Error('TTS request failed: ' + response.status);
  }
  const audioBlob = await response.blob();
  const objectUrl = URL.createObjectURL(audioBlob);
  const revokeObjectUrl = () => URL.revokeObjectURL(objectUrl);
  try {
    const audio = new Audio(objectUrl);
    audio.addEventListener('ended', revokeObjectUrl, { once: true });
    audio.addEventListener('error', revokeObjectUrl, { once: true });
    await audio.play();
  } catch (error) {
    // A refused start raises neither "ended" nor "error": without this the
    // blob would stay alive for the document's whole lifetime.
    revokeObjectUrl();
    throw error;
  }
}
