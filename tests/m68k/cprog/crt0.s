| Start-up of the compiled test programs: vectors, stack, a call of program_main with the
| result buffer, then STOP. Any exception lands in `fault`, which stops with D7 marked.
        .text
        .globl  _start
vectors:
        .long   0x001FFF00              | supervisor stack
        .long   _start
        .rept   62
        .long   fault
        .endr
_start:
        pea     0x180000                | result buffer
        jsr     program_main
        addq.l  #4,%sp
        move.l  %d0,0x17FFFC            | number of result words
        stop    #0x2700
1:      bra.s   1b
fault:
        move.l  #0xFA017FA0,%d7
        stop    #0x2700
        bra.s   fault
