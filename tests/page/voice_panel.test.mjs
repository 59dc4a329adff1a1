// The voice panel as shipped: the staged page and its built script in jsdom,
// with the engine's network, microphone, recorder and audio faked.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  BASE,
  openPanel,
  settle,
  deferred,
  answerJson,
  answerText,
  box,
  concat,
  decodeBase64,
} from './helpers/voice_page.mjs';

const S = {
  starting: 'Starting\u2026',
  greetingNoBase:
    'Set <meta name="zorva-voice-base" content="https://\u2026"> to your ZORVA_VOICE_URL, then restart.',
  greetingLoading: 'Loading greeting\u2026',
  greetingDone:
    'Click mic: record \u2192 click again: send. Space: toggle when input not focused. Type and Send for text.',
  recordNoBase: 'Set zorva-voice-base in <meta> (same as ZORVA_VOICE_URL).',
  micDenied: 'Microphone access denied or unavailable.',
  listening: 'Listening\u2026 click mic again to send to /voice/converse',
  recordingError: 'Recording error.',
  sendAudioNoBase: 'zorva-voice-base is not set.',
  sendingAudio: 'Sending to /voice/converse\u2026',
  audioDone: 'Click mic: record again, or use text.',
  textNoBase: 'Set zorva-voice-base first.',
  sendingText: 'Sending text\u2026',
  textDone: 'Ready.',
  failed: 'Error.',
};
const ZORVA = 'zorva-voice-msg zorva-voice-msg--zorva|Zorva: ';
const USER = 'zorva-voice-msg zorva-voice-msg--user|You: ';
const UNDELIVERED = 'zorva-voice-msg zorva-voice-msg--user zorva-voice-msg--undelivered|You: ';
const isGreeting = (request) => !('session_id' in request.body);
const offline = () => {
  throw new TypeError('Could not connect to the server.');
};

function blobBytes(w, blob) {
  return new Promise((resolve) => {
    const reader = new w.FileReader();
    reader.onload = () => resolve(new Uint8Array(reader.result));
    reader.readAsArrayBuffer(blob);
  });
}

test('greeting: request, reply row, audio and status for every outcome', async () => {
  const cases = [
    { name: 'no base', base: '', status: S.greetingNoBase, requests: 0, rows: [] },
    {
      name: 'answered with text and audio',
      answer: () =>
        answerJson({
          reply: 'Hi, I am Zorva.',
          reply_audio_base64: 'SUQz',
          mime_type: 'audio/mpeg',
        }),
      status: S.greetingDone,
      requests: 1,
      rows: [`${ZORVA}Hi, I am Zorva.`],
      audios: 1,
    },
    {
      name: 'answered without reply fields',
      answer: () => answerJson({ ok: 1 }),
      status: S.greetingDone,
      requests: 1,
      rows: [],
    },
    {
      name: 'error status',
      answer: () => answerText('bad key', 401),
      status: 'Greeting: bad key',
      requests: 1,
      rows: [],
    },
    {
      name: 'offline',
      answer: offline,
      status: 'Greeting: Offline: Could not connect to the server.',
      requests: 1,
      rows: [],
    },
    {
      name: 'invalid reply audio',
      answer: () => answerJson({ reply: 'x', reply_audio_base64: '%%%' }),
      status: S.failed,
      requests: 1,
      rows: [`${ZORVA}x`],
    },
  ];
  for (const c of cases) {
    const panel = await openPanel({ base: c.base, answer: c.answer, apiKey: '' });
    assert.equal(panel.status(), c.status, c.name);
    assert.deepEqual(panel.rows(), c.rows, c.name);
    assert.equal(panel.requests.length, c.requests, c.name);
    assert.equal(panel.audios.length, c.audios ?? 0, c.name);
    for (const request of panel.requests) {
      assert.equal(request.url, `${BASE}/voice/converse`);
      assert.deepEqual(request.body, { text: '' }, 'the greeting carries only the empty text');
      assert.equal(request.headers.get('authorization'), null);
    }
  }
});

test('greeting shows its loading text while the service has not answered', async () => {
  const pending = deferred();
  const panel = await openPanel({ answer: () => pending.promise });
  assert.equal(panel.status(), S.greetingLoading);
  pending.resolve(answerJson({ reply: 'Hello' }));
  await settle();
  assert.equal(panel.status(), S.greetingDone);
});

