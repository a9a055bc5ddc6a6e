#!/usr/bin/env python3
"""Runs the headless runner on the test cartridge and reads its outputs back with standard
tools: the WAV with Python's wave module, the BMP with ImageMagick's identify, and the frame
hashes twice for determinism. Also its command line: --help describes each option on a line
of its own (every option this script uses among them) and ends successfully, the runner takes
every option it describes, and a wrong argument ends with status 2 and the same text."""
import os
import shutil
import subprocess
import sys
import tempfile
import wave

runner, sets = sys.argv[1], sys.argv[2]

helped = subprocess.run([runner, "--help"], capture_output=True, text=True)
assert helped.returncode == 0, helped.returncode
described = [l.split()[0] for l in helped.stdout.splitlines() if l.startswith("  --")]
assert "--roms" in described and "--help" in described, described
assert len(described) == len(set(described)), described
for option in described:
    alone = subprocess.run([runner, option], capture_output=True, text=True)
    assert "unknown argument" not in alone.stderr, (option, alone.stderr)
assert "START" in helped.stdout and "COIN" in helped.stdout, "the input script's key names"
for wrong in (["--frobnicate"], ["--depth", "12"], ["--bmp", "40"], ["--bmp", "x:a.bmp"], ["--frames", "1e3"],
              ["--roms"], []):
    refused = subprocess.run([runner] + wrong, capture_output=True, text=True)
    assert refused.returncode == 2, (wrong, refused.returncode)
    assert helped.stdout in refused.stderr, (wrong, refused.stderr)
work = tempfile.mkdtemp(prefix="kv_runner_check_")
try:
    script = os.path.join(work, "input.txt")
    with open(script, "w") as f:
        f.write("# hold right, then up\n5-20 RIGHT\n25-30 UP\n")
    outputs = []
    for n in (1, 2):
        hashes = os.path.join(work, "hashes%d.txt" % n)
        cmd = [runner, "--roms", sets, "--work", os.path.join(work, "run%d" % n), "--frames", "150",
               "--input", script, "--hashes", hashes, "--wav", os.path.join(work, "run%d.wav" % n),
               "--bmp", "40:" + os.path.join(work, "frame40_%d.bmp" % n)]
        assert all(a in described for a in cmd if a.startswith("--")), cmd
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)
        with open(hashes) as f:
            outputs.append(f.read())
    assert outputs[0] == outputs[1], "the same script gave different frame hashes"
    assert len(outputs[0].splitlines()) == 150

    with wave.open(os.path.join(work, "run1.wav")) as w:
        assert w.getframerate() == 22050, w.getframerate()
        assert w.getsampwidth() == 2 and w.getnchannels() == 1
        assert w.getnframes() >= 140 * 367, w.getnframes()
    with open(os.path.join(work, "run1.wav"), "rb") as a, open(os.path.join(work, "run2.wav"), "rb") as b:
        assert a.read() == b.read(), "the same script gave different samples"

    identify = shutil.which("identify")
    if identify:
        out = subprocess.run([identify, "-format", "%m %w %h", os.path.join(work, "frame40_1.bmp")],
                             check=True, capture_output=True, text=True).stdout.strip()
        assert out.split() in (["BMP", "304", "224"], ["BMP3", "304", "224"]), out
    print("runner outputs read back")
finally:
    shutil.rmtree(work, ignore_errors=True)
