// Voice panel of the shell page: greets the user, records speech or takes
// typed text, sends each turn to the voice service and shows and plays the
// reply. Binds itself to the page when loaded; exports nothing.

import { postVoiceConverse } from '../../../packages/zorva-voice-client/index.js';
import { dropRepeatedTopLevelBoxes } from './mp4-repeated-boxes.js';

const STATUS = {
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

// First one the engine records wins; WebKitGTK records only MP4, WebKit on
// other platforms and Chromium-based engines prefer WebM/Opus.
const RECORDING_TYPES = ['audio/webm;codecs=opus', 'audio/webm', 'audio/mp4'];
const FALLBACK_RECORDING_TYPE = 'audio/webm';
const FALLBACK_REPLY_TYPE = 'audio/mpeg';
const TIMESLICE_MS = 100;

const sessionId = makeSessionId();
let ui = null;
let isRecording = false;
let isBusy = false;
// Set while waiting for the microphone or for the recorder to stop: a toggle
// then would start a second recording sharing `stream` and `chunks`.
let isSwitching = false;
let rec = null;
let chunks = [];
let stream = null;

function makeSessionId() {
  if (typeof crypto !== 'undefined' && crypto && typeof crypto.randomUUID === 'function') {
    return crypto.randomUUID();
  }
  return 'zorva-desk-' + String(Date.now());
}

function metaContent(name) {
  for (const meta of document.getElementsByTagName('meta')) {
    if (meta.getAttribute('name') === name) return (meta.getAttribute('content') || '').trim();
  }
  return '';
}

const voiceBase = () => metaContent('zorva-voice-base');

function keyOptions() {
  const apiKey = metaContent('zorva-voice-api-key');
  return apiKey === '' ? {} : { apiKey };
}

const nonEmptyText = (value) => typeof value === 'string' && value !== '';

function setStatus(text) {
  ui.status.textContent = text;
}

function appendMessage(role, text) {
  const row = document.createElement('div');
  row.className = 'zorva-voice-msg zorva-voice-msg--' + role;
  row.textContent = (role === 'user' ? 'You' : 'Zorva') + ': ' + text;
  ui.messages.appendChild(row);
  ui.messages.scrollTop = ui.messages.scrollHeight;
  return row;
}

// The title bar's indicator tells what the last answer or failure showed:
// any answer, an error status included, means the service is reachable. A
// failure that never reached it (no base, a refused URL) tells nothing.
function showConnection(result) {
  const indicator = ui.connection;
  if (!indicator) return;
  const reached = result.ok || typeof result.status === 'number';
  if (!reached && !result.offline) return;
  const label = reached ? 'Online' : 'Offline';
  indicator.classList.toggle('titlebar-status--offline', !reached);
  const last = indicator.lastChild;
  if (last && last.nodeType === Node.TEXT_NODE) {
    if (last.nodeValue !== ' ' + label) last.nodeValue = ' ' + label;
  } else {
    indicator.appendChild(document.createTextNode(' ' + label));
  }
}

function setListening(on) {
  ui.mic.classList.toggle('listening', on);
  ui.mic.setAttribute('aria-pressed', on ? 'true' : 'false');
}

function failureText(result) {
  return result.offline ? 'Offline: ' + result.error : String(result.error);
}

function stopStream() {
  if (!stream) return;
  for (const track of stream.getTracks()) track.stop();
  stream = null;
}

function playBase64Audio(base64, type) {
  const binary = atob(base64);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  const mediaType = type.split(';')[0].trim();
  const url = URL.createObjectURL(new Blob([bytes], { type: mediaType }));
  const release = () => URL.revokeObjectURL(url);
  let started;
  try {
    started = new Audio(url).play();
  } catch {
    release();
    return;
  }
  // Refused playback (autoplay policy, undecodable audio) is not worth a status.
  Promise.resolve(started).then(release, release);
}

// Shows the outcome of a turn; the reply row comes before the audio starts.
function showReply(result, prefix, doneText) {
  showConnection(result);
  if (!result.ok) {
    setStatus(prefix + failureText(result));
    return;
  }
  if (nonEmptyText(result.reply_text)) appendMessage('zorva', result.reply_text);
  if (nonEmptyText(result.reply_audio_base64)) {
    playBase64Audio(
      result.reply_audio_base64,
      nonEmptyText(result.mime_type) ? result.mime_type : FALLBACK_REPLY_TYPE,
    );
  }
  setStatus(doneText);
}

function readBlob(blob, method) {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result);
    reader.onerror = () => reject(new Error(method + ' failed'));
    reader[method](blob);
  });
}

// Repairs an MP4 recording (see mp4-repeated-boxes.js); other data passes unchanged.
async function decodableRecording(blob) {
  const bytes = new Uint8Array(await readBlob(blob, 'readAsArrayBuffer'));
  const repaired = dropRepeatedTopLevelBoxes(bytes);
  return repaired === bytes ? blob : new Blob([repaired], { type: blob.type });
}

