// Spoken-turn capture timing through a real audio server (not a test: it
// prints figures). Each turn does what a user does: click the microphone
// button, start speaking as soon as the panel shows "Listening…", click again
// shortly after the last word. The "speech" is a time code
// (bench/audio/timecode.mjs) played into the private PulseAudio server's
// virtual microphone, so the recording that reaches the loopback voice
// service tells which part of it was captured:
//
//   click → first captured sound   page clock: the click to the first
//                                  recorder piece holding data
//   click → "Listening…"           page clock
//   lead-in lost                   the start of the speech missing from the
//                                  recording (time code position of its
//                                  first sound)
//   tail lost                      the end of the speech missing from it
//
// Usage: node bench/audio/run.mjs [turns=10] [pulseaudio|pipewire]
// Needs the default build (automation on).
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {
  startEnvironment,
  startApp,
  openSession,
  waitUntil,
  sleep,
} from '../../tests/e2e/harness.mjs';
import { startAudioServer } from '../../tests/e2e/helpers/audio_server.mjs';
import { startVoiceService, jsonReply } from '../../tests/e2e/helpers/voice_service.mjs';
import { timecodeWav, decodeToPcm, locate, STEP_MS } from './timecode.mjs';

const turns = Number(process.argv[2] || 10);
const kind = process.argv[3] || 'pulseaudio';
const STEPS = 50; // 2.5 s of speech
const SPEECH_MS = STEPS * STEP_MS;
const AFTER_MS = 300; // the user notices the end, then clicks
const LISTENING = 'Listening\u2026 click mic again to send to /voice/converse';
const DONE = 'Click mic: record again, or use text.';

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
};

const scratch = mkdtempSync(path.join(os.tmpdir(), 'zorva-bench-audio-'));
const timecode = path.join(scratch, 'timecode.wav');
writeFileSync(timecode, timecodeWav(STEPS));

const voice = await startVoiceService({ answer: () => jsonReply({ reply_text: 'ok' }) });
const audio = await startAudioServer({ kind });
const env = await startEnvironment();
const app = await startApp(env, {
  env: { ...audio.env, DESKSHELL_REAL_CAPTURE_DEVICES: '1', ZORVA_TEST_VOICE_URL: voice.base },
});
const rows = [];
try {
  const session = await openSession(app);
  await waitUntil(
    async () =>
      (await session.execute('return document.getElementById("zorva-status").textContent')) !==
      'Starting\u2026',
    60000,
    'the greeting',
  );
  // Page-clock moments of the clicks, of the status changes and of the
  // first recorder piece with data (an extra listener; the page's own
  // handling is untouched).
  await session.execute(() => {
    window.__bench = { clicks: [], statuses: [], firstPiece: null };
    document.addEventListener(
      'click',
      (e) => {
        if (e.target instanceof Element && e.target.closest('#zorva-mic'))
          window.__bench.clicks.push(performance.now());
      },
      true,
    );
    const status = document.getElementById('zorva-status');
    new MutationObserver(() =>
      window.__bench.statuses.push([performance.now(), status.textContent]),
    ).observe(status, { childList: true, characterData: true, subtree: true });
    const start = MediaRecorder.prototype.start;
    MediaRecorder.prototype.start = function (...args) {
      this.addEventListener('dataavailable', (e) => {
        if (e.data.size > 0 && window.__bench.firstPiece === null)
          window.__bench.firstPiece = performance.now();
      });
      return start.apply(this, args);
    };
  });
  const status = () =>
    session.execute('return document.getElementById("zorva-status").textContent');

  for (let turn = 0; turn < turns; turn++) {
    await session.execute(
      'window.__bench.clicks = []; window.__bench.statuses = []; window.__bench.firstPiece = null;',
    );
    const sent = voice.converse().length;
    await session.click('#zorva-mic');
    await waitUntil(async () => (await status()) === LISTENING, 30000, 'listening');
    await audio.play(timecode);
    await sleep(AFTER_MS);
    await session.click('#zorva-mic');
    await waitUntil(async () => (await status()) === DONE, 60000, 'the turn');
    const { clicks, statuses, firstPiece } = await session.execute('return window.__bench');
    const listeningAt = statuses.find(([, text]) => text === LISTENING)[0];
    const request = voice.converse()[sent];
    const file = path.join(scratch, `turn${turn}.mp4`);
    writeFileSync(file, Buffer.from(request.json.audio_base64, 'base64'));
    let found = null;
    try {
      found = locate(decodeToPcm(file), STEPS);
    } catch {
      /* nothing decodable */
    }
    const row = {
      turn,
      captured: found !== null,
      clickToFirstSound: firstPiece === null ? NaN : firstPiece - clicks[0],
      clickToListening: listeningAt - clicks[0],
      leadInLost: found ? Math.max(0, found.startMs + found.soundAtMs) : SPEECH_MS,
      tailLost: found ? Math.max(0, SPEECH_MS - (found.startMs + found.durationMs)) : SPEECH_MS,
    };
    rows.push(row);
    console.log(
      `turn ${turn}: ${request.json.audio_base64.length} base64 chars; ` +
        `click→first captured sound ${row.clickToFirstSound.toFixed(0)} ms, ` +
        `click→"Listening…" ${row.clickToListening.toFixed(0)} ms, ` +
        `lead-in lost ${row.leadInLost.toFixed(0)} ms, tail lost ${row.tailLost.toFixed(0)} ms`,
    );
  }
  await session.close();
} finally {
  await app.stop();
  await env.stop();
  await audio.stop();
  await voice.close();
  rmSync(scratch, { recursive: true, force: true });
}

const ok = rows.filter((r) => r.captured);
console.log(`\n${kind}: ${ok.length} of ${rows.length} turns captured the speech`);
for (const key of ['clickToFirstSound', 'clickToListening', 'leadInLost', 'tailLost']) {
  console.log(`median ${key}: ${median(rows.map((r) => r[key])).toFixed(0)} ms`);
}
