#!/usr/bin/env python3
"""Fails when compiled 68000 code makes a word or long memory access at an odd displacement
or odd absolute address (the cross compiler assumes a 68020, which allows it; a 68000 does
not). Reads `objdump -d` output of the linked program."""
import re
import subprocess
import sys

NO_ACCESS = ("lea", "pea", "jmp", "jsr", "link", "db")
BRANCH = re.compile(r"^b(ra|sr|hi|ls|cc|cs|ne|eq|vc|vs|pl|mi|ge|lt|gt|le)[swl]?$")
insn_re = re.compile(r"^\s*([0-9a-f]+):\s+(?:[0-9a-f]{4} )+\s*(\S+)\s*(.*)$")
# d16(An) displacements print in decimal ("%a0@(-32)"); indexed ones in hex ("%a0@(1c,%d0:l)").
disp_re = re.compile(r"@\((-?(?:0x)?[0-9a-f]+)([,)])")
# Absolute addresses print as bare hex ("17fffc"), sometimes with 0x.
abs_re = re.compile(r"^(?:0x)?([0-9a-f]+)(?::[wl])?$")

def main():
    objdump, elf = sys.argv[1], sys.argv[2]
    text = subprocess.run([objdump, "-d", "-m", "m68k:68000", elf], check=True,
                          capture_output=True, text=True).stdout
    bad = []
    for line in text.splitlines():
        m = insn_re.match(line)
        if not m:
            continue
        mnemonic, operands = m.group(2), m.group(3).split("<")[0].strip()
        if mnemonic.startswith(NO_ACCESS) or BRANCH.match(mnemonic) or mnemonic[-1] not in "wl":
            continue
        for d, after in disp_re.findall(operands):
            value = int(d, 16) if after == "," or "0x" in d else int(d, 10)
            if value & 1:
                bad.append(line.strip())
        for token in operands.split(","):
            m = abs_re.match(token.strip())
            if m and int(m.group(1), 16) & 1:
                bad.append(line.strip())
    if bad:
        sys.exit("odd word/long access in %s:\n  %s" % (elf, "\n  ".join(bad)))

if __name__ == "__main__":
    main()
