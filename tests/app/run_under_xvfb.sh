#!/bin/sh
# Runs the kolvanta executable under a virtual X server with a generated BIOS zip, checks that
# its window opens, asks it to quit and checks that it ends cleanly.
set -eu
exe="$1"
work=$(mktemp -d "${TMPDIR:-/tmp}/kolvanta_xvfb_XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
python3 - <<'PY'
import zipfile
with zipfile.ZipFile('neogeo.zip', 'w', zipfile.ZIP_DEFLATED) as z:
    z.writestr('neo-geo.rom', bytes(131072))
    z.writestr('ng-sfix.rom', bytes(131072))
PY
SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 800x600x24" sh -c '
  "$0" 2>stderr.txt & pid=$!
  found=0
  for i in $(seq 1 300); do  # up to 30 s: a loaded machine starts X slowly
    if xwininfo -root -tree 2>/dev/null | grep -q "Kolvanta Emulator"; then found=1; break; fi
    sleep 0.1
  done
  sleep 0.5
  kill -TERM $pid
  status=0
  wait $pid || status=$?
  echo "window=$found status=$status"
  cat stderr.txt
  [ $found = 1 ] && [ $status = 0 ]
' "$exe"
