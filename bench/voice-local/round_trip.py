#!/usr/bin/python3
"""Round trip of one spoken turn through zorva-voice-local.

Sends a 2-second spoken turn (flite speech with faint noise, AAC in MP4 as the
app records it) ten times after one warm-up, and prints the median round trip
with its split as the service reports it (Server-Timing: decode, recognize,
synthesize), plus the service's resident memory idle and after the runs.

    /usr/bin/python3 bench/voice-local/round_trip.py [--build build/default] [--runs 10]
"""
import argparse
import json
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "voice-local", "tests"))
import voice_harness as vh  # noqa: E402

PHRASE = "what time is it"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "default"))
    parser.add_argument("--runs", type=int, default=10)
    args = parser.parse_args()
    service_binary = os.path.join(args.build, "voice-local", "zorva-voice-local")
    say_binary = os.path.join(args.build, "voice-local", "zorva-voice-say")

    with vh.scratch_dir() as scratch:
        wav = vh.speak(say_binary, PHRASE, os.path.join(scratch, "turn.wav"), seconds=2.0,
                       noise_amplitude=60)
        recording = vh.encode_aac_mp4(wav, os.path.join(scratch, "turn.m4a"))
        payload = json.dumps(vh.audio_request(recording, "audio/mp4")).encode()

        with vh.VoiceService(service_binary) as service:
            idle_kib = service.resident_kib()
            status, _, body = service.converse(payload)  # warm-up: first-touch of the model
            if status != 200:
                sys.exit(f"warm-up failed: {status} {body[:200]!r}")
            round_trips, splits, transcripts = [], {}, set()
            for _ in range(args.runs):
                start = time.perf_counter()
                status, headers, body = service.converse(payload)
                round_trips.append((time.perf_counter() - start) * 1000)
                if status != 200:
                    sys.exit(f"turn failed: {status} {body[:200]!r}")
                transcripts.add(json.loads(body)["transcript"])
                for name, ms in vh.server_timing(headers).items():
                    splits.setdefault(name, []).append(ms)
            busy_kib = service.resident_kib()

    print(f"spoken turn: 2.0 s AAC/MP4 ({len(payload) // 1024} KiB request), {args.runs} runs, "
          f"transcript(s): {sorted(transcripts)}")
    print(f"median round trip: {statistics.median(round_trips):.0f} ms "
          f"(min {min(round_trips):.0f}, max {max(round_trips):.0f})")
    for name in ("decode", "recognize", "synthesize", "total"):
        if name in splits:
            print(f"  {name:<10} median {statistics.median(splits[name]):6.1f} ms")
    print(f"resident memory: {idle_kib / 1024:.0f} MiB idle, {busy_kib / 1024:.0f} MiB after the runs")


if __name__ == "__main__":
    main()
