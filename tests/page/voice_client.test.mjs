// The voice service client: URL rule, wire format and the result of every
// kind of answer, as one table. `fetch` is the only fake.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { resolveConverseUrl, postVoiceConverse } from '../../packages/zorva-voice-client/index.js';

const BASE = 'https://voice.test/api';
const URL_REFUSED = 'Voice service base URL is not configured or invalid.';
const AUDIO_NOTE = 'audio/ response: prefer fetch+arrayBuffer in a thin wrapper';

// Runs one call with `answer` standing in for the network; returns the
// result and the requests that reached `fetch`.
async function converse(base, body, options, answer) {
  const calls = [];
  const saved = globalThis.fetch;
  globalThis.fetch = async (url, init) => {
    calls.push({ url, init });
    return answer();
  };
  try {
    const result = await postVoiceConverse(base, body, options);
    return { result, calls };
  } finally {
    globalThis.fetch = saved;
  }
}

const reply =
  (body, { status = 200, statusText = '', type } = {}) =>
  () =>
    new Response(body, { status, statusText, headers: type ? { 'content-type': type } : {} });
const json = (value, type = 'application/json') => reply(JSON.stringify(value), { type });
const failWith = (error) => () => {
  throw error;
};

test('converse URL', () => {
  const cases = [
    [' https://a.test/api/ \n', 'https://a.test/api/voice/converse'],
    ['https://a.test/api', 'https://a.test/api/voice/converse'],
    ['https://a.test/api//', 'https://a.test/api//voice/converse'],
    ['', '/voice/converse'],
    ['  ', '/voice/converse'],
    ['/', '/voice/converse'],
  ];
  for (const [base, url] of cases)
    assert.equal(resolveConverseUrl(base), url, JSON.stringify(base));
});

test('bases that are refused send nothing', async () => {
  for (const base of ['', '   ', 'ftp://a.test/api', 'HTTP://A.TEST/api', '/api', undefined]) {
    const { result, calls } = await converse(base, { text: '' }, {}, json({ reply: 'x' }));
    assert.deepEqual(result, { ok: false, error: URL_REFUSED }, String(base));
    assert.equal(calls.length, 0);
  }
});

test('request: method, URL, headers, compact body, signal; bearer only with a key', async () => {
  const signal = new AbortController().signal;
  const cases = [
    { options: undefined, auth: null },
    { options: {}, auth: null },
    { options: { apiKey: '' }, auth: null },
    { options: { apiKey: 'k-1' }, auth: 'Bearer k-1' },
    { options: { apiKey: 'k-2', signal }, auth: 'Bearer k-2', signal },
  ];
  const body = { session_id: 's', audio_base64: 'AAA=', mime_type: 'audio/mp4' };
  for (const { options, auth, signal: expectedSignal } of cases) {
    const { calls } = await converse(` ${BASE}/ `, body, options, json({}));
    assert.equal(calls.length, 1);
    const { url, init } = calls[0];
    assert.equal(url, `${BASE}/voice/converse`);
    assert.deepEqual(
      Object.keys(init).sort(),
      expectedSignal ? ['body', 'headers', 'method', 'signal'] : ['body', 'headers', 'method'],
    );
    assert.equal(init.method, 'POST');
    assert.equal(init.body, '{"session_id":"s","audio_base64":"AAA=","mime_type":"audio/mp4"}');
    assert.equal(init.signal, expectedSignal);
    const headers = new Headers(init.headers);
    assert.equal(headers.get('content-type'), 'application/json');
    assert.equal(headers.get('accept'), 'application/json,audio/*;q=0.9');
    assert.equal(headers.get('authorization'), auth, JSON.stringify(options));
    assert.deepEqual(
      [...headers.keys()].sort(),
      auth ? ['accept', 'authorization', 'content-type'] : ['accept', 'content-type'],
    );
  }
});

const abortError = new DOMException('The operation was aborted.', 'AbortError');
const timeoutError = new DOMException('The operation timed out.', 'TimeoutError');
const unreadableBody = (status, statusText, type) => () => ({
  status,
  statusText,
  headers: new Headers(type ? { 'content-type': type } : {}),
  text: async () => {
    throw new TypeError('body stream already read');
  },
});