test('settings are read afresh at each action; the key goes as a bearer token', async () => {
  const panel = await openPanel({
    base: '  ',
    apiKey: ' k-1 ',
    answer: () => answerJson({ reply: 'ok' }),
  });
  assert.equal(panel.status(), S.greetingNoBase);
  panel.setMeta('zorva-voice-base', ` ${BASE}/ `);
  panel.type('hello');
  await panel.click('zorva-send');
  assert.equal(panel.requests.length, 1);
  assert.equal(panel.requests[0].url, `${BASE}/voice/converse`);
  assert.equal(panel.requests[0].headers.get('authorization'), 'Bearer k-1');
  panel.setMeta('zorva-voice-api-key', '   ');
  panel.type('again');
  await panel.click('zorva-send');
  assert.equal(panel.requests[1].headers.get('authorization'), null);
});

test('turn outcomes: status texts and rows', async () => {
  const reply = () =>
    answerJson({
      transcript: 'heard this',
      reply: 'Sure.',
      reply_audio_base64: '',
      mime_type: 'audio/wav',
    });
  const cases = [
    {
      name: 'text answered',
      act: (p) => (p.type(' hi '), p.click('zorva-send')),
      answer: reply,
      status: S.textDone,
      rows: [`${USER}hi`, `${ZORVA}Sure.`],
      body: { text: 'hi' },
    },
    {
      name: 'text refused',
      act: (p) => (p.type('hi'), p.click('zorva-send')),
      answer: () => answerText('{"detail":"quota"}', 429),
      status: 'Converse: {"detail":"quota"}',
      rows: [`${UNDELIVERED}hi`],
      body: { text: 'hi' },
      input: 'hi',
    },
    {
      name: 'text offline',
      act: (p) => (p.type('hi'), p.click('zorva-send')),
      answer: offline,
      status: 'Converse: Offline: Could not connect to the server.',
      rows: [`${UNDELIVERED}hi`],
      body: { text: 'hi' },
      input: 'hi',
    },
    {
      name: 'spoken turn answered (transcript not shown)',
      act: (p) => p.speak(new Uint8Array([1, 2, 3])),
      answer: reply,
      status: S.audioDone,
      rows: [`${ZORVA}Sure.`],
      body: { audio_base64: 'AQID', mime_type: 'audio/mp4' },
    },
    {
      name: 'spoken turn refused',
      act: (p) => p.speak(new Uint8Array([1])),
      answer: () => answerText('', 503),
      status: 'Converse: HTTP 503',
      rows: [],
      body: { audio_base64: 'AQ==', mime_type: 'audio/mp4' },
    },
    {
      name: 'empty recording',
      act: (p) => p.speak(),
      answer: reply,
      status: S.audioDone,
      rows: [`${ZORVA}Sure.`],
      body: { audio_base64: '', mime_type: 'audio/mp4' },
    },
    {
      name: 'markup in a reply is text',
      act: (p) => (p.type('x'), p.click('zorva-send')),
      answer: () => answerJson({ reply: '<img src=x onerror=alert(1)><b>bold</b>' }),
      status: S.textDone,
      rows: [`${USER}x`, `${ZORVA}<img src=x onerror=alert(1)><b>bold</b>`],
      body: { text: 'x' },
    },
  ];
  for (const c of cases) {
    const panel = await openPanel({
      answer: (r) => (isGreeting(r) ? answerJson({}) : c.answer(r)),
    });
    await c.act(panel);
    assert.equal(panel.status(), c.status, c.name);
    assert.deepEqual(panel.rows(), c.rows, c.name);
    assert.equal(
      panel.byId('zorva-messages').querySelectorAll('*').length,
      c.rows.length,
      `${c.name}: rows hold no elements`,
    );
    const turns = panel.turns();
    assert.equal(turns.length, 1, c.name);
    assert.deepEqual(turns[0].body, { session_id: 'uuid-1', ...c.body }, c.name);
    assert.deepEqual(
      Object.keys(turns[0].body),
      Object.keys({ session_id: 1, ...c.body }),
      `${c.name}: field order`,
    );
    assert.equal(panel.byId('zorva-text').value, c.input ?? '', `${c.name}: input`);
  }
});