async function blobToBase64Padded(blob) {
  const dataUrl = String(await readBlob(blob, 'readAsDataURL'));
  const at = dataUrl.indexOf('base64,');
  return at === -1 ? dataUrl : dataUrl.slice(at + 'base64,'.length);
}

function chooseRecordingType() {
  if (typeof MediaRecorder.isTypeSupported !== 'function') return '';
  return RECORDING_TYPES.find((type) => MediaRecorder.isTypeSupported(type)) || '';
}

async function runGreeting() {
  const base = voiceBase();
  if (base === '') {
    setStatus(STATUS.greetingNoBase);
    return;
  }
  setStatus(STATUS.greetingLoading);
  const result = await postVoiceConverse(base, { text: '' }, keyOptions());
  showReply(result, 'Greeting: ', STATUS.greetingDone);
}

async function toggleMic() {
  if (isBusy || isSwitching) return;
  if (isRecording) await endRecordingAndSend();
  else await startRecording();
}

// WebKitGTK's capture reports sample rate 0 and records nothing for a plain
// `audio: true` on a PulseAudio or PipeWire microphone; naming the rate makes
// it open the device properly. A preference, not a requirement: engines whose
// microphone runs at another rate still grant the stream. The engine's voice
// processing (echo cancellation, noise suppression, gain control) is turned
// off: it only helps someone talking over a reply, which a turn-by-turn panel
// does not expect, and the service's recogniser understands the raw sound
// better (on the real engine the processed capture garbled words in about a
// third of the spoken turns).
const MICROPHONE_CONSTRAINTS = {
  audio: {
    sampleRate: 48000,
    echoCancellation: false,
    noiseSuppression: false,
    autoGainControl: false,
  },
};
// How long to wait for the microphone's first sound before telling the user
// it is unavailable; opening a capture device can take a second or more.
const FIRST_SOUND_WAIT_MS = 8000;
// After the second click the recorder keeps running until its next piece:
// WebKit drops the audio still in its pipeline when stopped, which is the
// user's last word. Pieces come about once a second there, every timeslice
// elsewhere.
const TAIL_WAIT_MS = 1500;
// A recorder whose pipeline broke may never say "stop".
const STOP_WAIT_MS = 3000;

const delay = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Resolves with true at the recorder's next piece (of data when `withData`),
// or with false when `ms` pass first.
function nextPiece(recorder, ms, withData) {
  return new Promise((resolve) => {
    const onPiece = (event) => {
      if (withData && !(event.data && event.data.size > 0)) return;
      recorder.removeEventListener('dataavailable', onPiece);
      resolve(true);
    };
    recorder.addEventListener('dataavailable', onPiece);
    delay(ms).then(() => {
      recorder.removeEventListener('dataavailable', onPiece);
      resolve(false);
    });
  });
}

// The two causes of "Microphone access denied or unavailable." look alike to
// the user; the console tells them apart.
function logMicrophoneFailure(err) {
  const name = err && err.name ? err.name : 'Error';
  const detail = err && err.message ? ': ' + err.message : '';
  if (name === 'NotAllowedError' || name === 'SecurityError') {
    console.warn('Microphone access denied: ' + name + detail);
  } else {
    console.warn('No microphone available: ' + name + detail);
  }
}

async function startRecording() {
  if (voiceBase() === '') {
    setStatus(STATUS.recordNoBase);
    return;
  }
  isSwitching = true;
  try {
    try {
      stream = await navigator.mediaDevices.getUserMedia(MICROPHONE_CONSTRAINTS);
    } catch (err) {
      logMicrophoneFailure(err);
      setStatus(STATUS.micDenied);
      return;
    }
    let recorder;
    let firstSound;
    const pieces = [];
    try {
      const type = chooseRecordingType();
      recorder =
        type === '' ? new MediaRecorder(stream) : new MediaRecorder(stream, { mimeType: type });
      recorder.addEventListener('dataavailable', (event) => {
        if (event.data && event.data.size > 0) pieces.push(event.data);
      });
      recorder.addEventListener('error', () => setStatus(STATUS.recordingError));
      watchMicrophoneLoss(stream, recorder);
      // Any piece means the capture delivers: engines hand out the first one
      // as soon as sound reaches the recorder.
      firstSound = nextPiece(recorder, FIRST_SOUND_WAIT_MS, false);
      recorder.start(TIMESLICE_MS);
    } catch (err) {
      stopStream(); // nobody else would ever release the microphone
      throw err;
    }
    // "Listening…" only once sound flows, so nobody speaks into a pipeline
    // that does not listen yet.
    if (!(await firstSound) || recorder.state === 'inactive') {
      if (recorder.state !== 'inactive') recorder.stop();
      stopStream();
      console.warn('No microphone available: no sound from the capture device');
      setStatus(STATUS.micDenied);
      return;
    }
    rec = recorder;
    chunks = pieces;
    isRecording = true;
    setListening(true);
    setStatus(STATUS.listening);
  } finally {
    isSwitching = false;
  }
}

