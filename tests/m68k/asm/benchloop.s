| Memory-heavy loop for the benchmark: blocks moved with MOVEM.L and MOVE.L, forever.
        .text
        .globl  _start, bench_loop
_start:
bench_loop:
        lea     0x100000,%a0
        lea     0x140000,%a1
        move.w  #255,%d7
1:      movem.l (%a0)+,%d0-%d6/%a2-%a6          | 48 bytes in
        movem.l %d0-%d6/%a2-%a6,(%a1)           | 48 bytes out
        lea     48(%a1),%a1
        move.l  (%a0)+,(%a1)+
        move.l  (%a0)+,(%a1)+
        move.l  %d0,-(%a7)
        move.l  (%a7)+,%d1
        add.l   %d1,%d2
        dbf     %d7,1b
        bra.s   bench_loop