test('in-between statuses: sending audio, sending text', async () => {
  for (const [act, sending, done] of [
    [(p) => p.speak(new Uint8Array([9])), S.sendingAudio, S.audioDone],
    [(p) => (p.type('hi'), p.click('zorva-send')), S.sendingText, S.textDone],
  ]) {
    const pending = deferred();
    const panel = await openPanel({
      answer: (r) => (isGreeting(r) ? answerJson({}) : pending.promise),
    });
    await act(panel);
    assert.equal(panel.status(), sending);
    pending.resolve(answerJson({ reply: 'done' }));
    await settle();
    assert.equal(panel.status(), done);
  }
});

test('missing base at each action: its own text, nothing sent, input kept', async () => {
  const panel = await openPanel({ base: '' });
  await panel.click('zorva-mic');
  assert.equal(panel.status(), S.recordNoBase);
  assert.equal(panel.microphoneCalls.length, 0);
  panel.type('  keep me ');
  await panel.click('zorva-send');
  assert.equal(panel.status(), S.textNoBase);
  assert.equal(panel.byId('zorva-text').value, '  keep me ');
  assert.deepEqual(panel.rows(), []);

  // base removed between the start and the end of a recording
  const recording = await openPanel();
  await recording.click('zorva-mic');
  recording.recorder().deliver(new Uint8Array([1]));
  recording.setMeta('zorva-voice-base', null);
  await recording.click('zorva-mic');
  assert.equal(recording.status(), S.sendAudioNoBase);
  assert.equal(recording.turns().length, 0);
  assert.equal(recording.streams[0].tracks[0].stopped, true, 'microphone released');
});

test('empty or blank text does nothing at all', async () => {
  const panel = await openPanel();
  const before = panel.status();
  for (const text of ['', '   ']) {
    panel.type(text);
    await panel.click('zorva-send');
    assert.equal(panel.byId('zorva-text').value, text);
  }
  assert.equal(panel.status(), before);
  assert.equal(panel.turns().length, 0);
});

test('recording: start, listening look, pieces, stop and release', async () => {
  const panel = await openPanel({
    answer: (r) => (isGreeting(r) ? answerJson({}) : answerJson({ reply: 'ok' })),
  });
  assert.equal(panel.mic().getAttribute('aria-pressed'), 'false');
  await panel.click('zorva-mic');
  const recorder = panel.recorder();
  assert.deepEqual(panel.microphoneCalls, [
    {
      audio: {
        sampleRate: 48000,
        echoCancellation: false,
        noiseSuppression: false,
        autoGainControl: false,
      },
    },
  ]);
  assert.equal(recorder.timeslice, 100);
  assert.equal(panel.status(), S.listening);
  assert.ok(panel.mic().classList.contains('listening'));
  assert.equal(panel.mic().getAttribute('aria-pressed'), 'true');
  recorder.deliver(new Uint8Array([1, 2]));
  recorder.deliver(new Uint8Array([]));
  recorder.queue(new Uint8Array([3]));
  await panel.click('zorva-mic');
  assert.equal(
    recorder.dataRequests,
    1,
    'no piece came in time: asks for the data gathered so far',
  );
  assert.ok(!panel.mic().classList.contains('listening'));
  assert.equal(panel.mic().getAttribute('aria-pressed'), 'false');
  assert.equal(panel.streams[0].tracks[0].stopped, true);
  assert.deepEqual(
    [...decodeBase64(panel.turns()[0].body.audio_base64)],
    [1, 2, 3],
    'pieces in order, empty ones dropped',
  );
});

test('microphone refused or missing', async () => {
  for (const microphone of [() => Promise.reject(new Error('NotAllowedError')), null]) {
    const panel = await openPanel({ microphone: microphone ?? undefined });
    if (!microphone)
      Object.defineProperty(panel.window.navigator, 'mediaDevices', { value: undefined });
    await panel.click('zorva-mic');
    assert.equal(panel.status(), S.micDenied);
    assert.equal(panel.recorders.length, 0);
    await panel.click('zorva-mic'); // still idle: asks again
    assert.equal(panel.status(), S.micDenied);
  }
});

test("recording type: first supported, else the engine's choice; the wire names what was recorded", async () => {
  const cases = [
    [
      ['audio/webm;codecs=opus', 'audio/webm', 'audio/mp4'],
      'audio/webm;codecs=opus',
      'audio/webm;codecs=opus',
    ],
    [['audio/webm', 'audio/mp4'], 'audio/webm', 'audio/webm'],
    [['audio/mp4'], 'audio/mp4', 'audio/mp4'],
    [[], undefined, 'audio/mp4; codecs=mp4a.40.2'],
  ];
  for (const [recordingTypes, asked, wire] of cases) {
    const panel = await openPanel({ recordingTypes, engineType: 'audio/mp4; codecs=mp4a.40.2' });
    await panel.speak(new Uint8Array([7]));
    assert.equal(panel.recorders[0].options?.mimeType, asked, String(recordingTypes));
    assert.equal(panel.turns()[0].body.mime_type, wire, String(recordingTypes));
  }
});

