// The shell page's voice conversation in the real program, against a
// loopback voice service: greeting at load, a typed turn, a spoken turn with
// the engine's mock microphone, and the service's failures as the user sees
// them. The page finds the service through ZORVA_TEST_VOICE_URL.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { promisify } from 'node:util';
import { startEnvironment, startApp, openSession, waitUntil, sleep, Key } from './harness.mjs';
import { startVoiceService, jsonReply, makeToneWav, APP_ORIGIN } from './helpers/voice_service.mjs';
import {
  watchPlayback,
  playback,
  watchMicClicks,
  micClicks,
  micListening,
  statusText,
  messageRows,
  waitForStatus,
  STATUS,
} from './helpers/voice_page.mjs';

const GREETING = 'Hello from the loopback service.';
const SPOKEN_REPLY = 'Heard your recording.';
const RECORD_MS = 2000;
const replyTone = makeToneWav(0.4);

const USER = 'zorva-voice-msg zorva-voice-msg--user';
const UNDELIVERED = USER + ' zorva-voice-msg--undelivered';
const inputValue = () => session.execute('return document.getElementById("zorva-text").value');
// The title bar's indicator: its text, and whether it wears the muted look.
const connection = () =>
  session.execute(() => {
    const indicator = document.getElementById('zorva-connection');
    const dot = getComputedStyle(indicator.querySelector('.status-dot')).backgroundColor;
    return `${indicator.textContent.trim()}${dot === 'rgb(74, 222, 128)' ? '' : ' (muted)'}`;
  });
const ZORVA = 'zorva-voice-msg zorva-voice-msg--zorva';

// Answers as a service would: greeting for the empty text, an echo for typed
// text, a fixed reply with audio for a recording.
function conversation(json) {
  if (json && json.text === '' && !('session_id' in json))
    return jsonReply({ reply_text: GREETING });
  if (json && typeof json.text === 'string') return jsonReply({ reply: 'Echo: ' + json.text });
  if (json && typeof json.audio_base64 === 'string') {
    return jsonReply({
      transcript: 'a tone',
      reply_text: SPOKEN_REPLY,
      reply_audio_base64: replyTone.toString('base64'),
      mime_type: 'audio/wav',
    });
  }
  return { status: 400, type: 'text/plain', body: 'unexpected request' };
}

let env, app, session, voice, scratch;

before(async () => {
  scratch = mkdtempSync(path.join(os.tmpdir(), 'zorva-e2e-voice-'));
  voice = await startVoiceService({ answer: conversation });
  env = await startEnvironment();
  app = await startApp(env, { env: { ZORVA_TEST_VOICE_URL: voice.base } });
  session = await openSession(app);
});

