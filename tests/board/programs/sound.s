| A byte write of 0x5A to 0x320000, a read of the sound reply port, then a counting loop in d0
| (18 cycles per pass), so the cycles a command write costs show in the count.
        .text
        .long   0x0010F300
        .long   start
        .org    0x100
start:
        move.b  #0x5A,0x320000
        move.b  0x320000,0x100050
        moveq   #0,%d0
loop:   addq.l  #1,%d0
        bra.s   loop
