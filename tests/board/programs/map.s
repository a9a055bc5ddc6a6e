| Storage order, latches, palette and backup RAM through the memory map.
| Results go to work RAM from 0x100020; 0x600D at 0x10FFF0 marks the end.
        .text
        .long   0x0010F300
        .long   start
        .org    0x100
start:
        lea     0x100000,%a0
        move.l  #0x12345678,(%a0)
        move.b  1(%a0),0x20(%a0)
        move.b  3(%a0),0x21(%a0)
        move.w  2(%a0),0x22(%a0)
        move.l  (%a0),0x24(%a0)
        move.w  #0x1111,0x400000
        move.b  #0,0x3A000F
        move.w  #0x2222,0x400000
        move.w  0x400000,0x30(%a0)
        move.b  #0,0x3A001F
        move.w  0x400000,0x32(%a0)
        move.l  #0xAAAABBBB,0x40001E
        move.b  #0,0x3A000D
        move.w  #0x5555,0xD00000
        move.b  #0,0x3A001D
        move.w  #0x6666,0xD00002
        move.b  #0,0x3A0003
        move.w  0x000000,0x34(%a0)
        move.b  #0,0x3A0013
        move.w  0x000000,0x36(%a0)
        move.w  0x300000,0x38(%a0)
        move.b  0x300001,0x3A(%a0)
        move.b  0x340000,0x3B(%a0)
        move.w  #0x600D,0x10FFF0
done:   bra.s   done
