// Spoken turns through a real audio server, as every user has one: a private
// PulseAudio (or PipeWire behind its PulseAudio interface, with
// ZORVA_E2E_AUDIO=pipewire) whose virtual microphone plays a speech file on
// demand. No mock capture device and no replaced getUserMedia: the program
// (an automation build, so the test can drive it) is started with
// DESKSHELL_REAL_CAPTURE_DEVICES, which keeps the engine on its real capture
// path, and PULSE_SERVER pointing at the private server. The page goes to the
// real local voice service (zorva-voice-local), which recognises the words.
//
// Probes only observe: the service's answers (through a wrapper around
// fetch that passes everything on), console warnings, reply playback.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { startEnvironment, startApp, openSession, waitUntil, sleep, Key } from './harness.mjs';
import {
  startAudioServer,
  audioServerAvailable,
  unreachableAudioEnv,
} from './helpers/audio_server.mjs';
import {
  watchPlayback,
  playback,
  statusText,
  messageRows,
  waitForStatus,
  STATUS,
} from './helpers/voice_page.mjs';
import { decodeToPcm } from '../../bench/audio/timecode.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const TOOLS =
  process.env.ZORVA_VOICE_LOCAL_DIR || path.resolve(here, '../../build/default/voice-local');
const SERVICE = path.join(TOOLS, 'zorva-voice-local');
const SAY = path.join(TOOLS, 'zorva-voice-say');
const KIND = process.env.ZORVA_E2E_AUDIO || 'pulseaudio';
const SPOKEN = 'what time is it';
const MIC_DENIED = 'Microphone access denied or unavailable.';
const RECORDING_ERROR = 'Recording error.';
const skip =
  (!existsSync(SERVICE) && 'zorva-voice-local not built') ||
  (!audioServerAvailable(KIND) && `${KIND} not installed`);

let env, audio, service, scratch, speechFile;
const run = promisify(execFile);