test('recorder that cannot be created: "Error.", microphone released, still idle', async () => {
  const panel = await openPanel();
  panel.window.MediaRecorder = class {
    static isTypeSupported() {
      return true;
    }

    constructor() {
      throw new panel.window.DOMException('no', 'NotSupportedError');
    }
  };
  await panel.click('zorva-mic');
  assert.equal(panel.status(), S.failed);
  assert.equal(panel.streams[0].tracks[0].stopped, true);
  assert.ok(!panel.mic().classList.contains('listening'));
  await panel.click('zorva-mic');
  assert.equal(panel.microphoneCalls.length, 2, 'a later toggle starts again');
});

test('recorder error keeps recording; ending a stopped recorder sends what was gathered at once', async () => {
  const panel = await openPanel({ manualStop: true });
  await panel.click('zorva-mic');
  const recorder = panel.recorder();
  recorder.deliver(new Uint8Array([5]));
  recorder.fail({ stopsItself: true });
  assert.equal(panel.status(), S.recordingError);
  assert.ok(panel.mic().classList.contains('listening'), 'still counts as recording');
  await panel.click('zorva-mic'); // no "stop" will ever come
  assert.equal(panel.turns().length, 1);
  assert.equal(panel.turns()[0].body.audio_base64, 'BQ==');
});

test('an error while stopping ends the wait', async () => {
  const panel = await openPanel({ manualStop: true });
  await panel.speak(new Uint8Array([4]));
  assert.equal(panel.turns().length, 0, 'waiting for the recorder to stop');
  panel.recorder().fail();
  await settle();
  assert.equal(panel.turns().length, 1);
});

test('toggles while waiting for the microphone or for the recorder to stop are ignored', async () => {
  const mic = deferred();
  const panel = await openPanel({ microphone: () => mic.promise, manualStop: true });
  await panel.click('zorva-mic');
  await panel.click('zorva-mic');
  assert.equal(panel.microphoneCalls.length, 1);
  mic.resolve(panel.grantStream());
  await settle();
  assert.equal(panel.status(), S.listening);
  assert.equal(panel.recorders.length, 1);

  await panel.click('zorva-mic'); // stop requested, "stop" not yet fired
  await panel.click('zorva-mic');
  await panel.key(panel.document.body, { key: ' ', code: 'Space' });
  assert.equal(panel.microphoneCalls.length, 1);
  panel.recorder().finish();
  await settle();
  assert.equal(panel.turns().length, 1);
  assert.equal(panel.status(), S.audioDone);
});

test('busy guard: while a turn is pending, toggles and sends change nothing', async () => {
  const pending = deferred();
  const panel = await openPanel({
    answer: (r) => (isGreeting(r) ? answerJson({}) : pending.promise),
  });
  panel.type('first');
  await panel.click('zorva-send');
  panel.type('second');
  await panel.click('zorva-send');
  await panel.key(panel.byId('zorva-text'), { key: 'Enter', code: 'Enter' });
  await panel.click('zorva-mic');
  await panel.key(panel.document.body, { key: ' ', code: 'Space' });
  assert.equal(panel.status(), S.sendingText);
  assert.equal(panel.microphoneCalls.length, 0);
  assert.equal(panel.turns().length, 1);
  assert.equal(panel.byId('zorva-text').value, 'second');
  pending.resolve(answerJson({ reply: 'one' }));
  await settle();
  assert.equal(panel.status(), S.textDone);
  await panel.click('zorva-send');
  assert.equal(panel.turns().length, 2, 'accepted again once answered');
});

