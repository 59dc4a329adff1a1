// One whole spoken turn through the real local voice service
// (zorva-voice-local): real speech goes through the page's real recording
// path, is recognised by the service, and its answer is shown.
//
// The engine's mock microphone plays a tone and cannot play a file, so the
// test gives the page a microphone stream of its own: getUserMedia is
// replaced, from the test only, by one that returns a Web Audio stream
// playing "what time is it" spoken by zorva-voice-say. Everything after that
// (MediaRecorder, the MP4 repair, base64, the request, the reply row) is the
// page's own code.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { startEnvironment, startApp, openSession, httpServer, waitUntil } from './harness.mjs';
import { APP_ORIGIN } from './helpers/voice_service.mjs';
import { messageRows, waitForStatus, STATUS } from './helpers/voice_page.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const TOOLS =
  process.env.ZORVA_VOICE_LOCAL_DIR || path.resolve(here, '../../build/default/voice-local');
const SERVICE = path.join(TOOLS, 'zorva-voice-local');
const SAY = path.join(TOOLS, 'zorva-voice-say');
const SPOKEN = 'what time is it';
const built = existsSync(SERVICE) && existsSync(SAY);

let env, app, session, service, files, scratch;

// Starts the service on a free port; resolves with its base URL, read from
// its first line of output.
function startService() {
  const child = spawn(SERVICE, ['--port', '0'], { stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  let err = '';
  child.stderr.on('data', (d) => {
    err += d;
  });
  const base = new Promise((resolve, reject) => {
    child.stdout.on('data', (d) => {
      out += d;
      const line = out.split('\n');
      if (line.length < 2) return;
      const match = /^listening on (http:\/\/127\.0\.0\.1:\d+\/\S*)$/.exec(line[0]);
      if (match) resolve(match[1]);
      else reject(new Error('unexpected first line: ' + line[0]));
    });
    child.on('exit', (code) => reject(new Error(`zorva-voice-local exited with ${code}: ${err}`)));
  });
  return {
    child,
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

before(async () => {
  if (!built) return;
  scratch = mkdtempSync(path.join(os.tmpdir(), 'zorva-e2e-speech-'));
  const wavFile = path.join(scratch, 'speech.wav');
  await promisify(execFile)(SAY, [SPOKEN, wavFile]);
  const wav = readFileSync(wavFile);
  // The page fetches the speech across origins, as any page file would.
  files = await httpServer({
    '/speech.wav': (req, res) => {
      res.writeHead(200, {
        'Content-Type': 'audio/wav',
        'Access-Control-Allow-Origin': APP_ORIGIN,
      });
      res.end(wav);
    },
  });
  service = startService();
  const base = await Promise.race([
    service.base,
    new Promise((_, reject) =>
      setTimeout(() => reject(new Error('zorva-voice-local did not start')), 60000),
    ),
  ]);
  env = await startEnvironment();
  app = await startApp(env, { env: { ZORVA_TEST_VOICE_URL: base } });
  session = await openSession(app);
});

after(async () => {
  await session?.close();
  await app?.stop();
  await env?.stop();
  await service?.stop();
  await files?.close();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

// Test-side microphone: getUserMedia answers with a stream that plays the
// decoded speech after a short silence, as a user starts talking. Also keeps
// the service's JSON answers for the assertions (the page does not show the
// transcript). Resolves once the speech is decoded.
const installSpeechMicrophone = `
  const [speechUrl, done] = arguments;
  (async () => {
    // At the speech's own rate: nothing to resample, less work for the
    // engine's audio thread on a busy machine.
    const decoder = new AudioContext({ sampleRate: 16000 });
    const speech = await decoder.decodeAudioData(await (await fetch(speechUrl)).arrayBuffer());
    await decoder.close();
    const state = { duration: speech.duration, endsAt: Infinity, clock: () => 0 };
    window.__speech = state;
    // One audio graph per recording, as each opening of a microphone gives
    // a fresh stream; a second stream from one graph records nothing here.
    navigator.mediaDevices.getUserMedia = async () => {
      const context = new AudioContext({ sampleRate: 16000 });
      await context.resume();
      const destination = context.createMediaStreamDestination();
      const source = context.createBufferSource();
      source.buffer = speech;
      source.connect(destination);
      // The engine stops feeding the stream while no source plays, so the
      // recorder would get neither the silence before the speech nor the one
      // after it: a silent source keeps the stream running like a microphone.
      const room = context.createConstantSource();
      room.offset.value = 0;
      room.connect(destination);
      room.start();
      // Kept reachable until the page goes: a collected node stops playing.
      (window.__speechGraphs = window.__speechGraphs || []).push([context, source, room, destination]);
      const startAt = context.currentTime + LEAD_S;
      state.endsAt = startAt + speech.duration;
      state.clock = () => context.currentTime;
      source.start(startAt);
      return destination.stream;
    };
    window.__answers = [];
    const pageFetch = window.fetch;
    window.fetch = async function (...args) {
      const response = await pageFetch.apply(this, args);
      response.clone().text().then((text) => window.__answers.push(text));
      return response;
    };
    return { duration: speech.duration, rate: speech.sampleRate };
  })().then((value) => done({ ok: value }), (e) => done({ error: String(e && e.message) }));`.replace(
  'LEAD_S',
  '0.3',
);

// The engine's audio clock, not the wall clock: on a busy machine the audio
// thread can fall behind, and the speech must have been played whole.
const speechPlayedWithTail = 'return window.__speech.clock() > window.__speech.endsAt + 0.8';

test(
  "a spoken question gets the real service's answer to what it heard",
  { skip: !built && 'zorva-voice-local not built' },
  async () => {
    await waitForStatus(session, STATUS.greetingDone, 30000);
    const [greeting] = await messageRows(session);
    assert.match(greeting[1], /^Zorva: Hello, I am Zorva/, 'the service greeted');
    const installed = await session.executeAsync(
      installSpeechMicrophone,
      files.url + '/speech.wav',
    );
    assert.ok(
      installed.ok && installed.ok.duration > 0.5,
      'speech decoded: ' + JSON.stringify(installed),
    );

    await session.click('#zorva-mic');
    await waitForStatus(session, STATUS.listening);
    await waitUntil(() => session.execute(speechPlayedWithTail), 30000, 'the speech to be played');
    await session.click('#zorva-mic');
    await waitForStatus(session, STATUS.audioDone, 60000);

    const [text] = await waitUntil(
      () => session.execute('return window.__answers'),
      5000,
      'the answer',
    );
    const answer = JSON.parse(text);
    console.log(`transcript: "${answer.transcript}"; reply: "${answer.reply_text}"`);
    // Speech was heard and answered from what was heard. The words depend on
    // how cleanly the engine captured the played speech, which suffers on a
    // loaded machine (seen: "what's an event"), so they are only logged; the
    // service's own tests check recognition on clean recordings.
    assert.match(answer.transcript, /\w/, 'something was recognised');
    const rows = await messageRows(session);
    assert.deepEqual(
      rows,
      [greeting, ['zorva-voice-msg zorva-voice-msg--zorva', 'Zorva: ' + answer.reply_text]],
      'the reply row only, no user row',
    );
    assert.ok(
      answer.reply_text.startsWith('I heard: ' + answer.transcript + '.'),
      answer.reply_text,
    );
  },
);