after(async () => {
  await session?.close();
  await app?.stop();
  await env?.stop();
  await voice?.close();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

const turns = (key) => voice.converse().filter((r) => r.json && key in r.json);

test('the greeting asks with only the empty text and shows the reply', async () => {
  await waitForStatus(session, STATUS.greetingDone);
  assert.equal(
    await session.execute(
      'return document.querySelector(\'meta[name="zorva-voice-base"]\').content',
    ),
    voice.base,
  );

  const [greeting, ...rest] = voice.converse();
  assert.equal(rest.length, 0, 'one request at load');
  assert.equal(greeting.body, '{"text":""}');
  assert.equal(greeting.headers.origin, APP_ORIGIN);
  assert.equal(greeting.headers['content-type'], 'application/json');
  assert.equal(greeting.headers.accept, 'application/json,audio/*;q=0.9');
  assert.equal(greeting.headers.authorization, undefined, 'no key, no Authorization');
  const preflight = voice.requests.find((r) => r.method === 'OPTIONS');
  assert.ok(preflight, 'the engine asked the service first');
  assert.match(preflight.headers['access-control-request-headers'], /content-type/i);

  assert.deepEqual(await messageRows(session), [[ZORVA, 'Zorva: ' + GREETING]]);
});

let textSessionId;

test('a typed turn shows the user row, then the reply, then "Ready."', async () => {
  const typed = 'hello <b>there</b>';
  await session.type('#zorva-text', '  ' + typed + Key.ENTER);
  await waitForStatus(session, STATUS.textDone);

  assert.deepEqual(await messageRows(session), [
    [ZORVA, 'Zorva: ' + GREETING],
    [USER, 'You: ' + typed],
    [ZORVA, 'Zorva: Echo: ' + typed],
  ]);
  assert.equal(
    await session.execute('return document.querySelector("#zorva-messages b")'),
    null,
    'texts are shown as text, not markup',
  );
  assert.equal(await session.execute('return document.getElementById("zorva-text").value'), '');

  const [turn] = turns('session_id');
  assert.deepEqual(Object.keys(turn.json), ['session_id', 'text']);
  assert.equal(turn.json.text, typed, 'sent trimmed');
  assert.equal(typeof turn.json.session_id, 'string');
  assert.ok(turn.json.session_id.length > 0);
  textSessionId = turn.json.session_id;
});

test('a spoken turn sends one decodable recording as long as the user spoke, and plays the reply', async () => {
  await watchPlayback(session);
  await watchMicClicks(session);

  await session.click('#zorva-mic');
  await waitForStatus(session, STATUS.listening);
  assert.equal(
    await session.execute(
      'return document.getElementById("zorva-mic").classList.contains("listening")',
    ),
    true,
  );
  await sleep(RECORD_MS); // the user speaks
  await session.click('#zorva-mic');
  await waitForStatus(session, STATUS.audioDone, 20000);

  const audioTurns = turns('audio_base64');
  assert.equal(audioTurns.length, 1, 'exactly one audio request');
  const [turn] = audioTurns;
  assert.deepEqual(Object.keys(turn.json), ['session_id', 'audio_base64', 'mime_type']);
  assert.equal(turn.json.session_id, textSessionId, 'one session id per page load');
  // The recorder's own type: this engine records AAC in MP4 only.
  assert.match(turn.json.mime_type, /^audio\/mp4(;|$)/);
  assert.match(turn.json.audio_base64, /^[A-Za-z0-9+/]+={0,2}$/);
  const bytes = Buffer.from(turn.json.audio_base64, 'base64');
  assert.equal(bytes.toString('base64'), turn.json.audio_base64, 'standard padded base64');

  const file = path.join(scratch, 'recording.mp4');
  writeFileSync(file, bytes);
  const { stdout, stderr } = await promisify(execFile)('ffprobe', [
    '-v',
    'error',
    '-show_entries',
    'format=duration,format_name:stream=codec_name',
    '-of',
    'json',
    file,
  ]);
  assert.equal(stderr, '', 'the decoder reports no damage');
  const probe = JSON.parse(stdout);
  assert.match(probe.format.format_name, /mp4/);
  assert.equal(probe.streams[0].codec_name, 'aac');
  const decodedMs = Number(probe.format.duration) * 1000;
  // The panel shows it listening once the recorder has its first piece, so
  // the recording holds at least everything from then to the second click;
  // after that click the recorder runs on until its next piece (at most
  // 1.5 s) so that the last word is kept. It cannot begin before the first
  // click.
  const [down, up] = await micClicks(session);
  const [[listeningAt, on], [stoppedAt, off]] = await micListening(session);
  assert.deepEqual([on, off], [true, false]);
  assert.ok(down < listeningAt && stoppedAt >= up);
  const listenedMs = up - listeningAt;
  const longestMs = up - down + 1500;
  console.log(
    `recording: ${bytes.length} bytes, decoded ${decodedMs.toFixed(0)} ms; ` +
      `listening to second click ${listenedMs.toFixed(0)} ms, clicks ${(up - down).toFixed(0)} ms apart`,
  );
  assert.ok(
    decodedMs >= 0.9 * listenedMs && decodedMs <= 1.1 * longestMs,
    `decoded ${decodedMs} ms vs ${listenedMs} ms listened, at most ${longestMs} ms`,
  );

  const rows = await messageRows(session);
  assert.deepEqual(rows.at(-1), [ZORVA, 'Zorva: ' + SPOKEN_REPLY]);
  assert.equal(rows.filter(([cls]) => cls === USER).length, 1, 'no user row for a spoken turn');
  assert.equal(
    await session.execute(
      'return document.getElementById("zorva-mic").classList.contains("listening")',
    ),
    false,
  );

  const played = await waitUntil(
    async () => {
      const list = await playback(session);
      return list.length === 1 && (list[0].ended || list[0].error !== null) ? list[0] : null;
    },
    10000,
    'the reply audio to end',
  );
  assert.equal(played.error, null);
  assert.equal(played.ended, true);
});

// Failed turns: the status line shows the client's failure text; the user
// row stays and no reply row is added.
const failures = [
  {
    name: '401 with a JSON body',
    reply: { status: 401, type: 'application/json', body: '{"error":"bad key"}' },
    status: 'Converse: {"error":"bad key"}',
  },
  {
    name: '503 with an empty body',
    reply: { status: 503, body: '' },
    status: 'Converse: Service Unavailable',
  },
  {
    name: '503 with neither body nor status text',
    reply: { status: 503, statusText: '', body: '' },
    status: 'Converse: HTTP 503',
  },
];

for (const { name, reply, status } of failures) {
  test(`a turn answered ${name} shows "${status}"`, async () => {
    voice.answer(() => reply);
    const before = await messageRows(session);
    await session.type('#zorva-text', name + Key.ENTER);
    await waitForStatus(session, status);
    assert.deepEqual(await messageRows(session), [...before, [UNDELIVERED, 'You: ' + name]]);
    assert.equal(await inputValue(), name, 'the typed text is back in the input');
    assert.equal(await connection(), 'Online', 'an error status comes from a reachable service');
    await session.execute('document.getElementById("zorva-text").value = ""');
  });
}

test('the service stops mid-conversation: "Offline", the typed text back, then "Online" again', async () => {
  assert.equal(await connection(), 'Online');
  await voice.close();
  const before = await messageRows(session);
  await session.click('#zorva-text');
  await session.type('#zorva-text', 'anyone there?');
  await session.click('#zorva-send');
  const shown = await waitUntil(
    async () => {
      const text = await statusText(session);
      return text.startsWith('Converse: ') && text !== 'Converse: ' ? text : null;
    },
    15000,
    'the offline failure',
  );
  assert.match(shown, /^Converse: Offline: \S/);
  assert.deepEqual(await messageRows(session), [...before, [UNDELIVERED, 'You: anyone there?']]);
  assert.equal(await inputValue(), 'anyone there?', 'nothing typed is lost');
  assert.equal(await connection(), 'Offline (muted)');

  await voice.reopen();
  voice.answer(conversation);
  await session.click('#zorva-send'); // the same words, as they came back
  await waitForStatus(session, STATUS.textDone);
  assert.equal(await connection(), 'Online');
  assert.deepEqual((await messageRows(session)).slice(-2), [
    [USER, 'You: anyone there?'],
    [ZORVA, 'Zorva: Echo: anyone there?'],
  ]);
  assert.equal(await inputValue(), '');
});