test('text during a recording: the recording goes on; one that stops during a text turn is dropped', async () => {
  const pending = deferred();
  const panel = await openPanel({
    manualStop: true,
    answer: (r) => (isGreeting(r) ? answerJson({}) : pending.promise),
  });
  await panel.click('zorva-mic');
  panel.type('typed');
  await panel.click('zorva-send');
  assert.ok(panel.mic().classList.contains('listening'));
  assert.equal(panel.recorder().state, 'recording');
  await panel.click('zorva-mic'); // ignored: busy
  assert.equal(panel.recorder().state, 'recording');

  const second = deferred();
  const stopping = await openPanel({
    manualStop: true,
    answer: (r) => (isGreeting(r) ? answerJson({}) : second.promise),
  });
  await stopping.speak(new Uint8Array([1]));
  stopping.type('typed');
  await stopping.click('zorva-send');
  stopping.recorder().finish();
  await settle();
  assert.deepEqual(
    stopping.turns().map((t) => Object.keys(t.body)),
    [['session_id', 'text']],
  );
  assert.equal(stopping.streams[0].tracks[0].stopped, true);
  assert.equal(stopping.status(), S.sendingText);
});

test('keys: Space toggles outside typing targets, once per press; Enter sends', async () => {
  const cases = [
    {
      name: 'Space on the page',
      target: (p) => p.document.body,
      init: { key: ' ', code: 'Space' },
      toggles: true,
    },
    {
      name: 'Space on the focused Send button',
      target: (p) => p.byId('zorva-send'),
      init: { key: ' ', code: 'Space' },
      toggles: true,
    },
    {
      name: 'Space on the microphone button',
      target: (p) => p.mic(),
      init: { key: ' ', code: 'Space' },
      toggles: true,
    },
    {
      name: 'held Space',
      target: (p) => p.document.body,
      init: { key: ' ', code: 'Space', repeat: true },
      toggles: false,
    },
    {
      name: 'Space in the text input',
      target: (p) => p.byId('zorva-text'),
      init: { key: ' ', code: 'Space' },
      toggles: false,
    },
    {
      name: 'Space in a textarea',
      target: (p) => p.byId('zorva-voice').appendChild(p.document.createElement('textarea')),
      init: { key: ' ', code: 'Space' },
      toggles: false,
    },
    {
      name: 'Space in editable content',
      target: (p) => {
        const div = p.byId('zorva-voice').appendChild(p.document.createElement('div'));
        Object.defineProperty(div, 'isContentEditable', { value: true });
        return div;
      },
      init: { key: ' ', code: 'Space' },
      toggles: false,
    },
    {
      name: 'other key',
      target: (p) => p.document.body,
      init: { key: 'a', code: 'KeyA' },
      toggles: false,
    },
    {
      name: 'Enter in the input',
      target: (p) => p.byId('zorva-text'),
      init: { key: 'Enter', code: 'Enter' },
      sends: true,
    },
    {
      name: 'Shift+Ctrl+Enter in the input',
      target: (p) => p.byId('zorva-text'),
      init: { key: 'Enter', code: 'NumpadEnter', shiftKey: true, ctrlKey: true },
      sends: true,
    },
    {
      name: 'Enter on the page',
      target: (p) => p.document.body,
      init: { key: 'Enter', code: 'Enter' },
    },
  ];
  for (const c of cases) {
    const panel = await openPanel();
    panel.type('typed text');
    const event = await panel.key(c.target(panel), c.init);
    assert.equal(panel.microphoneCalls.length, c.toggles ? 1 : 0, c.name);
    assert.equal(panel.turns().length, c.sends ? 1 : 0, c.name);
    assert.equal(
      event.defaultPrevented,
      Boolean(c.toggles || c.sends),
      `${c.name}: default action`,
    );
  }
});

test('Enter path and Send path both show "Error." on a failure inside the turn', async () => {
  for (const trigger of [
    (p) => p.click('zorva-send'),
    (p) => p.key(p.byId('zorva-text'), { key: 'Enter', code: 'Enter' }),
  ]) {
    const panel = await openPanel({
      answer: (r) =>
        isGreeting(r) ? answerJson({}) : answerJson({ reply: 'r', reply_audio_base64: '***' }),
    });
    panel.type('go');
    await trigger(panel);
    assert.equal(panel.status(), S.failed);
    assert.deepEqual(panel.rows(), [`${USER}go`, `${ZORVA}r`]);
    panel.type('again');
    await panel.click('zorva-send');
    assert.equal(panel.turns().length, 2, 'not left busy');
  }
});

test('failed encoding: "Error.", nothing sent, panel usable again', async () => {
  const panel = await openPanel({
    fileReader: (w) =>
      class {
        readAsArrayBuffer() {
          setTimeout(() => this.onerror(new w.Event('error')), 0);
        }
        readAsDataURL() {
          setTimeout(() => this.onerror(new w.Event('error')), 0);
        }
      },
  });
  await panel.speak(new Uint8Array([1]));
  assert.equal(panel.status(), S.failed);
  assert.equal(panel.turns().length, 0);
  panel.type('text still works');
  await panel.click('zorva-send');
  assert.equal(panel.turns().length, 1);
});

