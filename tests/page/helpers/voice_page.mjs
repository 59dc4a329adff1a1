// Loads the staged shell page and its built script into jsdom, with fakes
// for what the web engine provides (network, microphone, recorder, audio,
// object URLs, crypto), so tests drive what ships.
import fs from 'node:fs';
import path from 'node:path';
import { JSDOM } from 'jsdom';

const buildDir = process.env.ZORVA_BUILD_DIR || path.resolve('build/default');
export const stageDir = path.join(buildDir, 'desktop', 'shell-stage');

export function stagedFile(name) {
  const file = path.join(stageDir, name);
  if (!fs.existsSync(file)) {
    throw new Error(`${file} is missing: build the target zorva_shell_pages first`);
  }
  return fs.readFileSync(file, 'utf8');
}

export const BASE = 'https://voice.test/api';

export function deferred() {
  let resolve;
  let reject;
  const promise = new Promise((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

// Lets every queued task of the page run; bounded, as the page never loops.
export async function settle(rounds = 25) {
  for (let i = 0; i < rounds; i += 1) await new Promise((r) => setTimeout(r, 0));
}

export const answerJson = (value, status = 200) =>
  new Response(JSON.stringify(value), { status, headers: { 'content-type': 'application/json' } });
export const answerText = (text, status, statusText = '') =>
  new Response(text, { status, statusText, headers: { 'content-type': 'text/plain' } });

// The bytes of one ISO BMFF box with a 32-bit size.
export function box(type, payload = []) {
  const bytes = new Uint8Array(8 + payload.length);
  new DataView(bytes.buffer).setUint32(0, bytes.length);
  for (let i = 0; i < 4; i += 1) bytes[4 + i] = type.charCodeAt(i);
  bytes.set(payload, 8);
  return bytes;
}

export function concat(...parts) {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

/**
 * Opens the page. Options:
 *  base, apiKey        meta contents (base null: meta element removed)
 *  editHtml(html)      changes the markup before loading
 *  answer(request)     the voice service: returns a Response (or a promise); may throw
 *  microphone()        returns the stream promise; default: granted at once
 *  recordingTypes      what MediaRecorder.isTypeSupported accepts
 *  engineType          the type the recorder picks when given none
 *  randomUUID          crypto.randomUUID, or null for an engine without it
 *  now                 Date.now() while the script starts
 *  play                'resolve' | 'reject': outcome of audio.play()
 *  manualStop          the recorder fires "stop" only when the test says so
 *  silentStart         the recorder hands out no piece when started (by
 *                      default it hands out an empty one, as a capture that
 *                      delivers at once)
 *  hold                page timers of these durations (ms) wait until
 *                      panel.fireTimers(ms); other timers of 500 ms or more
 *                      fire after 5 ms, so the page's safety waits do not
 *                      slow the tests. Default: [3000] (the wait for "stop")
 *                      with manualStop, else none.
 */
export async function openPanel(options = {}) {
  const {
    base = BASE,
    apiKey = '',
    editHtml = (html) => html,
    answer = () => answerJson({}),
    microphone,
    recordingTypes = ['audio/mp4'],
    engineType = 'audio/mp4',
    randomUUID = () => 'uuid-1',
    now = 1700000000123,
    play = 'resolve',
    manualStop = false,
    silentStart = false,
    hold = manualStop ? [3000] : [],
    fileReader,
  } = options;

  const dom = new JSDOM(editHtml(stagedFile('index.html')), {
    runScripts: 'outside-only',
    url: 'https://localhost/index.html',
  });
  const w = dom.window;
  const doc = w.document;
  const meta = (name) => doc.querySelector(`meta[name="${name}"]`);
  const setMeta = (name, value) => {
    if (value === null) meta(name)?.remove();
    else meta(name)?.setAttribute('content', value);
  };
  setMeta('zorva-voice-base', base);
  setMeta('zorva-voice-api-key', apiKey);

  const panel = {
    window: w,
    document: doc,
    requests: [],
    streams: [],
    recorders: [],
    audios: [],
    objectUrls: new Map(),
    revoked: [],
    microphoneCalls: [],
    warnings: [],
    held: [],
    setMeta,
  };

  const realSetTimeout = w.setTimeout.bind(w);
  w.setTimeout = (fn, ms = 0, ...args) => {
    if (hold.includes(ms)) {
      panel.held.push({ ms, fire: () => fn(...args) });
      return 0;
    }
    return realSetTimeout(fn, ms >= 500 ? 5 : ms, ...args);
  };
  panel.fireTimers = async (ms) => {
    const due = panel.held.filter((t) => t.ms === ms);
    panel.held = panel.held.filter((t) => t.ms !== ms);
    for (const t of due) t.fire();
    await settle();
  };
  w.console.warn = (...args) => panel.warnings.push(args.map(String).join(' '));

  w.fetch = async (url, init) => {
    const request = {
      url,
      headers: new Headers(init.headers),
      body: JSON.parse(init.body),
    };
    panel.requests.push(request);
    return answer(request);
  };

  const grantStream = () => {
    const track = new w.EventTarget();
    track.stopped = false;
    track.stop = function () {
      this.stopped = true;
    };
    // Test side: the device goes away.
    track.end = function () {
      this.dispatchEvent(new w.Event('ended'));
    };
    const stream = { tracks: [track], getTracks: () => [track] };
    panel.streams.push(stream);
    return stream;
  };
  panel.grantStream = grantStream;
  Object.defineProperty(w.navigator, 'mediaDevices', {
    configurable: true,
    value: {
      getUserMedia: (constraints) => {
        panel.microphoneCalls.push(JSON.parse(JSON.stringify(constraints))); // into this realm
        return microphone ? microphone() : Promise.resolve(grantStream());
      },
    },
  });

  class FakeMediaRecorder extends w.EventTarget {
    static isTypeSupported(type) {
      return recordingTypes.includes(type);
    }

    constructor(stream, recorderOptions) {
      super();
      if (recorderOptions && !recordingTypes.includes(recorderOptions.mimeType)) {
        throw new w.DOMException('Unsupported type', 'NotSupportedError');
      }
      this.stream = stream;
      this.options = recorderOptions;
      this.mimeType = recorderOptions ? recorderOptions.mimeType : engineType;
      this.state = 'inactive';
      this.queued = [];
      this.dataRequests = 0;
      panel.recorders.push(this);
    }

    start(timeslice) {
      this.timeslice = timeslice;
      this.state = 'recording';
      if (!silentStart) this.deliver(new Uint8Array([]));
    }

    requestData() {
      this.dataRequests += 1;
    }

    stop() {
      this.stopCalls = (this.stopCalls ?? 0) + 1;
      this.state = 'inactive';
      if (!manualStop) setTimeout(() => this.finish(), 0);
    }

    // Test side: a piece the recorder hands out now, or at its stop.
    deliver(bytes) {
      const event = new w.Event('dataavailable');
      event.data = new w.Blob([bytes], { type: this.mimeType });
      this.dispatchEvent(event);
    }

    queue(bytes) {
      this.queued.push(bytes);
    }

    finish() {
      for (const bytes of this.queued.splice(0)) this.deliver(bytes);
      this.dispatchEvent(new w.Event('stop'));
    }

    fail({ stopsItself = false } = {}) {
      if (stopsItself) this.state = 'inactive';
      this.dispatchEvent(new w.Event('error'));
    }
  }
  w.MediaRecorder = FakeMediaRecorder;

  w.Audio = class FakeAudio {
    constructor(src) {
      this.src = src;
      this.blob = panel.objectUrls.get(src);
      panel.audios.push(this);
    }

    play() {
      this.playRequested = true;
      return play === 'reject'
        ? Promise.reject(new w.DOMException('Not allowed', 'NotAllowedError'))
        : Promise.resolve();
    }
  };
  w.URL.createObjectURL = (blob) => {
    const url = `blob:https://localhost/${panel.objectUrls.size + 1}`;
    panel.objectUrls.set(url, blob);
    return url;
  };
  w.URL.revokeObjectURL = (url) => panel.revoked.push(url);
  if (fileReader) w.FileReader = fileReader(w);

  Object.defineProperty(w, 'crypto', {
    configurable: true,
    value: randomUUID ? { randomUUID } : { getRandomValues: (a) => a },
  });
  const realNow = w.Date.now;
  w.Date.now = () => now;
  w.eval(stagedFile('voice-converse-bundled.js'));
  w.Date.now = realNow;
  await settle();

  const byId = (id) => doc.getElementById(id);
  Object.assign(panel, {
    byId,
    status: () => byId('zorva-status')?.textContent,
    rows: () =>
      [...byId('zorva-messages').children].map((row) => `${row.className}|${row.textContent}`),
    mic: () => byId('zorva-mic'),
    recorder: () => panel.recorders.at(-1),
    turns: () => panel.requests.filter((r) => 'session_id' in r.body),
    click: async (id) => {
      byId(id).dispatchEvent(new w.MouseEvent('click', { bubbles: true, cancelable: true }));
      await settle();
    },
    key: async (target, init) => {
      const event = new w.KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init });
      target.dispatchEvent(event);
      await settle();
      return event;
    },
    type: (text) => {
      byId('zorva-text').value = text;
    },
    // Records one turn with the microphone button: start, pieces, stop.
    speak: async (...pieces) => {
      await panel.click('zorva-mic');
      const recorder = panel.recorder();
      for (const piece of pieces) recorder.deliver(piece);
      await panel.click('zorva-mic');
      return recorder;
    },
  });
  return panel;
}

export function decodeBase64(text) {
  return new Uint8Array(Buffer.from(text, 'base64'));
}
