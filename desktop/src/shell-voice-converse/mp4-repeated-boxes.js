// WebKit's MediaRecorder (GStreamer mp4mux) writes some top-level boxes
// twice in a row (`ftyp ftyp moov ... moof moof mdat`), and decoders on the
// service side reject such files. Dropping each top-level box that is a byte
// copy of the one before it leaves a well-formed fragmented MP4.

const HEADER = 8;
const LARGE_HEADER = 16;

// Returns the boxes as [offset, size] pairs when `bytes` is exactly a
// sequence of top-level ISO BMFF boxes starting with `ftyp`; otherwise null.
function topLevelBoxes(bytes) {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const boxes = [];
  let offset = 0;
  while (offset < bytes.length) {
    if (bytes.length - offset < HEADER) return null;
    for (let i = 4; i < 8; i += 1) {
      const c = bytes[offset + i];
      if (c < 0x20 || c > 0x7e) return null;
    }
    let size = view.getUint32(offset);
    let header = HEADER;
    if (size === 1) {
      if (bytes.length - offset < LARGE_HEADER) return null;
      size = view.getUint32(offset + 8) * 2 ** 32 + view.getUint32(offset + 12);
      header = LARGE_HEADER;
    } else if (size === 0) {
      size = bytes.length - offset; // the last box runs to the end of the file
    }
    if (size < header || size > bytes.length - offset) return null;
    boxes.push([offset, size]);
    offset += size;
  }
  if (boxes.length === 0) return null;
  const [first] = boxes;
  const type = String.fromCharCode(...bytes.subarray(first[0] + 4, first[0] + 8));
  return type === 'ftyp' ? boxes : null;
}

function sameBytes(bytes, a, b) {
  if (a[1] !== b[1]) return false;
  for (let i = 0; i < a[1]; i += 1) {
    if (bytes[a[0] + i] !== bytes[b[0] + i]) return false;
  }
  return true;
}

// Returns `bytes` itself when there is nothing to drop or it is not MP4.
export function dropRepeatedTopLevelBoxes(bytes) {
  const boxes = topLevelBoxes(bytes);
  if (boxes === null) return bytes;
  const kept = boxes.filter((box, i) => i === 0 || !sameBytes(bytes, box, boxes[i - 1]));
  if (kept.length === boxes.length) return bytes;
  const out = new Uint8Array(kept.reduce((n, box) => n + box[1], 0));
  let at = 0;
  for (const [offset, size] of kept) {
    out.set(bytes.subarray(offset, offset + size), at);
    at += size;
  }
  return out;
}