test('reply audio: media type without parameters, default type, URL released once play settles', async () => {
  const cases = [
    [{ mime_type: 'audio/webm;codecs=opus' }, 'resolve', 'audio/webm'],
    [{ mime_type: ' audio/wav ; rate=8000' }, 'reject', 'audio/wav'],
    [{ mime_type: '' }, 'resolve', 'audio/mpeg'],
    [{}, 'reject', 'audio/mpeg'],
  ];
  for (const [fields, play, type] of cases) {
    const panel = await openPanel({
      play,
      answer: (r) =>
        isGreeting(r) ? answerJson({}) : answerJson({ reply_audio_base64: 'AAEC/w==', ...fields }),
    });
    panel.type('speak');
    await panel.click('zorva-send');
    assert.equal(panel.audios.length, 1, JSON.stringify(fields));
    const [audio] = panel.audios;
    assert.ok(audio.playRequested);
    assert.equal(audio.blob.type, type, JSON.stringify(fields));
    assert.deepEqual([...(await blobBytes(panel.window, audio.blob))], [0, 1, 2, 255]);
    assert.deepEqual(panel.revoked, [audio.src]);
    assert.deepEqual(panel.rows(), [`${USER}speak`], 'audio without text adds no row');
    assert.equal(panel.status(), S.textDone, 'a refused playback is silent');
  }
});

test('session id: one per page load, from crypto.randomUUID or the start time', async () => {
  for (const [randomUUID, expected] of [
    [() => 'uuid-42', 'uuid-42'],
    [null, 'zorva-desk-1700000000123'],
  ]) {
    let calls = 0;
    const panel = await openPanel({
      randomUUID: randomUUID && (() => ((calls += 1), randomUUID())),
      now: 1700000000123,
    });
    panel.type('one');
    await panel.click('zorva-send');
    await panel.speak(new Uint8Array([1]));
    panel.type('two');
    await panel.key(panel.byId('zorva-text'), { key: 'Enter', code: 'Enter' });
    assert.deepEqual(
      panel.turns().map((t) => t.body.session_id),
      [expected, expected, expected],
    );
    if (randomUUID) assert.equal(calls, 1);
  }
});

test('a missing element binds nothing and asks for nothing', async () => {
  for (const id of ['zorva-messages', 'zorva-status', 'zorva-mic', 'zorva-text', 'zorva-send']) {
    const panel = await openPanel({
      editHtml: (html) => html.replace(`id="${id}"`, 'data-removed'),
    });
    assert.equal(panel.requests.length, 0, id);
    if (id !== 'zorva-status') assert.equal(panel.status(), S.starting, id);
    if (id !== 'zorva-mic') await panel.click('zorva-mic');
    await panel.key(panel.document.body, { key: ' ', code: 'Space' });
    assert.equal(panel.microphoneCalls.length, 0, id);
  }
});

test('MP4 recordings lose byte-identical repeated top-level boxes before sending', async () => {
  const ftyp = box('ftyp', [0x69, 0x73, 0x6f, 0x6d]);
  const moov = box('moov', [1, 2, 3]);
  const moof = box('moof', [4]);
  const mdat = box('mdat', [5, 6]);
  const webm = new Uint8Array([0x1a, 0x45, 0xdf, 0xa3, 0x01, 0x02, 0x03, 0x04, 0x05]);
  const cases = [
    // pieces as the recorder hands them out, and what must reach the service
    [[concat(ftyp, ftyp), concat(moov, moof), concat(moof, mdat)], concat(ftyp, moov, moof, mdat)],
    [[webm, webm], concat(webm, webm)],
  ];
  for (const [pieces, sent] of cases) {
    const panel = await openPanel();
    await panel.speak(...pieces);
    assert.deepEqual(decodeBase64(panel.turns()[0].body.audio_base64), sent);
  }
});

