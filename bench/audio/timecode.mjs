// A time code in sound: a tone whose pitch steps every STEP_MS, so any short
// stretch of a recording of it tells which moment of the played file it
// holds. Survives the recorder's lossy codec, unlike sample-exact markers.
import { execFileSync } from 'node:child_process';

export const RATE = 48000;
export const STEP_MS = 50;
const BASE_HZ = 400;
const SPACING_HZ = 60;
const stepSamples = (RATE * STEP_MS) / 1000;

const frequency = (k) => BASE_HZ + SPACING_HZ * k;

// Mono 16-bit WAV of `steps` steps; the phase runs on across steps so the
// changes make no clicks.
export function timecodeWav(steps) {
  const samples = steps * stepSamples;
  const data = Buffer.alloc(samples * 2);
  let phase = 0;
  for (let i = 0; i < samples; i++) {
    phase += (2 * Math.PI * frequency(Math.floor(i / stepSamples))) / RATE;
    data.writeInt16LE(Math.round(Math.sin(phase) * 12000), i * 2);
  }
  const header = Buffer.alloc(44);
  header.write('RIFF', 0);
  header.writeUInt32LE(36 + data.length, 4);
  header.write('WAVEfmt ', 8);
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20);
  header.writeUInt16LE(1, 22);
  header.writeUInt32LE(RATE, 24);
  header.writeUInt32LE(RATE * 2, 28);
  header.writeUInt16LE(2, 32);
  header.writeUInt16LE(16, 34);
  header.write('data', 36);
  header.writeUInt32LE(data.length, 40);
  return Buffer.concat([header, data]);
}

// Any audio file the decoder reads → mono float samples at RATE.
export function decodeToPcm(file) {
  const raw = execFileSync(
    'ffmpeg',
    ['-v', 'error', '-i', file, '-ac', '1', '-ar', String(RATE), '-f', 's16le', '-'],
    { maxBuffer: 256 << 20 },
  );
  const out = new Float32Array(raw.length / 2);
  for (let i = 0; i < out.length; i++) out[i] = raw.readInt16LE(i * 2) / 32768;
  return out;
}

function power(pcm, from, length, hz) {
  const w = (2 * Math.PI * hz) / RATE;
  const coeff = 2 * Math.cos(w);
  let s1 = 0;
  let s2 = 0;
  for (let i = from; i < from + length; i++) {
    const s0 = pcm[i] + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return s1 * s1 + s2 * s2 - coeff * s1 * s2;
}

// The step playing in pcm[from, from+length), or -1 for silence.
function stepAt(pcm, from, length, steps) {
  let energy = 0;
  for (let i = from; i < from + length; i++) energy += pcm[i] * pcm[i];
  if (energy / length < 1e-4) return -1;
  let best = -1;
  let bestPower = 0;
  for (let k = 0; k < steps; k++) {
    const p = power(pcm, from, length, frequency(k));
    if (p > bestPower) {
      bestPower = p;
      best = k;
    }
  }
  return best;
}

/**
 * Where a recording of the time code sits in the played file: `startMs` is
 * the file time at the recording's first sample (negative when the recording
 * began before the file played), `soundAtMs` the recording time of its first
 * sound, `durationMs` its length. null when no step change is found.
 */
export function locate(pcm, steps) {
  const win = Math.round(RATE * 0.02);
  const hop = Math.round(RATE * 0.0025);
  let soundAt = -1;
  let previous = -2;
  for (let at = 0; at + win <= pcm.length; at += hop) {
    const k = stepAt(pcm, at, win, steps);
    if (k >= 0 && soundAt < 0) soundAt = at;
    // A window wholly inside step k+1 right after one inside step k: the
    // boundary lies where the window starts, give or take one hop.
    if (k >= 0 && previous >= 0 && k === previous + 1) {
      const boundary = at + win / 2 - hop / 2;
      const startMs = k * STEP_MS - (boundary / RATE) * 1000;
      return {
        startMs,
        soundAtMs: (soundAt / RATE) * 1000,
        durationMs: (pcm.length / RATE) * 1000,
      };
    }
    previous = k;
  }
  return null;
}
