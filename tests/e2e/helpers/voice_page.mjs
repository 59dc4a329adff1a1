// Page-side probes for the voice panel tests, run through WebDriver. They
// observe the page without changing what it does: reply audio playback, the
// moments of clicks on the microphone button, and the panel's texts.

import { waitUntil } from '../harness.mjs';

// Wraps window.Audio (looked up by the panel at each reply) so that every
// audio element it makes is recorded with its fate: ended or failed.
// Installed after load; the greeting's audio, if any, is not seen.
export async function watchPlayback(session) {
  await session.execute(() => {
    if (window.__playback) return;
    const Original = window.Audio;
    const playback = [];
    window.__playback = playback;
    window.Audio = function Audio(src) {
      const element = new Original(src);
      const entry = { src: String(src), ended: false, error: null };
      playback.push(entry);
      element.addEventListener('ended', () => {
        entry.ended = true;
      });
      element.addEventListener('error', () => {
        entry.error = element.error ? element.error.code : 'error';
      });
      return element;
    };
  });
}

export const playback = (session) => session.execute('return window.__playback || []');

// Times (performance.now, ms) of the clicks that reach the microphone button,
// taken in the capture phase before the panel's own handler runs, and of each
// change of its `listening` look: [time, listening].
export async function watchMicClicks(session) {
  await session.execute(() => {
    if (window.__micClicks) return;
    window.__micClicks = [];
    window.__micListening = [];
    const mic = document.getElementById('zorva-mic');
    document.addEventListener(
      'click',
      (event) => {
        if (event.target instanceof Element && event.target.closest('#zorva-mic')) {
          window.__micClicks.push(performance.now());
        }
      },
      true,
    );
    new MutationObserver(() => {
      window.__micListening.push([performance.now(), mic.classList.contains('listening')]);
    }).observe(mic, { attributes: true, attributeFilter: ['class'] });
  });
}

export const micClicks = (session) => session.execute('return window.__micClicks || []');
export const micListening = (session) => session.execute('return window.__micListening || []');

export const statusText = (session) =>
  session.execute('return document.getElementById("zorva-status").textContent');

// The rows of the message list as [class, text] pairs.
export const messageRows = (session) =>
  session.execute(() =>
    [...document.querySelectorAll('#zorva-messages > *')].map((row) => [
      row.className,
      row.textContent,
    ]),
  );

// Waits until the status line reads `text` exactly; the error names the
// status last seen.
export async function waitForStatus(session, text, ms = 15000) {
  let seen;
  try {
    await waitUntil(
      async () => (seen = await statusText(session)) === text,
      ms,
      `status "${text}"`,
    );
  } catch (e) {
    throw new Error(`${e.message} (last seen: "${seen}")`);
  }
}

export const STATUS = {
  greetingDone:
    'Click mic: record \u2192 click again: send. Space: toggle when input not focused. Type and Send for text.',
  listening: 'Listening\u2026 click mic again to send to /voice/converse',
  audioDone: 'Click mic: record again, or use text.',
  textDone: 'Ready.',
};
