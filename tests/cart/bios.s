| Test BIOS for the emulator's own test cartridge, mapped at 0xC00000.
| It starts the machine the way game start expects: the 68000 resets through these vectors,
| the BIOS swaps the cartridge's vectors and fix tiles in (system latch 0x13), unlocks the
| backup RAM (latch 0x1D) and enters the cartridge through its own reset vector.
| Left free for game start: bytes 0x400-0x401 (region, system type), 0x8003 (not 'K': no
| cheat file), and the words at 0x11B00, 0x11C14, 0x11C1C and 0x11C62 (NOP pairs).

        .text
        .org    0
        .long   0x0010F300              | supervisor stack
        .long   bios_start              | reset
        .rept   30
        .long   bios_trap               | every other exception
        .endr

        .org    0x100
bios_start:
        move.w  #0x2700, %sr
        move.b  #0, 0x3A0013            | the cartridge's vectors and fix tiles
        move.b  #0, 0x3A001D            | backup RAM writable
        movea.l 0x000000, %a7
        movea.l 0x000004, %a0
        jmp     (%a0)

bios_trap:
        rte

| Machine settings written here at game start: 0x400 region, 0x401 system type.
        .org    0x400
        .word   0
        .org    0x1FFFE
        .word   0