// A microphone unplugged (or its device removed) while recording ends its
// track: the recording is over, the panel says so and lets the device go.
function watchMicrophoneLoss(microphone, recorder) {
  for (const track of microphone.getTracks()) {
    if (typeof track.addEventListener !== 'function') continue;
    track.addEventListener(
      'ended',
      () => {
        if (rec !== recorder) return;
        rec = null;
        chunks = [];
        isRecording = false;
        setListening(false);
        if (recorder.state !== 'inactive') recorder.stop();
        stopStream();
        setStatus(STATUS.recordingError);
      },
      { once: true },
    );
  }
}

// Resolves once the recorder has delivered its last piece. A recorder that
// already stopped by itself (error, track ended) sends no further "stop".
async function stopRecorder(recorder) {
  if (recorder.state === 'inactive') return;
  const drained = await nextPiece(recorder, TAIL_WAIT_MS, true);
  if (recorder.state === 'inactive') return;
  if (!drained && recorder.state === 'recording' && typeof recorder.requestData === 'function') {
    recorder.requestData();
  }
  await new Promise((resolve, reject) => {
    recorder.addEventListener('stop', () => resolve(), { once: true });
    // An error ends the recorder too; do not wait for a "stop" that may not come.
    recorder.addEventListener('error', () => resolve(), { once: true });
    delay(STOP_WAIT_MS).then(resolve);
    try {
      recorder.stop();
    } catch (err) {
      reject(err);
    }
  });
}

async function endRecordingAndSend() {
  const recorder = rec;
  if (!recorder) return;
  isRecording = false;
  setListening(false);
  rec = null;

  isSwitching = true;
  let pieces;
  try {
    await stopRecorder(recorder);
  } finally {
    isSwitching = false;
    pieces = chunks;
    chunks = [];
    stopStream();
  }
  const recordedType =
    recorder.mimeType || (pieces.length > 0 && pieces[0].type) || FALLBACK_RECORDING_TYPE;
  const blob = new Blob(pieces, { type: recordedType });

  if (isBusy) return; // a text turn started meanwhile; one turn at a time
  const base = voiceBase();
  if (base === '') {
    setStatus(STATUS.sendAudioNoBase);
    return;
  }
  isBusy = true;
  let result;
  try {
    setStatus(STATUS.sendingAudio);
    const audioBase64 = await blobToBase64Padded(await decodableRecording(blob));
    result = await postVoiceConverse(
      base,
      { session_id: sessionId, audio_base64: audioBase64, mime_type: blob.type || recordedType },
      keyOptions(),
    );
  } finally {
    isBusy = false; // also after a failed encoding, so the panel stays usable
  }
  showReply(result, 'Converse: ', STATUS.audioDone);
}

async function sendText() {
  const text = ui.textInput.value.trim();
  if (text === '' || isBusy) return;
  const base = voiceBase();
  if (base === '') {
    setStatus(STATUS.textNoBase);
    return;
  }
  ui.textInput.value = '';
  const row = appendMessage('user', text);
  isBusy = true;
  let result;
  try {
    setStatus(STATUS.sendingText);
    result = await postVoiceConverse(base, { session_id: sessionId, text }, keyOptions());
  } finally {
    isBusy = false;
  }
  if (!result.ok) {
    // The words must not be lost: back into the input unless the user has
    // started a new message meanwhile; the row says it never arrived.
    row.classList.add('zorva-voice-msg--undelivered');
    if (ui.textInput.value.trim() === '') ui.textInput.value = text;
  }
  showReply(result, 'Converse: ', STATUS.textDone);
}

function isTypingTarget(target) {
  if (!target || typeof target.tagName !== 'string') return false;
  const tag = target.tagName.toUpperCase();
  return tag === 'INPUT' || tag === 'TEXTAREA' || target.isContentEditable === true;
}

// Every entry point ends in the status line, never in an uncaught rejection.
function guarded(action) {
  action().catch(() => setStatus(STATUS.failed));
}

function init() {
  const found = {
    messages: document.getElementById('zorva-messages'),
    status: document.getElementById('zorva-status'),
    mic: document.getElementById('zorva-mic'),
    textInput: document.getElementById('zorva-text'),
    send: document.getElementById('zorva-send'),
  };
  if (Object.values(found).some((element) => element === null)) return;
  // Optional: a page without the indicator still converses.
  ui = { ...found, connection: document.getElementById('zorva-connection') };

  ui.mic.addEventListener('click', () => guarded(toggleMic));
  ui.send.addEventListener('click', () => guarded(sendText));
  ui.textInput.addEventListener('keydown', (event) => {
    if (event.key !== 'Enter') return;
    event.preventDefault();
    guarded(sendText);
  });
  document.addEventListener('keydown', (event) => {
    if (event.code !== 'Space' || event.repeat || isTypingTarget(event.target)) return;
    // Also keeps a focused button from being activated and the page from scrolling.
    event.preventDefault();
    guarded(toggleMic);
  });
  guarded(runGreeting);
}

if (document.readyState === 'loading') {
  document.addEventListener('DOMContentLoaded', init, { once: true });
} else {
  init();
}
