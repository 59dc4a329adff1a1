"""Starts the real zorva-voice-local on a free loopback port and talks to it over HTTP.

Shared by the service tests and the round-trip benchmark. Standard library only.
"""
import base64
import http.client
import json
import os
import random
import re
import select
import signal
import struct
import subprocess
import tempfile
import time
import wave

STARTUP_SECONDS = 60


class VoiceService:
    """One running service process; a context manager that stops it with SIGTERM."""

    def __init__(self, binary, *extra_args):
        self.process = subprocess.Popen(
            [binary, "--port", "0", *extra_args],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        ready, _, _ = select.select([self.process.stdout], [], [], STARTUP_SECONDS)
        first_line = self.process.stdout.readline() if ready else ""
        match = re.fullmatch(r"listening on http://127\.0\.0\.1:(\d+)(/\S*)?\n", first_line)
        if not match:
            self.process.kill()
            _, err = self.process.communicate(timeout=10)
            raise RuntimeError(f"service did not start: {first_line!r} {err!r}")
        self.port = int(match.group(1))
        self.base = match.group(2) or ""

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

    def stop(self, sig=signal.SIGTERM):
        if self.process.poll() is None:
            self.process.send_signal(sig)
        try:
            return self.process.wait(timeout=15)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise
        finally:
            self.process.stdout.close()
            self.process.stderr.close()

    def resident_kib(self):
        with open(f"/proc/{self.process.pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        raise RuntimeError("no VmRSS")

    def request(self, method, path=None, body=None, headers=None, timeout=60):
        """Returns (status, headers as a dict of lower-case names to lists, body bytes)."""
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=timeout)
        try:
            connection.request(method, path or self.converse_path, body=body, headers=headers or {})
            response = connection.getresponse()
            data = response.read()
            merged = {}
            for name, value in response.getheaders():
                merged.setdefault(name.lower(), []).append(value)
            return response.status, merged, data
        finally:
            connection.close()

    @property
    def converse_path(self):
        return self.base + "/voice/converse"

    def converse(self, payload, headers=None):
        body = payload if isinstance(payload, bytes) else json.dumps(payload).encode()
        return self.request("POST", body=body,
                            headers={"Content-Type": "application/json", **(headers or {})})


def audio_request(path, mime_type, session_id="test-session"):
    with open(path, "rb") as f:
        encoded = base64.b64encode(f.read()).decode()
    return {"session_id": session_id, "audio_base64": encoded, "mime_type": mime_type}


def server_timing(headers):
    """{'decode': ms, 'recognize': ms, ...} from a Server-Timing header."""
    timings = {}
    for value in headers.get("server-timing", []):
        for entry in value.split(","):
            name, _, rest = entry.strip().partition(";")
            match = re.search(r"dur=([0-9.]+)", rest)
            if match:
                timings[name] = float(match.group(1))
    return timings


def write_wav(path, samples, rate=16000):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(struct.pack(f"<{len(samples)}h", *samples))


def read_wav(path):
    with wave.open(path, "rb") as w:
        assert w.getnchannels() == 1 and w.getsampwidth() == 2
        frames = w.readframes(w.getnframes())
        return list(struct.unpack(f"<{len(frames) // 2}h", frames)), w.getframerate()


def speak(say_binary, text, path, seconds=None, noise_amplitude=0, seed=7):
    """Speech from flite as WAV, optionally padded with silence to `seconds` and with faint noise."""
    subprocess.run([say_binary, text, path], check=True)
    if seconds is None and not noise_amplitude:
        return path
    samples, rate = read_wav(path)
    if seconds is not None:
        total = int(seconds * rate)
        lead = max(0, (total - len(samples)) // 4)
        samples = ([0] * lead + samples + [0] * total)[:total]
    if noise_amplitude:
        rng = random.Random(seed)
        samples = [max(-32768, min(32767, s + int(rng.gauss(0, noise_amplitude)))) for s in samples]
    write_wav(path, samples, rate)
    return path


def speak_as(voice, text, path, wpm=155, noise_snr_db=None, seed=7):
    """Speech by another synthesiser: "flite:kal" (flite's own voices) or "espeak:en+m3"
    (espeak-ng voices and variants), at about `wpm` words a minute, with half a second of
    room around it and, if asked, white noise `noise_snr_db` below the speech."""
    family, name = voice.split(":", 1)
    if family == "flite":
        subprocess.run(["flite", "-voice", name, "--setf", f"duration_stretch={165 / wpm:.2f}",
                        "-t", text, "-o", path], check=True)
    else:
        subprocess.run(["espeak-ng", "-v", name, "-s", str(wpm), "-w", path, text], check=True,
                       stderr=subprocess.DEVNULL)
    samples, rate = read_wav(path)
    samples = [0] * (rate // 2) + samples + [0] * (rate // 2)
    if noise_snr_db is not None:
        voiced = [s for s in samples if abs(s) > 300] or [1]
        power = sum(s * s for s in voiced) / len(voiced)
        sigma = (power / 10 ** (noise_snr_db / 10)) ** 0.5
        rng = random.Random(seed)
        samples = [max(-32768, min(32767, int(s + rng.gauss(0, sigma)))) for s in samples]
    write_wav(path, samples, rate)
    return path


def encode(wav_path, out_path, *ffmpeg_args):
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", wav_path,
                    *ffmpeg_args, out_path], check=True)
    return out_path


def encode_aac_mp4(wav_path, out_path):
    return encode(wav_path, out_path, "-c:a", "aac", "-b:a", "64k")


def encode_fragmented_mp4(wav_path, out_path):
    return encode(wav_path, out_path, "-c:a", "aac", "-b:a", "64k", "-f", "mp4",
                  "-movflags", "frag_keyframe+empty_moov+default_base_moof",
                  "-frag_duration", "500000")


def encode_opus_webm(wav_path, out_path):
    return encode(wav_path, out_path, "-c:a", "libopus", "-b:a", "32k", "-f", "webm")


def top_level_boxes(data):
    boxes, at = [], 0
    while at + 8 <= len(data):
        size = int.from_bytes(data[at:at + 4], "big")
        if size == 1:
            size = int.from_bytes(data[at + 8:at + 16], "big")
        elif size == 0:
            size = len(data) - at
        boxes.append(data[at:at + size])
        at += size
    return boxes


def repeat_boxes_like_webkit(mp4_path, out_path):
    """Writes the MP4 with its ftyp and first moof repeated verbatim, as WebKitGTK's recorder does."""
    with open(mp4_path, "rb") as f:
        boxes = top_level_boxes(f.read())
    out, repeated = [], set()
    for box in boxes:
        out.append(box)
        kind = box[4:8]
        if kind in (b"ftyp", b"moof") and kind not in repeated:
            out.append(box)
            repeated.add(kind)
    assert repeated == {b"ftyp", b"moof"}, "expected a fragmented MP4"
    with open(out_path, "wb") as f:
        f.write(b"".join(out))
    return out_path


def scratch_dir():
    return tempfile.TemporaryDirectory(prefix="zorva-voice-")


def env_binary(name, default=None):
    value = os.environ.get(name, default)
    if not value:
        raise RuntimeError(f"set {name}")
    return value
