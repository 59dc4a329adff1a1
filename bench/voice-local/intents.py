#!/usr/bin/python3
"""Intent accuracy, free-speech word error rate and real-time factor of zorva-voice-local.

Makes an evaluation set (cached in --cache): each intent said several ways, by
flite's voices and espeak-ng voices and variants, at about 120, 155 and 190
words a minute, clean and with white noise at 20 dB SNR, encoded as AAC in MP4
(as WebKitGTK records) and as Opus in WebM; plus a few longer free sentences.
Each recording goes through zorva-voice-recognize twice: as the service now
recognises it, and with the general model alone at pocketsphinx's own settings
(as the service did before it listened for its commands). Each is scored: an intent recording counts as right when the
transcript carries its intent; a free sentence is scored by word error rate,
and must not be taken for a command.

    /usr/bin/python3 bench/voice-local/intents.py [--build build/default] [--cache DIR]
"""
import argparse
import concurrent.futures
import json
import math
import os
import random
import struct
import subprocess
import sys
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

# (intent, ways of saying it): the answer's intent as the service detects it from words.
INTENTS = [
    ("greeting", ["hello", "good morning", "hi there"]),
    ("time", ["what time is it", "tell me the time"]),
    ("help", ["help", "what can you do"]),
    ("repeat", ["repeat that", "say that again"]),
    ("stop", ["stop", "be quiet"]),
]
FREE_SENTENCES = [
    "open the file and show me the first line",
    "the weather is nice today",
    "please create a new branch for this feature",
    "i would like to write a short letter to my friend",
    "run the tests again after lunch",
]
# (name, command maker taking text, words a minute, output path)
FLITE_VOICES = ["slt", "kal", "awb", "rms"]
ESPEAK_VOICES = ["en-us", "en", "en-us+f3", "en+m3", "en-gb-scotland", "en-us+klatt"]
SPEEDS = [120, 155, 190]
# The recogniser's settings and threshold were chosen on these voices' recordings only; the
# others are held out, and the report gives both halves.
TUNING_VOICES = {"flite:slt", "flite:awb", "espeak:en-us", "espeak:en-us+f3",
                 "espeak:en-gb-scotland"}
FLITE_NATURAL_WPM = 165


def voices():
    for v in FLITE_VOICES:
        yield "flite:" + v, "flite"
    for v in ESPEAK_VOICES:
        yield "espeak:" + v, "espeak"


def synthesize(voice, text_and_wpm, out):
    text, wpm = text_and_wpm
    family, name = voice.split(":", 1)
    if family == "flite":
        stretch = FLITE_NATURAL_WPM / wpm
        subprocess.run(["flite", "-voice", name, "--setf", f"duration_stretch={stretch:.2f}",
                        "-t", text, "-o", out], check=True)
    else:
        subprocess.run(["espeak-ng", "-v", name, "-s", str(wpm), "-w", out, text], check=True,
                       stderr=subprocess.DEVNULL)


def add_noise(path, snr_db, seed):
    """White noise at `snr_db` below the speech's power, with half a second of room around it."""
    with wave.open(path, "rb") as w:
        rate, width, channels = w.getframerate(), w.getsampwidth(), w.getnchannels()
        frames = w.readframes(w.getnframes())
    assert width == 2 and channels == 1
    samples = list(struct.unpack(f"<{len(frames) // 2}h", frames))
    pad = [0] * (rate // 2)
    samples = pad + samples + pad
    voiced = [s for s in samples if abs(s) > 300] or [1]
    power = sum(s * s for s in voiced) / len(voiced)
    sigma = math.sqrt(power / (10 ** (snr_db / 10)))
    rng = random.Random(seed)
    noisy = [max(-32768, min(32767, int(s + rng.gauss(0, sigma)))) for s in samples]
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(struct.pack(f"<{len(noisy)}h", *noisy))


def encode(wav, out):
    codec = ["-c:a", "aac", "-b:a", "64k", "-ar", "48000"] if out.endswith(".m4a") else \
        ["-c:a", "libopus", "-b:a", "32k", "-ar", "48000", "-f", "webm"]
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", wav, *codec, out],
                   check=True)


def make_recording(job):
    voice, text, noisy, seed, wav, out = job
    synthesize(voice, text, wav)
    if noisy:
        add_noise(wav, 20, seed)
    encode(wav, out)
    os.remove(wav)