function startService() {
  const child = spawn(SERVICE, ['--port', '0'], { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  const base = new Promise((resolve, reject) => {
    child.stdout.on('data', (d) => {
      out += d;
      const match = /^listening on (http:\/\/127\.0\.0\.1:\d+\/\S*)\n/.exec(out);
      if (match) resolve(match[1]);
    });
    child.on('exit', (code) => reject(new Error(`zorva-voice-local exited with ${code}`)));
  });
  return {
    base,
    stop: () =>
      new Promise((resolve) => {
        if (child.exitCode !== null || child.signalCode !== null) return resolve();
        const timer = setTimeout(() => child.kill('SIGKILL'), 10000);
        child.once('exit', () => {
          clearTimeout(timer);
          resolve();
        });
        child.kill('SIGTERM');
      }),
  };
}

// The app on the real capture path, its page on the local service, with
// the observing probes installed once the greeting is in.
async function openApp(audioEnv) {
  const app = await startApp(env, {
    env: {
      ...audioEnv,
      DESKSHELL_REAL_CAPTURE_DEVICES: '1',
      ZORVA_TEST_VOICE_URL: await service.base,
    },
  });
  const session = await openSession(app);
  await waitForStatus(session, STATUS.greetingDone, 60000);
  await session.execute(() => {
    window.__answers = [];
    window.__warnings = [];
    const pageFetch = window.fetch;
    window.fetch = async function (...args) {
      const response = await pageFetch.apply(this, args);
      response
        .clone()
        .text()
        .then((text) => window.__answers.push(text));
      return response;
    };
    const warn = console.warn;
    console.warn = (...args) => {
      window.__warnings.push(args.map(String).join(' '));
      warn.apply(console, args);
    };
  });
  await watchPlayback(session);
  return { app, session };
}

const answers = (session) => session.execute('return window.__answers');
const warnings = (session) => session.execute('return window.__warnings');
const listening = (session) =>
  session.execute('return document.getElementById("zorva-mic").classList.contains("listening")');

// Capture streams the app holds open (the test's own recorders excluded).
async function openCaptureStreams() {
  return (await audio.sourceOutputs()).length;
}

before(async () => {
  if (skip) return;
  scratch = mkdtempSync(path.join(os.tmpdir(), 'zorva-e2e-real-audio-'));
  speechFile = path.join(scratch, 'speech.wav');
  await run(SAY, [SPOKEN, speechFile]);
  service = startService();
  await Promise.race([
    service.base,
    sleep(60000).then(() => {
      throw new Error('zorva-voice-local did not start');
    }),
  ]);
  audio = await startAudioServer({ kind: KIND });
  env = await startEnvironment();
});

after(async () => {
  await main?.session.close();
  await main?.app.stop();
  await env?.stop();
  await audio?.stop();
  await service?.stop();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

let main;

test(
  `${KIND}: a spoken question is recorded whole, understood and answered aloud`,
  { skip },
  async () => {
    // The page reports its greeting done before the greeting's sound has
    // necessarily begun: listen from before the start.
    const greeting = audio.watchSpeakers();
    main = await openApp(audio.env);
    const { session } = main;
    await greeting.spokenThenQuiet();
    await greeting.stop();
    await session.click('#zorva-mic');
    // The user starts speaking as soon as the panel says it listens.
    await waitUntil(
      async () => (await statusText(session)) === STATUS.listening,
      30000,
      'the panel to listen',
    );
    await audio.play(speechFile);
    await sleep(300); // the user notices the end of the sentence, then clicks
    const speakers = audio.recordSpeakers(path.join(scratch, 'speakers.wav'));
    const replySound = audio.watchSpeakers();
    await session.click('#zorva-mic');
    await waitForStatus(session, STATUS.audioDone, 60000);

    const [text] = await waitUntil(() => answers(session), 10000, 'the answer');
    const answer = JSON.parse(text);
    console.log(`${KIND}: transcript "${answer.transcript}"; reply "${answer.reply_text}"`);
    assert.equal(answer.transcript, SPOKEN, 'every word heard, the first one included');
    const rows = await messageRows(session);
    assert.deepEqual(rows.at(-1), [
      'zorva-voice-msg zorva-voice-msg--zorva',
      'Zorva: ' + answer.reply_text,
    ]);

    // The reply is heard: the playback sink carried sound about as long as
    // the reply's audio.
    await waitUntil(
      async () => {
        const list = await playback(session);
        return list.length === 1 && (list[0].ended || list[0].error !== null);
      },
      30000,
      'the reply audio to end',
    );
    // The page's "ended" can come before the server has played out what it
    // buffered (PipeWire holds more than PulseAudio).
    await replySound.spokenThenQuiet();
    await replySound.stop();
    await speakers.stop();
    const replyFile = path.join(scratch, 'reply.wav');
    writeFileSync(replyFile, Buffer.from(answer.reply_audio_base64, 'base64'));
    const replyMs = soundMs(decodeToPcm(replyFile));
    const heardMs = soundMs(decodeToPcm(path.join(scratch, 'speakers.wav')));
    console.log(
      `${KIND}: reply ${replyMs.toFixed(0)} ms of sound, the sink carried ${heardMs.toFixed(0)} ms`,
    );
    assert.ok(replyMs > 500, 'the reply has sound');
    assert.ok(
      Math.abs(heardMs - replyMs) <= 0.15 * replyMs + 150,
      `heard ${heardMs} ms vs ${replyMs} ms of reply`,
    );
    assert.equal(await openCaptureStreams(), 0, 'the microphone is released');
  },
);

// Removing the device under a running capture: the server moves the stream
// to another source (as when a USB microphone is unplugged) or ends it. The
// panel must come back either way: one of its texts, not busy, the device
// released. With no capture device left, the next attempt says so.
test(
  `${KIND}: devices removed while recording and before it: its texts, not busy, released`,
  { skip },
  async () => {
    const { session } = main;
    await session.click('#zorva-mic');
    await waitForStatus(session, STATUS.listening, 30000);
    assert.equal(await openCaptureStreams(), 1);
    await audio.removeMicrophone();
    await sleep(1000);
    if ((await statusText(session)) === STATUS.listening) await session.click('#zorva-mic');
    const ended = await waitUntil(
      async () => {
        const text = await statusText(session);
        return [STATUS.audioDone, RECORDING_ERROR].includes(text) || text.startsWith('Converse: ')
          ? text
          : null;
      },
      60000,
      'the recording to end',
    );
    console.log(`${KIND}: microphone removed while recording: "${ended}"`);
    assert.equal(await listening(session), false);
    await waitUntil(async () => (await openCaptureStreams()) === 0, 10000, 'the stream to close');

    await audio.removeAllDevices();
    await session.click('#zorva-mic');
    await waitForStatus(session, MIC_DENIED, 30000);
    assert.match((await warnings(session)).at(-1), /^No microphone available: /);
    assert.equal(await listening(session), false);
    assert.equal(await openCaptureStreams(), 0);

    // Nothing else broke: a typed turn goes through.
    await session.type('#zorva-text', 'hello' + Key.ENTER);
    await waitForStatus(session, STATUS.textDone, 30000);
  },
);

test(
  `${KIND}: no audio server: the panel says so and still converses by text`,
  { skip },
  async () => {
    await main.session.close();
    await main.app.stop();
    const { app, session } = await openApp(unreachableAudioEnv(scratch));
    try {
      await session.click('#zorva-mic');
      await waitForStatus(session, MIC_DENIED, 30000);
      assert.equal(await listening(session), false);
      assert.match((await warnings(session)).at(-1), /^No microphone available: /);
      await session.type('#zorva-text', 'hello' + Key.ENTER);
      await waitForStatus(session, STATUS.textDone, 30000);
    } finally {
      await session.close();
      await app.stop();
    }
  },
);

// Milliseconds of sound: the 10 ms stretches louder than the noise floor.
// Gaps (a playback that stalls on a loaded machine) do not count.
function soundMs(pcm, rate = 48000) {
  const size = rate / 100;
  let loud = 0;
  for (let at = 0; at + size <= pcm.length; at += size) {
    let energy = 0;
    for (let i = at; i < at + size; i++) energy += pcm[i] * pcm[i];
    if (energy / size > 1e-4) loud += 1;
  }
  return loud * 10;
}