test('connection indicator follows each outcome; an error status still counts as reachable', async () => {
  const ok = () => answerJson({ reply: 'fine' });
  const refused = () => answerText('no', 500);
  // Each step: what the service does, then what the title bar shows.
  const steps = [
    [offline, 'Offline'],
    [refused, 'Online'],
    [offline, 'Offline'],
    [offline, 'Offline'],
    [ok, 'Online'],
    [refused, 'Online'],
    [offline, 'Offline'],
  ];
  for (const greeting of [ok, offline]) {
    let next = greeting;
    const panel = await openPanel({ answer: () => next() });
    const indicator = panel.byId('zorva-connection');
    const shown = () => [
      indicator.textContent,
      indicator.classList.contains('titlebar-status--offline'),
    ];
    const greeted = greeting === ok ? 'Online' : 'Offline';
    assert.deepEqual(shown(), [' ' + greeted, greeted === 'Offline'], 'after the greeting');
    assert.equal(indicator.getAttribute('role'), 'status', 'changes are announced');
    assert.equal(indicator.querySelector('.status-dot').getAttribute('aria-hidden'), 'true');
    for (const [index, [answer, expected]] of steps.entries()) {
      next = answer;
      if (index % 2 === 0) {
        panel.type('step ' + index);
        await panel.click('zorva-send');
      } else {
        await panel.speak(new Uint8Array([index]));
      }
      assert.deepEqual(shown(), [' ' + expected, expected === 'Offline'], `step ${index}`);
    }
  }
});

test('the indicator starts as "Online" and ignores failures that never reached the service', async () => {
  const panel = await openPanel({ base: '', answer: offline });
  const indicator = panel.byId('zorva-connection');
  assert.equal(indicator.textContent, ' Online');
  panel.setMeta('zorva-voice-base', 'ftp://voice.test/api'); // refused by the client
  panel.type('hi');
  await panel.click('zorva-send');
  assert.equal(panel.status(), 'Converse: Voice service base URL is not configured or invalid.');
  assert.equal(indicator.textContent, ' Online');
  assert.equal(panel.requests.length, 0);

  const bare = await openPanel({
    editHtml: (html) => html.replace('id="zorva-connection"', 'data-removed'),
    answer: offline,
  });
  assert.equal(bare.status(), 'Greeting: Offline: Could not connect to the server.');
  bare.type('still converses');
  await bare.click('zorva-send');
  assert.equal(bare.turns().length, 1);
});

test('a failed typed turn gives its text back unless the user typed anew meanwhile', async () => {
  const cases = [
    { name: 'offline, input untouched', answer: offline, meanwhile: null, input: 'my words' },
    {
      name: 'error status',
      answer: () => answerText('busy', 503),
      meanwhile: null,
      input: 'my words',
    },
    { name: 'only spaces typed meanwhile', answer: offline, meanwhile: '   ', input: 'my words' },
    { name: 'new text typed meanwhile', answer: offline, meanwhile: 'next one', input: 'next one' },
    {
      name: 'answered',
      answer: () => answerJson({ reply: 'ok' }),
      meanwhile: 'next one',
      input: 'next one',
      delivered: true,
    },
  ];
  for (const c of cases) {
    const pending = deferred();
    const panel = await openPanel({
      answer: (r) => (isGreeting(r) ? answerJson({}) : pending.promise),
    });
    panel.type('  my words ');
    await panel.click('zorva-send');
    assert.equal(panel.byId('zorva-text').value, '', `${c.name}: emptied while sending`);
    if (c.meanwhile !== null) panel.type(c.meanwhile);
    try {
      pending.resolve(c.answer());
    } catch (err) {
      pending.reject(err);
    }
    await settle();
    assert.equal(panel.byId('zorva-text').value, c.input, c.name);
    const [row] = panel.rows();
    assert.equal(row, `${c.delivered ? USER : UNDELIVERED}my words`, c.name);
  }
});

test('"Listening…" only once the capture delivers; a microphone that never does is unavailable', async () => {
  const panel = await openPanel({ silentStart: true, hold: [8000] });
  await panel.click('zorva-mic');
  const recorder = panel.recorder();
  assert.equal(recorder.state, 'recording');
  assert.notEqual(panel.status(), S.listening);
  assert.ok(!panel.mic().classList.contains('listening'));
  await panel.click('zorva-mic'); // ignored while waiting
  assert.equal(panel.microphoneCalls.length, 1);
  recorder.deliver(new Uint8Array([1]));
  await settle();
  assert.equal(panel.status(), S.listening);
  assert.ok(panel.mic().classList.contains('listening'));
  await panel.fireTimers(8000); // too late to matter
  assert.equal(panel.status(), S.listening);

  const mute = await openPanel({ silentStart: true, hold: [8000] });
  await mute.click('zorva-mic');
  await mute.fireTimers(8000);
  assert.equal(mute.status(), S.micDenied);
  assert.equal(mute.recorder().state, 'inactive');
  assert.equal(mute.streams[0].tracks[0].stopped, true, 'microphone released');
  assert.ok(!mute.mic().classList.contains('listening'));
  assert.deepEqual(mute.warnings, ['No microphone available: no sound from the capture device']);
  assert.equal(mute.turns().length, 0);
  await mute.click('zorva-mic');
  assert.equal(mute.microphoneCalls.length, 2, 'asks again at the next toggle');
});

