#!/usr/bin/env python3
"""Asks the cross disassembler which of the 65,536 opcode words are 68000 instructions.

Every word is placed at its own 16-byte slot: the word, four zero extension words (the longest
68000 instruction has four), then NOPs, so that whatever the disassembler makes of the tail it
is back in step at the next slot. Writes one line per word: "hhhh 0|1 text".
"""
import re
import struct
import subprocess
import sys
import tempfile
import os

def main():
    objdump, out_path = sys.argv[1], sys.argv[2]
    image = bytearray()
    for word in range(65536):
        image += struct.pack(">H", word) + b"\0" * 8 + struct.pack(">HHH", 0x4E71, 0x4E71, 0x4E71)
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "census.bin")
        with open(path, "wb") as f:
            f.write(image)
        text = subprocess.run([objdump, "-z", "-D", "-b", "binary", "-m", "m68k:68000", path],
                              check=True, capture_output=True, text=True).stdout
    slots = {}
    line_re = re.compile(r"\s*([0-9a-f]+):\s+((?:[0-9a-f]{4} ?)+)\s+(.*)$")
    for line in text.splitlines():
        m = line_re.match(line)
        if m and int(m.group(1), 16) % 16 == 0:
            slots[int(m.group(1), 16) // 16] = m.group(3).strip()
    if len(slots) != 65536:
        sys.exit("disassembly lost step: %d slots" % len(slots))
    with open(out_path, "w") as f:
        for word in range(65536):
            t = slots[word]
            f.write("%04x %d %s\n" % (word, 0 if t.startswith(".short") else 1, t))

if __name__ == "__main__":
    main()
