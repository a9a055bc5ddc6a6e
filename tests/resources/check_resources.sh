#!/bin/sh
# Reads the generated resources back with tools that know nothing of this project.
set -eu
dir="$1"
file "$dir/background.bmp" | grep -q "PC bitmap, Windows 3.x format, 640 x 480 x 24"
file "$dir/pointer.bmp" | grep -q "PC bitmap, Windows 3.x format, 20 x 20 x 24"
file "$dir/busy.bmp" | grep -q "PC bitmap, Windows 3.x format, 20 x 30 x 24"
file "$dir/icon.ico" | grep -qi "icon resource"
python3 - "$dir/click.wav" <<'PY'
import sys, wave
w = wave.open(sys.argv[1])
assert w.getnchannels() == 1, w.getnchannels()
assert w.getsampwidth() == 2, w.getsampwidth()
assert w.getframerate() == 22050, w.getframerate()
assert w.getnframes() == 1008, w.getnframes()
frames = w.readframes(1008)
assert len(frames) == 2016
assert any(frames), "silent click"
PY
echo "resources ok"