const answers = [
  // error statuses
  [
    '401 with a JSON body: the body, unparsed',
    reply('{"error":"bad key"}', {
      status: 401,
      statusText: 'Unauthorized',
      type: 'application/json',
    }),
    { ok: false, error: '{"error":"bad key"}', status: 401 },
  ],
  [
    '500 with an empty body: the status text',
    reply('', { status: 500, statusText: 'Internal Server Error' }),
    { ok: false, error: 'Internal Server Error', status: 500 },
  ],
  [
    '503 with neither body nor status text',
    reply('', { status: 503 }),
    { ok: false, error: 'HTTP 503', status: 503 },
  ],
  [
    '199 counts as an error',
    () => ({ status: 199, statusText: '', headers: new Headers(), text: async () => 'early' }),
    { ok: false, error: 'early', status: 199 },
  ],
  [
    '300 counts as an error',
    reply('moved', { status: 300 }),
    { ok: false, error: 'moved', status: 300 },
  ],
  [
    'error status with an unreadable body',
    unreadableBody(502, 'Bad Gateway'),
    { ok: false, error: 'Bad Gateway', status: 502 },
  ],
  // JSON
  [
    'JSON announced, not parseable',
    reply('{"reply":', { type: 'application/json' }),
    { ok: true, reply_text: '{"reply":' },
  ],
  [
    'JSON announced, empty body',
    reply('', { type: 'application/json' }),
    { ok: true, reply_text: '' },
  ],
  [
    'object: every field',
    json({
      transcript: 'hi',
      reply: 'Hello',
      reply_audio_base64: 'UklG',
      mime_type: 'audio/wav',
      extra: 1,
    }),
    {
      ok: true,
      transcript: 'hi',
      reply_text: 'Hello',
      reply_audio_base64: 'UklG',
      mime_type: 'audio/wav',
      rawJson: {
        transcript: 'hi',
        reply: 'Hello',
        reply_audio_base64: 'UklG',
        mime_type: 'audio/wav',
        extra: 1,
      },
    },
  ],
  [
    'object with charset: empty reply passes to reply_text',
    json({ reply: '', reply_text: 'second' }, 'application/json; charset=utf-8'),
    { ok: true, reply_text: 'second', rawJson: { reply: '', reply_text: 'second' } },
  ],
  [
    'object: reply fields in order, empty and non-text ones passed over',
    json({ text: 'fifth', response_text: 'fourth', replyText: '', reply_text: 7, reply: null }),
    {
      ok: true,
      reply_text: 'fourth',
      rawJson: {
        text: 'fifth',
        response_text: 'fourth',
        replyText: '',
        reply_text: 7,
        reply: null,
      },
    },
  ],
  [
    'object: replyText before response_text',
    json({ response_text: 'fourth', replyText: 'third' }),
    { ok: true, reply_text: 'third', rawJson: { response_text: 'fourth', replyText: 'third' } },
  ],
  [
    'object: text as the last choice',
    json({ text: 'fifth' }),
    { ok: true, reply_text: 'fifth', rawJson: { text: 'fifth' } },
  ],
  [
    'object without reply fields: error field ignored',
    json({ error: 'nope' }),
    { ok: true, rawJson: { error: 'nope' } },
  ],
  [
    'object: empty reply_audio_base64 hides audio_base64',
    json({ reply_audio_base64: '', audio_base64: 'QUJD' }),
    { ok: true, reply_audio_base64: '', rawJson: { reply_audio_base64: '', audio_base64: 'QUJD' } },
  ],
  [
    'object: audio_base64 when reply_audio_base64 is not a text',
    json({ reply_audio_base64: null, audio_base64: 'QUJD' }),
    {
      ok: true,
      reply_audio_base64: 'QUJD',
      rawJson: { reply_audio_base64: null, audio_base64: 'QUJD' },
    },
  ],
  [
    'object: empty transcript and mime_type kept, non-text ones dropped',
    json({ transcript: '', mime_type: '', reply: 3 }),
    {
      ok: true,
      transcript: '',
      mime_type: '',
      rawJson: { transcript: '', mime_type: '', reply: 3 },
    },
  ],
  [
    'object: non-text transcript and mime_type ignored',
    json({ transcript: 1, mime_type: false }),
    { ok: true, rawJson: { transcript: 1, mime_type: false } },
  ],
  [
    'text/plain shaped as an object is JSON',
    reply(' \n {"reply":"shaped"}', { type: 'text/plain' }),
    { ok: true, reply_text: 'shaped', rawJson: { reply: 'shaped' } },
  ],
  [
    'audio type whose body is an object is JSON',
    reply('{"reply":"in audio"}', { type: 'audio/mpeg' }),
    { ok: true, reply_text: 'in audio', rawJson: { reply: 'in audio' } },
  ],
  [
    'JSON array',
    reply('[1,"a"]', { type: 'application/json' }),
    { ok: true, reply_text: '[1,"a"]', rawJson: [1, 'a'] },
  ],
  [
    'JSON text',
    reply('"hey"', { type: 'application/json' }),
    { ok: true, reply_text: '"hey"', rawJson: 'hey' },
  ],
  [
    'JSON number',
    reply('42', { type: 'application/json' }),
    { ok: true, reply_text: '42', rawJson: 42 },
  ],
  [
    'JSON boolean',
    reply('true', { type: 'application/json' }),
    { ok: true, reply_text: 'true', rawJson: true },
  ],
  [
    'JSON null',
    reply('null', { type: 'Application/JSON' }),
    { ok: true, reply_text: 'null', rawJson: null },
  ],
  // audio and other bodies
  [
    'audio/mpeg',
    reply('ID3\u0003binary', { type: 'audio/mpeg' }),
    { ok: true, mime_type: 'audio/mpeg', rawJson: { _note: AUDIO_NOTE } },
  ],
  [
    'audio type lower-cased with its parameters',
    reply('RIFF', { type: 'Audio/Wav; Rate=16000' }),
    { ok: true, mime_type: 'audio/wav; rate=16000', rawJson: { _note: AUDIO_NOTE } },
  ],
  [
    'text/plain',
    reply('Hi there', { type: 'text/plain' }),
    { ok: true, reply_text: 'Hi there', rawJson: { raw: 'Hi there' } },
  ],
  ['text/plain, empty', reply('', { type: 'text/plain' }), { ok: true, rawJson: { raw: '' } }],
  [
    'no content type, array-shaped body is not JSON',
    reply('[1]'),
    { ok: true, reply_text: '[1]', rawJson: { raw: '[1]' } },
  ],
  [
    'unreadable body counts as empty',
    unreadableBody(200, 'OK', 'text/plain'),
    { ok: true, rawJson: { raw: '' } },
  ],
  // exceptions
  ['aborted', failWith(abortError), { ok: false, error: 'Aborted' }],
  ['timed out', failWith(timeoutError), { ok: false, error: 'Timed out', offline: true }],
  [
    'network failure',
    failWith(new TypeError('Load failed')),
    { ok: false, error: 'Load failed', offline: true },
  ],
  [
    'thrown non-error value',
    failWith('connection reset'),
    { ok: false, error: 'connection reset', offline: true },
  ],
  ['thrown null', failWith(null), { ok: false, error: 'null', offline: true }],
];

test('results by kind of answer', async () => {
  for (const [name, answer, expected] of answers) {
    const { result, calls } = await converse(BASE, { text: '' }, undefined, answer);
    assert.equal(calls.length, 1, name);
    assert.deepEqual(result, expected, name);
  }
});

test('a body that cannot be serialised is a failure, not a rejection', async () => {
  const cyclic = {};
  cyclic.self = cyclic;
  const { result, calls } = await converse(BASE, cyclic, {}, json({}));
  assert.equal(calls.length, 0);
  assert.equal(result.ok, false);
  assert.equal(result.offline, undefined);
  assert.match(result.error, /circular/i);
});
