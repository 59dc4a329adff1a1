"""Drives the real zorva-voice-local over loopback HTTP.

Run by ctest (label `voice`), one class per ctest entry; the binaries come from
ZORVA_VOICE_LOCAL and ZORVA_VOICE_SAY.
"""
import base64
import json
import os
import signal
import socket
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import voice_harness as vh  # noqa: E402

SERVICE = vh.env_binary("ZORVA_VOICE_LOCAL")
SAY = vh.env_binary("ZORVA_VOICE_SAY")
APP_ORIGIN = "zorva://localhost"
READ_TIMEOUT_S = 2


def assert_wav_reply(test, answer):
    test.assertEqual(answer["mime_type"], "audio/wav")
    wav = base64.b64decode(answer["reply_audio_base64"], validate=True)
    test.assertEqual(wav[:4], b"RIFF")
    test.assertEqual(wav[8:12], b"WAVE")
    # 16-bit samples after a 44-byte header: about a second or more of speech.
    test.assertGreater(len(wav), 44 + 16000)


class GreetingAndTextTurns(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.service = vh.VoiceService(SERVICE)

    @classmethod
    def tearDownClass(cls):
        cls.service.stop()

    def test_greeting_is_spoken_and_has_no_transcript(self):
        status, headers, body = self.service.converse({"text": ""})
        self.assertEqual(status, 200, body)
        self.assertEqual(headers["content-type"], ["application/json"])
        answer = json.loads(body)
        self.assertNotIn("transcript", answer)
        self.assertIn("Zorva", answer["reply_text"])
        assert_wav_reply(self, answer)
        self.assertIn("synthesize", vh.server_timing(headers))

    def test_text_turns(self):
        # (typed text, words the reply must hold)
        cases = [
            ("what time is it", ["You wrote: what time is it.", "It is "]),
            ("hello there", ["You wrote: hello there.", "Hello!"]),
            ("help", ["You wrote: help.", "tell you the time"]),
            ("<b>bold</b> & co", ["You wrote: <b>bold</b> & co."]),
            ("ünïcödé text", ["You wrote: ünïcödé text."]),
        ]
        for text, expected in cases:
            with self.subTest(text=text):
                status, _, body = self.service.converse({"session_id": "s-1", "text": text})
                self.assertEqual(status, 200, body)
                answer = json.loads(body)
                self.assertNotIn("transcript", answer)
                for words in expected:
                    self.assertIn(words, answer["reply_text"])
                assert_wav_reply(self, answer)

    def test_long_text_is_echoed_shortened(self):
        text = "word " * 5000
        status, _, body = self.service.converse({"session_id": "s-1", "text": text})
        self.assertEqual(status, 200, body)
        reply = json.loads(body)["reply_text"]
        self.assertTrue(reply.startswith("You wrote: word word"))
        self.assertLess(len(reply), 400)
        self.assertIn("\u2026", reply)


class SpokenTurns(unittest.TestCase):
    """A phrase spoken by flite, encoded the ways a page records it, must be understood."""

    @classmethod
    def setUpClass(cls):
        cls.scratch = vh.scratch_dir()
        d = cls.scratch.name
        speech = vh.speak(SAY, "what time is it", os.path.join(d, "speech.wav"), seconds=2.0)
        fragmented = vh.encode_fragmented_mp4(speech, os.path.join(d, "fragmented.mp4"))
        cls.recordings = [
            ("aac-mp4", vh.encode_aac_mp4(speech, os.path.join(d, "plain.m4a")), "audio/mp4"),
            ("aac-fragmented-mp4", fragmented, "audio/mp4"),
            ("aac-mp4-repeated-boxes",
             vh.repeat_boxes_like_webkit(fragmented, os.path.join(d, "repeated.mp4")), "audio/mp4"),
            ("opus-webm", vh.encode_opus_webm(speech, os.path.join(d, "speech.webm")),
             "audio/webm;codecs=opus"),
            ("wav", speech, "audio/wav"),
        ]
        silence = os.path.join(d, "silence.wav")
        vh.write_wav(silence, [0] * 16000)
        cls.silence = vh.encode_aac_mp4(silence, os.path.join(d, "silence.m4a"))
        cls.service = vh.VoiceService(SERVICE)

    @classmethod
    def tearDownClass(cls):
        cls.service.stop()
        cls.scratch.cleanup()

    def test_spoken_phrase_is_transcribed_and_answered(self):
        for name, path, mime_type in self.recordings:
            with self.subTest(recording=name):
                status, headers, body = self.service.converse(vh.audio_request(path, mime_type))
                self.assertEqual(status, 200, body)
                answer = json.loads(body)
                self.assertIn("time", answer["transcript"].split())
                self.assertTrue(answer["reply_text"].startswith("I heard: "), answer["reply_text"])
                self.assertIn("It is ", answer["reply_text"])
                assert_wav_reply(self, answer)
                timing = vh.server_timing(headers)
                self.assertEqual(set(timing), {"decode", "recognize", "synthesize", "total"})

    def test_silence_is_answered_honestly(self):
        status, _, body = self.service.converse(vh.audio_request(self.silence, "audio/mp4"))
        self.assertEqual(status, 200, body)
        answer = json.loads(body)
        self.assertEqual(answer["transcript"], "")
        self.assertTrue(answer["reply_text"].startswith("Sorry, I did not understand"))
        assert_wav_reply(self, answer)


def slow_body_request(port, path):
    """Sends headers and part of a body, then stalls; returns the raw answer."""
    with socket.create_connection(("127.0.0.1", port), timeout=READ_TIMEOUT_S * 10) as s:
        s.sendall(f"POST {path} HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                  f"Content-Length: 100\r\n\r\n{{\"te".encode())
        data = b""
        while b"\r\n\r\n" not in data or len(data.split(b"\r\n\r\n", 1)[1]) < 10:
            chunk = s.recv(4096)
            if not chunk:
                break
            data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    status = int(head.split()[1]) if head else 0
    return status, head.decode(errors="replace"), body


class OtherVoices(unittest.TestCase):
    """The commands are understood in voices other than the service's own; other sound is not
    taken for one. One recording per voice family; the full set is bench/voice-local/intents.py."""

    # (voice, words a minute, noise SNR in dB or None, encoding, phrase, words the reply holds)
    CASES = [
        ("flite:kal", 120, None, "mp4", "what time is it", "It is "),
        ("flite:awb", 190, 20, "webm", "repeat that", "I said: "),
        ("espeak:en-us", 175, None, "webm", "what time is it", "It is "),
        ("espeak:en+m3", 140, 20, "mp4", "what can you do", "tell you the time"),
        ("espeak:en-us", 120, 20, "webm", "hello", "Hello! Nice to hear you."),
        # In noise the P's release is lost: heard as "hello" until "help" matched without it.
        ("flite:kal", 150, 20, "webm", "help", "tell you the time"),
    ]

    FREE_SENTENCE = "open the file and show me the first line"

    @classmethod
    def setUpClass(cls):
        cls.scratch = vh.scratch_dir()
        d = cls.scratch.name
        cls.recordings = []
        for i, (voice, wpm, snr, encoding, phrase, reply) in enumerate(cls.CASES):
            wav = vh.speak_as(voice, phrase, os.path.join(d, f"{i}.wav"), wpm, snr, seed=i)
            if encoding == "mp4":
                path, mime = vh.encode_aac_mp4(wav, os.path.join(d, f"{i}.m4a")), "audio/mp4"
            else:
                path, mime = vh.encode_opus_webm(wav, os.path.join(d, f"{i}.webm")), "audio/webm"
            cls.recordings.append((f"{voice} {wpm} wpm {snr or 'clean'} {encoding}", path, mime,
                                   phrase, reply))
        free = vh.speak_as("flite:slt", cls.FREE_SENTENCE, os.path.join(d, "free.wav"))
        cls.free = vh.encode_opus_webm(free, os.path.join(d, "free.webm"))
        noise = os.path.join(d, "noise.wav")
        rng = vh.random.Random(3)
        vh.write_wav(noise, [int(rng.gauss(0, 2000)) for _ in range(16000 * 2)])
        cls.noise = vh.encode_aac_mp4(noise, os.path.join(d, "noise.m4a"))
        cls.service = vh.VoiceService(SERVICE)

    @classmethod
    def tearDownClass(cls):
        cls.service.stop()
        cls.scratch.cleanup()

    def test_commands_in_other_voices_are_understood(self):
        # A first answer in the session, so that "repeat that" has something to repeat.
        self.service.converse({"session_id": "voices", "text": "hello"})
        for name, path, mime, phrase, reply in self.recordings:
            with self.subTest(recording=name, phrase=phrase):
                status, _, body = self.service.converse(
                    vh.audio_request(path, mime, session_id="voices"))
                self.assertEqual(status, 200, body)
                answer = json.loads(body)
                self.assertEqual(answer["transcript"], phrase)
                self.assertTrue(answer["reply_text"].startswith(f"I heard: {phrase}."),
                                answer["reply_text"])
                self.assertIn(reply, answer["reply_text"])

    def test_other_speech_is_not_taken_for_a_command(self):
        status, _, body = self.service.converse(vh.audio_request(self.free, "audio/webm"))
        self.assertEqual(status, 200, body)
        answer = json.loads(body)
        self.assertIn("file", answer["transcript"].split())
        # Only the echo: no command's answer follows it.
        self.assertEqual(answer["reply_text"], f"I heard: {answer['transcript']}.")

    def test_noise_alone_is_not_taken_for_words(self):
        status, _, body = self.service.converse(vh.audio_request(self.noise, "audio/mp4"))
        self.assertEqual(status, 200, body)
        answer = json.loads(body)
        self.assertEqual(answer["transcript"], "")
        self.assertTrue(answer["reply_text"].startswith("Sorry, I did not understand"))


class BadInput(unittest.TestCase):
    """Each bad request gets a 4xx with a plain-text reason; the service keeps serving at its memory level."""

    @classmethod
    def setUpClass(cls):
        cls.scratch = vh.scratch_dir()
        d = cls.scratch.name
        speech = vh.speak(SAY, "hello", os.path.join(d, "hello.wav"))
        with open(vh.encode_aac_mp4(speech, os.path.join(d, "hello.m4a")), "rb") as f:
            cls.mp4 = f.read()
        long_wav = os.path.join(d, "long.wav")
        vh.write_wav(long_wav, [0] * (16000 * 61))
        with open(vh.encode_aac_mp4(long_wav, os.path.join(d, "long.m4a")), "rb") as f:
            cls.long_mp4 = f.read()
        cls.service = vh.VoiceService(SERVICE, "--read-timeout-s", str(READ_TIMEOUT_S))

    @classmethod
    def tearDownClass(cls):
        cls.service.stop()
        cls.scratch.cleanup()

    def audio(self, data, **fields):
        payload = {"session_id": "s-1", "audio_base64": base64.b64encode(data).decode(),
                   "mime_type": "audio/mp4"}
        payload.update(fields)
        return json.dumps(payload).encode()

    def cases(self):
        json_type = {"Content-Type": "application/json"}
        fifty_mib = b'{"session_id":"s","audio_base64":"' + b"A" * (50 << 20) + b'","mime_type":"audio/mp4"}'
        # (name, method, path, body, headers, status, words of the reason)
        return [
            ("malformed JSON", "POST", None, b'{"text":', json_type, 400, "malformed JSON"),
            ("not an object", "POST", None, b'["text"]', json_type, 400, "JSON object"),
            ("no body", "POST", None, None, json_type, 400, "empty"),
            ("missing text and audio", "POST", None, b'{"session_id":"s"}', json_type, 400,
             "missing field"),
            ("text missing session", "POST", None, b'{"text":"hi"}', json_type, 400, "session_id"),
            ("text not a string", "POST", None, b'{"session_id":"s","text":5}', json_type, 400,
             "text must be a JSON string"),
            ("audio missing mime type", "POST", None,
             b'{"session_id":"s","audio_base64":"AAAA"}', json_type, 400, "mime_type"),
            ("audio missing session", "POST", None,
             b'{"audio_base64":"AAAA","mime_type":"audio/mp4"}', json_type, 400, "session_id"),
            ("base64 that does not decode", "POST", None,
             self.audio(b"")[:-1].replace(b'"audio_base64": ""', b'"audio_base64": "@@@="') + b"}",
             json_type, 400, "base64"),
            ("unpadded base64", "POST", None,
             self.audio(b"")[:-1].replace(b'"audio_base64": ""', b'"audio_base64": "QUJDRA"') + b"}",
             json_type, 400, "base64"),
            ("empty recording", "POST", None, self.audio(b""), json_type, 400, "empty"),
            ("audio that does not decode", "POST", None, self.audio(os.urandom(4096)), json_type, 422,
             "could not be decoded"),
            ("truncated MP4", "POST", None, self.audio(self.mp4[:200]), json_type, 422,
             "could not be decoded"),
            ("recording over 60 s", "POST", None, self.audio(self.long_mp4), json_type, 413,
             "longer than 60 seconds"),
            ("50 MiB body", "POST", None, fifty_mib, json_type, 413, "larger than 25 MiB"),
            ("wrong content type", "POST", None, b'{"text":""}', {"Content-Type": "text/plain"}, 415,
             "application/json"),
            ("foreign origin", "POST", None, b'{"text":""}',
             {**json_type, "Origin": "https://example.org"}, 403, "not allowed"),
            ("foreign host", "POST", None, b'{"text":""}', {**json_type, "Host": "example.org"}, 403,
             "127.0.0.1"),
            ("GET", "GET", None, None, {}, 405, "only POST"),
            ("unknown path", "POST", "/api/voice/other", b'{"text":""}', json_type, 404,
             "/api/voice/converse"),
        ]

    def assert_plain_reason(self, status, headers, body, expected_status, words):
        self.assertEqual(status, expected_status, body[:200])
        self.assertTrue(headers["content-type"][0].startswith("text/plain"), headers)
        self.assertIn(words, body.decode())

    def test_bad_requests_are_refused_and_memory_returns(self):
        self.service.converse({"text": ""})
        baseline_kib = self.service.resident_kib()
        for _ in range(2):  # twice: a leak or a stuck buffer would show up as growth
            for name, method, path, body, headers, expected, words in self.cases():
                with self.subTest(case=name):
                    status, got_headers, got = self.service.request(method, path, body, headers)
                    self.assert_plain_reason(status, got_headers, got, expected, words)
        with self.subTest(case="slow client"):
            status, head, body = slow_body_request(self.service.port, self.service.converse_path)
            self.assertEqual(status, 408, head)
            self.assertIn(b"not received completely", body)

        status, _, body = self.service.converse({"text": ""})
        self.assertEqual(status, 200, body)
        grown_mib = (self.service.resident_kib() - baseline_kib) / 1024
        self.assertLess(grown_mib, 32, f"resident memory grew by {grown_mib:.1f} MiB")

    def test_chunked_body_over_the_limit(self):
        with socket.create_connection(("127.0.0.1", self.service.port), timeout=30) as s:
            s.sendall(f"POST {self.service.converse_path} HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                      "Content-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n".encode())
            piece = b"%x\r\n" % (1 << 20) + b"A" * (1 << 20) + b"\r\n"
            for _ in range(30):
                s.sendall(piece)
            s.sendall(b"0\r\n\r\n")
            answer = b""
            while b"MiB" not in answer:
                chunk = s.recv(4096)
                if not chunk:
                    break
                answer += chunk
        self.assertTrue(answer.startswith(b"HTTP/1.1 413"), answer[:100])
        self.assertIn(b"larger than 25 MiB", answer)


def peak_resident_kib(service):
    with open(f"/proc/{service.process.pid}/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise RuntimeError("no VmHWM")


def open_descriptors(service):
    return len(os.listdir(f"/proc/{service.process.pid}/fd"))


def raw_exchange(port, data, timeout):
    """Sends `data` without closing, then reads one answer head and its plain-text body."""
    with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
        s.sendall(data)
        answer = b""
        while True:
            head, sep, body = answer.partition(b"\r\n\r\n")
            if sep:
                length = [int(line.split(b":")[1]) for line in head.split(b"\r\n")
                          if line.lower().startswith(b"content-length:")]
                if length and len(body) >= length[0]:
                    break
            chunk = s.recv(4096)
            if not chunk:
                break
            answer += chunk
    head, _, body = answer.partition(b"\r\n\r\n")
    status = int(head.split()[1]) if head.startswith(b"HTTP/1.1 ") else 0
    return status, head.decode(errors="replace"), body


class ResourceBounds(unittest.TestCase):
    """Small requests that used to cost gigabytes or minutes are refused at once, at little cost."""

    @classmethod
    def setUpClass(cls):
        cls.scratch = vh.scratch_dir()
        d = cls.scratch.name
        noise = os.path.join(d, "noise.raw")
        with open(noise, "wb") as f:
            f.write(os.urandom(4000))
        # (name, rate): a few kilobytes each; at 1 Hz they would be hours long.
        cls.slow_rates = []
        for name, rate, args in (("flac", 1, ["-c:a", "flac"]), ("wav", 1, ["-c:a", "pcm_s16le"]),
                                 ("flac", 4000, ["-c:a", "flac"])):
            out = os.path.join(d, f"{rate}hz.{name}")
            subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "s16le",
                            "-ar", str(rate), "-ac", "1", "-i", noise, *args, out], check=True)
            with open(out, "rb") as f:
                cls.slow_rates.append((f"{name} at {rate} Hz", f.read()))
        # A long read timeout: an answer that waited for more bytes would come too late.
        cls.service = vh.VoiceService(SERVICE, "--read-timeout-s", "60")

    @classmethod
    def tearDownClass(cls):
        cls.service.stop()
        cls.scratch.cleanup()

    def test_bombs_are_refused_without_growing_memory(self):
        self.assertEqual(self.service.converse({"text": ""})[0], 200)
        peak_before = peak_resident_kib(self.service)
        for name, data in self.slow_rates:
            with self.subTest(recording=name):
                payload = {"session_id": "s", "audio_base64": base64.b64encode(data).decode(),
                           "mime_type": "audio/flac"}
                status, _, body = self.service.converse(payload)
                self.assertEqual(status, 422, body)
                self.assertIn(b"sample rate", body)
        with self.subTest(body="10 MiB of ["):
            started = time.monotonic()
            status, _, body = self.service.converse(b"[" * (10 << 20))
            elapsed = time.monotonic() - started
            self.assertEqual(status, 400, body)
            self.assertIn(b"nests deeper than 32 levels", body)
            print(f"\n10 MiB of '[' refused in {elapsed * 1000:.0f} ms", file=sys.stderr)
        grown_mib = (peak_resident_kib(self.service) - peak_before) / 1024
        print(f"peak resident memory grew by {grown_mib:.1f} MiB", file=sys.stderr)
        # The JSON body itself is 10 MiB and is held while it is read and checked.
        self.assertLess(grown_mib, 48, f"peak resident memory grew by {grown_mib:.1f} MiB")
        self.assertEqual(self.service.converse({"text": ""})[0], 200)

    def test_malformed_framing_is_answered_at_once(self):
        path = self.service.converse_path
        head = f"POST {path} HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
        big_head = head + "".join(f"X-Filler-{i}: {'y' * 200}\r\n" for i in range(80))
        # (name, bytes sent, status, words of the reason); none completes its body.
        cases = [
            ("negative length", head + "Content-Length: -1\r\n\r\n{", 400, "Content-Length"),
            ("length not a number", head + "Content-Length: 12abc\r\n\r\n{", 400, "Content-Length"),
            ("conflicting lengths", head + "Content-Length: 5\r\nContent-Length: 6\r\n\r\n{", 400,
             "conflicting"),
            ("length and chunked", head + "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n",
             400, "both"),
            ("chunk size of 21 hex digits", head + "Transfer-Encoding: chunked\r\n\r\n"
             + "f" * 21 + "\r\n{", 400, "chunk size"),
            ("chunk size not hex", head + "Transfer-Encoding: chunked\r\n\r\nzz\r\n{", 400,
             "chunk size"),
            ("chunk of 2 GiB", head + "Transfer-Encoding: chunked\r\n\r\n80000000\r\n{", 413,
             "larger than 25 MiB"),
            ("length of 1 TB", head + "Content-Length: 1000000000000\r\n\r\n{", 413,
             "larger than 25 MiB"),
            ("unknown transfer coding", head + "Transfer-Encoding: gzip, chunked\r\n\r\n", 400,
             "transfer coding"),
            ("content coding", head + "Content-Encoding: br\r\nContent-Length: 20\r\n\r\n{", 415,
             "content coding"),
            ("no length", head + "\r\n", 411, "Content-Length"),
            ("HTTP/2.0", f"POST {path} HTTP/2.0\r\nHost: 127.0.0.1\r\n\r\n", 505, "HTTP/1.1"),
            ("folded header", head + " folded\r\nContent-Length: 2\r\n\r\n{", 400, "folded"),
            ("head over 16 KiB", big_head + "Content-Length: 2\r\n\r\n{", 431, "16384 bytes"),
        ]
        for name, data, expected, words in cases:
            with self.subTest(case=name):
                started = time.monotonic()
                status, got_head, body = raw_exchange(self.service.port, data.encode(), timeout=30)
                self.assertEqual(status, expected, got_head + body.decode(errors="replace"))
                self.assertIn(words, body.decode())
                self.assertIn("Connection: close", got_head)
                # The service waits up to 60 s for a missing byte; this came at once.
                self.assertLess(time.monotonic() - started, 30)
        self.assertEqual(self.service.converse({"text": ""})[0], 200)


class SlowClients(unittest.TestCase):
    """200 idle or slowly-sending connections from one process do not keep a user's turn out."""

    ATTACKERS = 200

    @classmethod
    def setUpClass(cls):
        cls.scratch = vh.scratch_dir()
        speech = vh.speak(SAY, "what time is it", os.path.join(cls.scratch.name, "turn.wav"),
                          seconds=2.0)
        cls.spoken = vh.audio_request(
            vh.encode_aac_mp4(speech, os.path.join(cls.scratch.name, "turn.m4a")), "audio/mp4")
        cls.service = vh.VoiceService(SERVICE)

    @classmethod
    def tearDownClass(cls):
        cls.service.stop()
        cls.scratch.cleanup()

    def timed_turn(self, payload):
        started = time.monotonic()
        status, _, body = self.service.converse(payload)
        return status, body, time.monotonic() - started

    def test_turns_are_answered_while_slow_clients_hold_connections(self):
        self.timed_turn(self.spoken)  # warm-up: the first turn touches the whole model
        _, _, quiet_s = self.timed_turn(self.spoken)
        stop = threading.Event()
        attackers = []
        path = self.service.converse_path

        def drip():
            # Half the connections send their head one byte every half second.
            head = f"POST {path} HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: {'z' * 400}\r\n".encode()
            at = 0
            while not stop.wait(0.5):
                for s in attackers[1::2]:
                    try:
                        s.send(head[at:at + 1])
                    except OSError:
                        pass
                at = (at + 1) % len(head)

        try:
            for _ in range(self.ATTACKERS):
                attackers.append(socket.create_connection(("127.0.0.1", self.service.port),
                                                          timeout=30))
            dripper = threading.Thread(target=drip)
            dripper.start()
            time.sleep(1.0)  # the attack holds: connections open, heads trickling in
            results = []
            for payload in ({"session_id": "s", "text": "hello"}, self.spoken):
                status, body, seconds = self.timed_turn(payload)
                results.append(seconds)
                self.assertEqual(status, 200, body)
                self.assertIn("reply_text", json.loads(body))
            held = open_descriptors(self.service)
            print(f"\nspoken turn: {quiet_s * 1000:.0f} ms quiet, {results[1] * 1000:.0f} ms with "
                  f"{self.ATTACKERS} slow connections (text turn {results[0] * 1000:.0f} ms); "
                  f"service holds {held} descriptors", file=sys.stderr)
            # At most 64 connections of one peer are kept, plus the service's own files.
            self.assertLess(held, 64 + 32)

            # Idle and trickling connections are cut by the deadlines (5 s), not kept.
            deadline = time.monotonic() + 60
            for s in attackers:
                s.settimeout(max(0.1, deadline - time.monotonic()))
                try:
                    while s.recv(4096):
                        pass
                except ConnectionResetError:
                    pass
        finally:
            stop.set()
            if attackers:
                dripper.join()
            for s in attackers:
                s.close()
        self.assertEqual(self.service.converse({"text": ""})[0], 200)


class Cors(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.service = vh.VoiceService(SERVICE, "--allow-origin", "http://localhost:5173")

    @classmethod
    def tearDownClass(cls):
        cls.service.stop()

    def preflight(self, origin):
        return self.service.request("OPTIONS", headers={
            "Origin": origin, "Access-Control-Request-Method": "POST",
            "Access-Control-Request-Headers": "content-type,authorization"})

    def test_preflight_from_allowed_origins_is_answered(self):
        for origin in (APP_ORIGIN, "http://localhost:5173"):
            with self.subTest(origin=origin):
                status, headers, _ = self.preflight(origin)
                self.assertEqual(status, 204)
                self.assertEqual(headers["access-control-allow-origin"], [origin])
                self.assertEqual(headers["access-control-allow-methods"], ["POST"])
                allowed = {h.strip().lower() for h in headers["access-control-allow-headers"][0].split(",")}
                self.assertEqual(allowed, {"content-type", "authorization"})
                self.assertGreater(int(headers["access-control-max-age"][0]), 0)
                self.assertNotIn("access-control-allow-credentials", headers)
                self.assertIn("Origin", headers["vary"])

    def test_preflight_from_other_origins_is_refused(self):
        for origin in ("https://example.org", "null", "zorva://localhost.evil", "*"):
            with self.subTest(origin=origin):
                status, headers, body = self.preflight(origin)
                self.assertEqual(status, 403)
                self.assertNotIn("access-control-allow-origin", headers)
                self.assertIn(b"not allowed", body)

    def test_answers_to_the_app_carry_its_origin(self):
        # (body, expected status): success and refusal both readable by the page.
        for body, expected in ((b'{"text":""}', 200), (b'{"text":', 400)):
            with self.subTest(status=expected):
                status, headers, _ = self.service.converse(body, headers={
                    "Origin": APP_ORIGIN, "Authorization": "Bearer any-key"})
                self.assertEqual(status, expected)
                self.assertEqual(headers["access-control-allow-origin"], [APP_ORIGIN])
                self.assertEqual(headers["access-control-expose-headers"], ["Server-Timing"])

    def test_null_origin_only_by_option(self):
        with vh.VoiceService(SERVICE, "--allow-origin", "null") as service:
            status, headers, _ = service.request("OPTIONS", headers={"Origin": "null"})
            self.assertEqual(status, 204)
            self.assertEqual(headers["access-control-allow-origin"], ["null"])


def listening_addresses(port):
    """Local addresses of TCP sockets listening on `port` (IPv4 and IPv6)."""
    found = []
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        with open(table) as f:
            next(f)
            for line in f:
                fields = line.split()
                address, port_hex = fields[1].split(":")
                if fields[3] == "0A" and int(port_hex, 16) == port:
                    found.append(address)
    return found


class Lifecycle(unittest.TestCase):
    def test_binds_loopback_only_and_stops_cleanly_on_signals(self):
        for sig in (signal.SIGTERM, signal.SIGINT):
            with self.subTest(signal=sig.name):
                service = vh.VoiceService(SERVICE, "--base", "/v2/")
                self.assertEqual(service.base, "/v2")
                self.assertEqual(listening_addresses(service.port), ["0100007F"])  # 127.0.0.1
                status, _, _ = service.converse({"text": ""})
                self.assertEqual(status, 200)
                self.assertEqual(service.stop(sig), 0)
                self.assertEqual(listening_addresses(service.port), [])

    def test_command_line_errors(self):
        with vh.VoiceService(SERVICE) as running:
            # (arguments, exit status, words on stderr)
            cases = [
                (["--port", str(running.port)], 1, "cannot bind"),
                (["--port", "70000"], 2, "--port"),
                (["--allow-origin", "*"], 2, "not accepted"),
                (["--base", "/a b"], 2, "--base"),
                (["--frobnicate", "1"], 2, "unknown option"),
                (["--model-dir", "/nonexistent"], 1, "model"),
            ]
            for args, code, words in cases:
                with self.subTest(args=args):
                    done = subprocess.run([SERVICE, *args], capture_output=True, text=True, timeout=60)
                    self.assertEqual(done.returncode, code, done.stderr)
                    self.assertEqual(done.stdout, "")
                    self.assertIn(words, done.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
