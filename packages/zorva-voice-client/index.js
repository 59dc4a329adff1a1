// Client of the Zorva voice service: one POST per conversation turn, one
// result record back. Every failure is a result with `ok` false, never a
// rejection, so the panel can show it in its status line.

const CONVERSE_PATH = '/voice/converse';
const URL_REFUSED = 'Voice service base URL is not configured or invalid.';
const AUDIO_NOTE = 'audio/ response: prefer fetch+arrayBuffer in a thin wrapper';

// Reply text candidates, most specific first; services in the wild use all of them.
const REPLY_TEXT_FIELDS = ['reply', 'reply_text', 'replyText', 'response_text', 'text'];

export function resolveConverseUrl(voiceServiceBase) {
  let base = typeof voiceServiceBase === 'string' ? voiceServiceBase.trim() : '';
  if (base.endsWith('/')) base = base.slice(0, -1);
  return base === '' ? CONVERSE_PATH : base + CONVERSE_PATH;
}

export async function postVoiceConverse(voiceServiceBase, body, options) {
  const url = resolveConverseUrl(voiceServiceBase);
  if (!url.startsWith('http')) return { ok: false, error: URL_REFUSED };

  const { apiKey, signal } = options || {};
  const headers = {
    'Content-Type': 'application/json',
    Accept: 'application/json,audio/*;q=0.9',
  };
  if (typeof apiKey === 'string' && apiKey !== '') headers.Authorization = 'Bearer ' + apiKey;

  let payload;
  try {
    payload = JSON.stringify(body);
  } catch (err) {
    // A body that cannot be serialised never left the page: not an offline case.
    return { ok: false, error: errorText(err) };
  }

  const init = { method: 'POST', headers, body: payload };
  if (signal) init.signal = signal;

  try {
    const response = await fetch(url, init);
    return await classifyResponse(response);
  } catch (err) {
    const name = err !== null && typeof err === 'object' ? err.name : undefined;
    if (name === 'AbortError') return { ok: false, error: 'Aborted' };
    if (name === 'TimeoutError') return { ok: false, error: 'Timed out', offline: true };
    return { ok: false, error: errorText(err), offline: true };
  }
}

async function classifyResponse(response) {
  let text;
  try {
    text = await response.text();
  } catch {
    text = '';
  }
  const status = response.status;
  if (status < 200 || status > 299) {
    return { ok: false, error: text || response.statusText || 'HTTP ' + status, status };
  }

  const contentType = (response.headers.get('content-type') || '').toLowerCase();
  if (contentType.includes('application/json') || (text !== '' && text.trim().startsWith('{'))) {
    let value;
    try {
      value = JSON.parse(text);
    } catch {
      return { ok: true, reply_text: text };
    }
    if (value !== null && typeof value === 'object' && !Array.isArray(value)) {
      return fromReplyObject(value);
    }
    return { ok: true, reply_text: text, rawJson: value };
  }
  if (contentType.startsWith('audio/')) {
    return { ok: true, mime_type: contentType, rawJson: { _note: AUDIO_NOTE } };
  }
  const result = { ok: true };
  if (text !== '') result.reply_text = text;
  result.rawJson = { raw: text };
  return result;
}

function fromReplyObject(reply) {
  const result = { ok: true };
  if (typeof reply.transcript === 'string') result.transcript = reply.transcript;
  const replyField = REPLY_TEXT_FIELDS.find((f) => typeof reply[f] === 'string' && reply[f] !== '');
  if (replyField !== undefined) result.reply_text = reply[replyField];
  // An empty reply_audio_base64 is a deliberate "no audio" and wins over audio_base64.
  if (typeof reply.reply_audio_base64 === 'string')
    result.reply_audio_base64 = reply.reply_audio_base64;
  else if (typeof reply.audio_base64 === 'string') result.reply_audio_base64 = reply.audio_base64;
  if (typeof reply.mime_type === 'string') result.mime_type = reply.mime_type;
  result.rawJson = reply;
  return result;
}

function errorText(err) {
  if (err !== null && typeof err === 'object' && typeof err.message === 'string')
    return err.message;
  try {
    return String(err);
  } catch {
    return 'Unknown error'; // e.g. an object without a prototype
  }
}
