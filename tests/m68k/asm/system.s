| Whole-program runs across slices, interrupts, stack modes and idle loops. Linked at 0.
        .text
        .globl  _start
_start:
        .long   0x001F0000              | supervisor stack
        .long   carry_main
        .rept   6
        .long   unexpected
        .endr
        .long   privilege_handler       | 0x20
        .rept   16                      | 0x24-0x60
        .long   unexpected
        .endr
        .long   vblank_handler          | 0x64, level 1
        .long   raster_handler          | 0x68, level 2
        .rept   5
        .long   unexpected
        .endr
        .long   trap0_handler           | 0x80
        .rept   31
        .long   unexpected
        .endr

        .globl  unexpected, carry_main, carry_done, user_entry, user_done, idle_main, idle_done
        .globl  vblank_count, raster_count, trap_count, privilege_count
        .equ    vblank_count, 0x100000
        .equ    raster_count, 0x100004
        .equ    trap_count, 0x100008
        .equ    privilege_count, 0x10000C
        .equ    vblank_flag, 0x100010

unexpected:
        move.l  #0xBAD0BAD0,%d6
9:      stop    #0x2700
        bra.s   9b

| Level 1: counts, raises the wait flag, and changes every condition code before RTE.
vblank_handler:
        addq.l  #1,vblank_count
        move.b  #1,vblank_flag
        move.w  #0x001F,%ccr
        rte

raster_handler:
        addq.l  #1,raster_count
        andi.b  #0x00,%ccr
        rte

trap0_handler:
        addq.l  #1,trap_count
        rte

| Privilege violation: skip the offending 4-byte instruction in the stacked PC.
privilege_handler:
        addq.l  #1,privilege_count
        addq.l  #4,2(%sp)
        rte

| A 64-bit sum carried through X, interrupted anywhere: X must survive every interrupt.
carry_main:
        move.l  #0x9E3779B9,%d1
        move.l  #0x00000003,%d3
        moveq   #0,%d2
        moveq   #0,%d4
        move.w  #9999,%d7
1:      add.l   %d1,%d2
        addx.l  %d3,%d4
        dbf     %d7,1b
carry_done:
9:      stop    #0x2000
        bra.s   9b

| Supervisor sets a user stack and drops to user state; the user code traps, tries a
| privileged instruction, reads its own stack pointer and stops through a trap.
user_entry:
        lea     0x1E0000,%a0
        move.l  %a0,%usp
        move.w  #0x0000,%sr             | user state now: a7 is the user stack
        move.l  #0x12345678,-(%sp)
        trap    #0
        move.w  #0x2700,%sr             | privileged: skipped by the handler
        trap    #0
        move.l  %sp,%d5
        move.l  (%sp)+,%d4
user_done:
9:      bra.s   9b

| Waits for the vertical-blank flag with an idle twin of BEQ.B, as a game's patched loop does.
idle_main:
        moveq   #0,%d0
1:      clr.b   vblank_flag
2:      tst.b   vblank_flag
        .word   0xA7F8                  | idle BEQ.B back to the TST
        addq.l  #1,%d0
        cmp.l   #5,%d0
        bne.s   1b
idle_done:
9:      bra.s   9b