test('after the second click the recorder runs until its next piece, so the last word is kept', async () => {
  const panel = await openPanel({ hold: [1500] });
  await panel.click('zorva-mic');
  const recorder = panel.recorder();
  recorder.deliver(new Uint8Array([1]));
  await panel.click('zorva-mic');
  assert.ok(!panel.mic().classList.contains('listening'), 'looks stopped at once');
  assert.equal(recorder.stopCalls, undefined, 'still recording the tail');
  recorder.deliver(new Uint8Array([])); // an empty piece is not the tail
  await settle();
  assert.equal(recorder.stopCalls, undefined);
  recorder.deliver(new Uint8Array([2]));
  await settle();
  assert.equal(recorder.stopCalls, 1);
  assert.equal(recorder.dataRequests, 0);
  assert.deepEqual([...decodeBase64(panel.turns()[0].body.audio_base64)], [1, 2]);

  // no piece in time: ask for what is there, then stop
  const slow = await openPanel({ hold: [1500] });
  await slow.click('zorva-mic');
  slow.recorder().deliver(new Uint8Array([3]));
  slow.recorder().queue(new Uint8Array([4]));
  await slow.click('zorva-mic');
  await slow.fireTimers(1500);
  assert.equal(slow.recorder().dataRequests, 1);
  assert.deepEqual([...decodeBase64(slow.turns()[0].body.audio_base64)], [3, 4]);
});

test('a recorder that never says "stop" is sent after a bounded wait', async () => {
  const panel = await openPanel({ manualStop: true });
  await panel.speak(new Uint8Array([6]));
  assert.equal(panel.turns().length, 0);
  await panel.fireTimers(3000);
  assert.equal(panel.turns().length, 1);
  assert.equal(panel.status(), S.audioDone);
  assert.equal(panel.streams[0].tracks[0].stopped, true);
});

test('the microphone lost while recording: "Recording error.", idle, released, nothing sent', async () => {
  const panel = await openPanel();
  await panel.click('zorva-mic');
  panel.recorder().deliver(new Uint8Array([1]));
  panel.streams[0].tracks[0].end();
  await settle();
  assert.equal(panel.status(), S.recordingError);
  assert.ok(!panel.mic().classList.contains('listening'));
  assert.equal(panel.mic().getAttribute('aria-pressed'), 'false');
  assert.equal(panel.recorder().state, 'inactive');
  assert.equal(panel.streams[0].tracks[0].stopped, true);
  assert.equal(panel.turns().length, 0);
  await panel.click('zorva-mic');
  assert.equal(panel.microphoneCalls.length, 2, 'the next toggle starts a new recording');
  assert.equal(panel.status(), S.listening);
  panel.streams[0].tracks[0].end(); // the old track again: changes nothing now
  await settle();
  assert.equal(panel.status(), S.listening);
});

test('the two causes of "Microphone access denied or unavailable." are logged apart', async () => {
  const cases = [
    ['NotAllowedError', /^Microphone access denied: NotAllowedError: refused$/],
    ['SecurityError', /^Microphone access denied: SecurityError/],
    ['OverconstrainedError', /^No microphone available: OverconstrainedError: refused$/],
    ['NotFoundError', /^No microphone available: NotFoundError/],
    [null, /^No microphone available: TypeError/],
  ];
  for (const [name, logged] of cases) {
    const panel = await openPanel({
      microphone: () => Promise.reject(new panel.window.DOMException('refused', name)),
    });
    if (name === null)
      Object.defineProperty(panel.window.navigator, 'mediaDevices', { value: undefined });
    await panel.click('zorva-mic');
    assert.equal(panel.status(), S.micDenied, String(name));
    assert.equal(panel.warnings.length, 1, String(name));
    assert.match(panel.warnings[0], logged);
  }
});
