| The video port: address, modulo, data writes and reads, a long write, the mode register.
        .text
        .long   0x0010F300
        .long   start
        .org    0x100
start:
        lea     0x100000,%a0
        move.w  #0x0010,0x3C0000
        move.w  #1,0x3C0004
        move.w  #0x1111,0x3C0002
        move.w  #0x2222,0x3C0002
        move.w  #0x0011,0x3C0000
        move.w  0x3C0002,0x40(%a0)
        move.l  #0x00200042,0x3C0000
        move.w  #0x0520,0x3C0006
        move.w  0x3C0006,0x42(%a0)
        move.w  0x3C0004,0x44(%a0)
        move.w  #0x600D,0x10FFF0
done:   bra.s   done
