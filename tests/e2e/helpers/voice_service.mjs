// A loopback stand-in for the voice service, for the end-to-end tests of the
// shell page's conversation. It speaks the converse protocol's wire form only:
// POST {base}/voice/converse with a JSON body, answered by whatever the test
// sets with `answer(fn)`, and the cross-origin handshake a real deployment
// gives the app's origin. Every request, preflights included, is recorded.
//
//   const voice = await startVoiceService({ answer })
//   voice.base            "http://127.0.0.1:PORT/api" (ZORVA_TEST_VOICE_URL)
//   voice.requests        [{method, path, headers, body (text), json (parsed or null)}]
//   voice.converse()      the recorded POSTs to the converse path
//   voice.answer(fn)      fn(json, request) -> {status, statusText?, type?, body}
//   voice.files[path]     extra files served with CORS: {type, body (Buffer)}
//   await voice.close()   closes the port: the service is then unreachable
//   await voice.reopen()  listens again on the same port: the service is back
//
// Plus makeToneWav(seconds) for small, valid reply audio.
import { createServer } from 'node:http';

export const APP_ORIGIN = 'zorva://localhost';
const BASE_PATH = '/api';
const CONVERSE_PATH = BASE_PATH + '/voice/converse';
// The cap keeps a runaway page from filling the test's memory.
const MAX_BODY_BYTES = 32 << 20;

function corsHeaders(origin) {
  if (origin !== APP_ORIGIN) return {};
  return {
    'Access-Control-Allow-Origin': origin,
    Vary: 'Origin',
  };
}

export async function startVoiceService({ answer } = {}) {
  const requests = [];
  const files = {};
  let answerFn = answer || (() => ({ status: 200, type: 'application/json', body: '{}' }));

  const server = createServer((req, res) => {
    const chunks = [];
    let size = 0;
    req.on('data', (d) => {
      size += d.length;
      if (size > MAX_BODY_BYTES) {
        res.writeHead(413, { 'Content-Type': 'text/plain', ...corsHeaders(req.headers.origin) });
        res.end('too large');
        req.destroy();
        return;
      }
      chunks.push(d);
    });
    req.on('end', () => {
      const body = Buffer.concat(chunks).toString('utf8');
      const path = new URL(req.url, 'http://127.0.0.1').pathname;
      let json = null;
      try {
        json = JSON.parse(body);
      } catch {
        /* not JSON: recorded as text */
      }
      const record = { method: req.method, path, headers: req.headers, body, json };
      requests.push(record);
      const cors = corsHeaders(req.headers.origin);

      if (req.method === 'OPTIONS') {
        // Preflight: the app sends JSON and may send a bearer key. Other
        // origins get no grant, so their engines refuse the request.
        res.writeHead(
          204,
          req.headers.origin === APP_ORIGIN
            ? {
                ...cors,
                'Access-Control-Allow-Methods': 'POST, OPTIONS',
                'Access-Control-Allow-Headers': 'Content-Type, Authorization',
                'Access-Control-Max-Age': '0',
              }
            : {},
        );
        return res.end();
      }
      if (req.method === 'GET' && files[path]) {
        res.writeHead(200, { 'Content-Type': files[path].type, ...cors });
        return res.end(files[path].body);
      }
      if (req.method !== 'POST' || path !== CONVERSE_PATH) {
        res.writeHead(404, { 'Content-Type': 'text/plain', ...cors });
        return res.end('not found');
      }
      let reply;
      try {
        reply = answerFn(json, record);
      } catch (e) {
        reply = { status: 500, type: 'text/plain', body: 'test service failed: ' + e.message };
      }
      const headers = { ...cors };
      if (reply.type) headers['Content-Type'] = reply.type;
      if (reply.statusText !== undefined) res.writeHead(reply.status, reply.statusText, headers);
      else res.writeHead(reply.status, headers);
      res.end(reply.body ?? '');
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  const origin = `http://127.0.0.1:${port}`;

  return {
    origin,
    base: origin + BASE_PATH,
    requests,
    files,
    converse: () => requests.filter((r) => r.method === 'POST' && r.path === CONVERSE_PATH),
    answer(fn) {
      answerFn = fn;
    },
    close: () =>
      new Promise((resolve) => {
        if (!server.listening) return resolve();
        server.closeAllConnections();
        server.close(resolve);
      }),
    reopen: () =>
      new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(port, '127.0.0.1', () => {
          server.off('error', reject);
          resolve();
        });
      }),
  };
}

// A JSON answer as the service gives it.
export const jsonReply = (fields, status = 200) => ({
  status,
  type: 'application/json',
  body: JSON.stringify(fields),
});

// Mono 16-bit PCM WAV of a 440 Hz tone: small, and decodable by every engine.
export function makeToneWav(seconds, rate = 16000) {
  const samples = Math.round(seconds * rate);
  const data = Buffer.alloc(samples * 2);
  for (let i = 0; i < samples; i++) {
    data.writeInt16LE(Math.round(Math.sin((2 * Math.PI * 440 * i) / rate) * 8000), i * 2);
  }
  const header = Buffer.alloc(44);
  header.write('RIFF', 0);
  header.writeUInt32LE(36 + data.length, 4);
  header.write('WAVE', 8);
  header.write('fmt ', 12);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20); // PCM
  header.writeUInt16LE(1, 22); // mono
  header.writeUInt32LE(rate, 24);
  header.writeUInt32LE(rate * 2, 28);
  header.writeUInt16LE(2, 32);
  header.writeUInt16LE(16, 34);
  header.write('data', 36);
  header.writeUInt32LE(data.length, 40);
  return Buffer.concat([header, data]);
}
