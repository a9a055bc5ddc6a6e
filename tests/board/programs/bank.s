| Bank select on a 4 MB program ROM: for banks 0-2, read the marker word at 0x200000 and call
| the routine at 0x200100 of the selected megabyte (moveq #n,d1; rts), storing both.
        .text
        .long   0x0010F300
        .long   start
        .org    0x100
start:
        lea     0x100100,%a1
        moveq   #0,%d2
bank:
        move.w  %d2,0x2FFFF0
        move.w  0x200000,(%a1)+
        jsr     0x200100
        move.w  %d1,(%a1)+
        addq.w  #1,%d2
        cmp.w   #3,%d2
        bne.s   bank
        move.b  #3,0x2FFFFF
        move.w  0x200000,(%a1)+
        move.w  #0x600D,0x10FFF0
done:   bra.s   done
