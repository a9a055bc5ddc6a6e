#!/usr/bin/env python3
"""Runs the headless runner with input scripts that hold F9 (screenshot) and 7 (sound recording
on or off) over several frames, and counts the files the program made: a key held over a range
of frames acts once, as a held key does in the window, and acts again only after a frame
without it. The screenshots are read back as BMP files and the recordings with Python's wave
module, whose length tells when each recording started and stopped."""
import os
import shutil
import subprocess
import sys
import tempfile
import wave

runner, sets = sys.argv[1], sys.argv[2]
FRAMES = 160
SAMPLES_PER_FRAME = 22050 / 60

# (what the row shows, input script, screenshots made, length in frames of each recording)
ROWS = [
    ("F9 held over five frames, 7 over eleven: one press each, the recording runs from frame 120 to the end",
     "100-104 0x78\n120-130 0x37\n", 1, [41]),
    ("the same keys held over two separate ranges: two presses each, the recording stops at frame 140",
     "100-104 0x78\n110-114 0x78\n120-125 0x37\n140-150 0x37\n", 2, [20]),
    ("a frame between two presses makes two, ranges that meet make one hold",
     "100 0x78\n102 0x78\n110-111 0x78\n112-113 0x78\n120-121 0x37\n122-130 0x37\n", 3, [41]),
]

work = tempfile.mkdtemp(prefix="kv_runner_held_")
try:
    for number, (what, text, shots, recordings) in enumerate(ROWS):
        script = os.path.join(work, "input%d.txt" % number)
        with open(script, "w") as f:
            f.write(text)
        run_dir = os.path.join(work, "run%d" % number)
        subprocess.run([runner, "--roms", sets, "--work", run_dir, "--frames", str(FRAMES), "--input", script,
                        "--hashes", os.devnull], check=True, stdout=subprocess.DEVNULL)

        def made(folder, suffix):
            path = os.path.join(run_dir, folder)
            names = sorted(n for n in os.listdir(path) if n.endswith(suffix)) if os.path.isdir(path) else []
            return [os.path.join(path, n) for n in names]

        photos = made("FOTOS", ".bmp")
        assert len(photos) == shots, (what, [os.path.basename(p) for p in photos])
        for photo in photos:
            with open(photo, "rb") as f:
                assert f.read(2) == b"BM", (what, photo)
        sounds = made("SONIDOS", ".wav")
        assert len(sounds) == len(recordings), (what, [os.path.basename(s) for s in sounds])
        for sound, frames in zip(sounds, recordings):
            with wave.open(sound) as w:
                assert w.getframerate() == 22050 and w.getsampwidth() == 2, (what, sound)
                length = w.getnframes() / SAMPLES_PER_FRAME
            assert abs(length - frames) <= 2, (what, sound, "%.1f frames of sound" % length)
    print("held keys act once per press")
finally:
    shutil.rmtree(work, ignore_errors=True)
