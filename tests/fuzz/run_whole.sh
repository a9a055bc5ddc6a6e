#!/bin/sh
# Runs a test executable whole, every case in one process (CTest runs each case alone), with an
# empty temporary folder of its own: fails when a case fails or crashes, or when the run leaves
# anything in that folder.
set -eu
exe="$1"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
TMPDIR="$tmp" "$exe" || status=$?
left=$(find "$tmp" -mindepth 1 | sed "s|^$tmp/|    |")
if [ -n "$left" ]; then
  echo "the run left these in its temporary folder:"
  echo "$left"
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