def make_set(cache, jobs):
    """[(path, kind, expected, voice, noisy)] where kind is 'intent' (expected intent) or 'free'
    (expected words)."""
    os.makedirs(cache, exist_ok=True)
    items, todo, n = [], [], 0
    plan = []
    # Each phrase by each voice at two of the three speeds, in turn, so that every speed meets
    # every voice and phrase across the set while the set stays small enough to run in minutes.
    turn = 0
    for voice, _ in voices():
        for intent, ways in INTENTS:
            for way in ways:
                for wpm in (SPEEDS[turn % 3], SPEEDS[(turn + 1) % 3]):
                    plan.append((voice, way, wpm, "intent", intent))
                turn += 1
        for sentence in FREE_SENTENCES:
            plan.append((voice, sentence, 155, "free", sentence))
    for voice, text, wpm, kind, expected in plan:
        for noisy in (False, True):
            # Containers alternate per phrase, clean and noisy crossed, so that neither
            # container holds only the clean or only the noisy recordings.
            ext = ".m4a" if (n + n // 2) % 2 == 0 else ".webm"
            n += 1
            stem = f"{voice.replace(':', '_').replace('+', '_')}-{text.replace(' ', '_')}-{wpm}" \
                   f"-{'noisy' if noisy else 'clean'}"
            out = os.path.join(cache, stem + ext)
            if not os.path.exists(out):
                todo.append((voice, (text, wpm), noisy, n, os.path.join(cache, stem + ".wav"), out))
            items.append((out, kind, expected, voice, noisy))
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        list(pool.map(make_recording, todo))
    return items


def detect_intent(words):
    """The service's own keyword rules (replies.cpp), mirrored for scoring."""
    w = words.split()
    pairs = set(zip(w, w[1:]))
    if "time" in w or "o'clock" in w:
        return "time"
    if "repeat" in w or ("that", "again") in pairs:
        return "repeat"
    if "stop" in w or "cancel" in w or ("be", "quiet") in pairs:
        return "stop"
    if "help" in w or ("can", "you") in pairs:
        return "help"
    if set(w) & {"hello", "hi", "hey", "greetings", "morning", "afternoon", "evening"}:
        return "greeting"
    return None


def word_errors(reference, hypothesis):
    r, h = reference.split(), hypothesis.split()
    d = list(range(len(h) + 1))
    for i in range(1, len(r) + 1):
        prev, d[0] = d[0], i
        for j in range(1, len(h) + 1):
            prev, d[j] = d[j], min(d[j] + 1, d[j - 1] + 1, prev + (r[i - 1] != h[j - 1]))
    return d[len(h)], len(r)


def recognize(tool, options, paths, jobs):
    """{path: result line} from zorva-voice-recognize, `jobs` processes at once."""
    chunks = [paths[i::jobs] for i in range(jobs)]
    procs = [subprocess.Popen([tool, *options, *chunk], stdout=subprocess.PIPE, text=True)
             for chunk in chunks if chunk]
    results = {}
    for proc in procs:
        out, _ = proc.communicate()
        if proc.returncode:
            sys.exit(f"{tool} failed with status {proc.returncode}")
        results.update({r["file"]: r for r in map(json.loads, out.splitlines())})
    return results


def score(items, results, show_misses=False):
    """Scores the transcripts: intent accuracy by group, WER, false commands."""
    by_group, right, total = {}, 0, 0
    errors = words = false_commands = free_total = 0
    for path, kind, expected, voice, noisy in items:
        r = results[path]
        said = r["transcript"]
        if kind == "intent":
            ok = detect_intent(said) == expected
            right += ok
            total += 1
            half = "tuning voices" if voice in TUNING_VOICES else "held-out voices"
            for key in [(voice.split(":")[0],), ("noisy" if noisy else "clean",),
                        (os.path.splitext(path)[1],), (half,), (voice,)]:
                g = by_group.setdefault(key, [0, 0])
                g[0] += ok
                g[1] += 1
            if not ok and show_misses:
                print(f"  miss {os.path.basename(path)}: {json.dumps(r)}")
        else:
            e, n = word_errors(expected, said)
            errors += e
            words += n
            free_total += 1
            took = detect_intent(said)
            false_commands += took is not None
            if show_misses and took:
                print(f"  free taken for {took}: {os.path.basename(path)}: {json.dumps(r)}")
    return right, total, by_group, errors, words, false_commands, free_total


def report(title, scored):
    right, total, by_group, errors, words, false_commands, free_total = scored
    print(f"{title}")
    print(f"  intent accuracy: {right}/{total} = {100 * right / total:.1f} % (goal >= 95 %)")
    for key, (g_ok, g_n) in sorted(by_group.items(), key=lambda kv: (len(kv[0][0]), kv[0])):
        print(f"    {key[0]:<24} {100 * g_ok / g_n:5.1f} % of {g_n}")
    print(f"  free speech: word error rate {100 * errors / words:.1f} % over {free_total} "
          f"recordings ({words} words); taken for a command: {false_commands}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "default"))
    parser.add_argument("--cache", default=os.path.join(ROOT, "build", "voice-intent-set"))
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--show-misses", action="store_true")
    parser.add_argument("--dump", help="write every result line to this file (for tuning)")
    args = parser.parse_args()
    items = make_set(args.cache, args.jobs)
    tool = os.path.join(args.build, "voice-local", "zorva-voice-recognize")
    paths = [p for p, *_ in items]
    # "Before": the general model alone with pocketsphinx's own settings, as the service
    # understood before it listened for its commands. "Now": exactly the service's passes.
    runs = {"before": recognize(tool, ["--free-pass", "--decoder-defaults"], paths, args.jobs),
            "now": recognize(tool, ["--service-passes"], paths, args.jobs)}
    for results in runs.values():
        for path in paths:
            if "error" in results[path]:
                sys.exit(f"{path}: {results[path]['error']}")
    if args.dump:
        with open(args.dump, "w") as out:
            for path, kind, expected, voice, noisy in items:
                out.write(json.dumps({**runs["now"][path], "kind": kind, "expected": expected,
                                      "voice": voice, "noisy": noisy}) + "\n")

    report("before (general language model alone, decoder defaults):",
           score(items, runs["before"]))
    report("now (command grammar first, general model as the fallback):",
           score(items, runs["now"], args.show_misses))
    # Real-time factor as processor time of the recogniser over audio time: the machine is
    # shared, so wall time would measure the other processes too.
    print("real-time factor (CPU time / audio time; goal <= 0.3):")
    for title, kinds in [("commands", {"intent"}), ("free speech", {"free"}),
                         ("all", {"intent", "free"})]:
        chosen = [p for p, kind, *_ in items if kind in kinds]
        audio_s = sum(runs["now"][p]["seconds"] for p in chosen)
        before, now = (sum(runs[run][p]["recognize_cpu_s"] for p in chosen) / audio_s
                       for run in ("before", "now"))
        print(f"  {title:<12} before {before:.3f}  now {now:.3f}  ({audio_s:.0f} s of audio)")


if __name__ == "__main__":
    main()
