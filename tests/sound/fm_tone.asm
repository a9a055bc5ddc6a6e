; Writes the sound chip registers listed at 0x0100 and halts.
; Each entry: address port (4 = port A, 6 = port B), register, value; 0xFF ends the list.
        org 0
        di
        ld sp, 0xFFF0
        ld hl, 0x0100
next:   ld a, (hl)
        cp 0xFF
        jr z, done
        ld c, a
        inc hl
        ld a, (hl)
        out (c), a
        inc c
        inc hl
        ld a, (hl)
        out (c), a
        inc hl
        jr next
done:   halt
        jr done
