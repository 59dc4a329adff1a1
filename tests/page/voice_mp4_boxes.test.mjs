// Repair of the engine's MP4 recordings: drop top-level boxes that repeat the
// box before them byte for byte; anything that is not a clean box sequence
// starting with `ftyp` passes unchanged.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { dropRepeatedTopLevelBoxes } from '../../desktop/src/shell-voice-converse/mp4-repeated-boxes.js';
import { box, concat } from './helpers/voice_page.mjs';

// A box with a 64-bit size (size field 1, then the size after the type).
function largeBox(type, payload) {
  const bytes = new Uint8Array(16 + payload.length);
  const view = new DataView(bytes.buffer);
  view.setUint32(0, 1);
  for (let i = 0; i < 4; i += 1) bytes[4 + i] = type.charCodeAt(i);
  view.setUint32(8, 0);
  view.setUint32(12, bytes.length);
  bytes.set(payload, 16);
  return bytes;
}
// A last box whose size field 0 means "to the end of the file".
function openEndedBox(type, payload) {
  const bytes = box(type, payload);
  new DataView(bytes.buffer).setUint32(0, 0);
  return bytes;
}

const ftyp = box('ftyp', [0x6d, 0x70, 0x34, 0x32]);
const moov = box('moov', [1, 2, 3, 4]);
const moofA = box('moof', [1]);
const moofB = box('moof', [2]);
const mdat = box('mdat', [9, 9, 9]);
const bigMdat = largeBox('mdat', [7, 7]);

const cases = [
  [
    'engine output: ftyp ftyp moov moof moof mdat',
    concat(ftyp, ftyp, moov, moofA, moofA, mdat),
    concat(ftyp, moov, moofA, mdat),
  ],
  [
    'three copies in a row keep one',
    concat(ftyp, moov, moov, moov, mdat),
    concat(ftyp, moov, mdat),
  ],
  ['same type, other bytes: kept', concat(ftyp, moofA, moofB, mdat), null],
  ['equal but not adjacent: kept', concat(ftyp, moofA, mdat, moofA, mdat), null],
  ['64-bit sizes are followed', concat(ftyp, ftyp, bigMdat, bigMdat), concat(ftyp, bigMdat)],
  [
    'size 0 runs to the end',
    concat(ftyp, ftyp, moov, openEndedBox('mdat', [1, 2])),
    concat(ftyp, moov, openEndedBox('mdat', [1, 2])),
  ],
  ['clean file unchanged', concat(ftyp, moov, moofA, mdat), null],
  ['empty data', new Uint8Array(0), null],
  [
    'WebM',
    concat(
      new Uint8Array([0x1a, 0x45, 0xdf, 0xa3, 0, 0, 0, 0]),
      new Uint8Array([0x1a, 0x45, 0xdf, 0xa3, 0, 0, 0, 0]),
    ),
    null,
  ],
  ['first box not ftyp', concat(moov, moov), null],
  [
    'truncated last box',
    concat(ftyp, ftyp, moov).subarray(0, 2 * ftyp.length + moov.length - 1),
    null,
  ],
  ['trailing bytes shorter than a header', concat(ftyp, ftyp, new Uint8Array([0, 0, 0])), null],
  [
    'size smaller than its header',
    concat(ftyp, ftyp, new Uint8Array([0, 0, 0, 4, 0x6d, 0x64, 0x61, 0x74])),
    null,
  ],
  [
    '64-bit size beyond the data',
    concat(
      ftyp,
      ftyp,
      largeBox('mdat', [1]).map((b, i) => (i === 11 ? 1 : b)),
    ),
    null,
  ],
  [
    'type not printable',
    concat(ftyp, ftyp, new Uint8Array([0, 0, 0, 8, 0x6d, 0x00, 0x61, 0x74])),
    null,
  ],
];

test('repeated top-level boxes', () => {
  for (const [name, input, expected] of cases) {
    const output = dropRepeatedTopLevelBoxes(input);
    if (expected === null) assert.equal(output, input, `${name}: returned untouched`);
    else assert.deepEqual(output, expected, name);
  }
});

test('works on a view into a larger buffer', () => {
  const backing = concat(new Uint8Array([0xff, 0xff, 0xff]), ftyp, ftyp, mdat);
  const view = backing.subarray(3);
  assert.deepEqual(dropRepeatedTopLevelBoxes(view), concat(ftyp, mdat));
});
