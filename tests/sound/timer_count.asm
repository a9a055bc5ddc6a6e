; Counts the sound chip's timer interrupts.
; 0x01FE: the value written to register 0x27 to acknowledge (and keep the timer going).
; 0x0200: register/value pairs written through ports 4 and 5, ended by register 0xFF.
; 0xF800: the 16-bit interrupt count.
        org 0
        di
        ld sp, 0xFFF0
        im 1
        jp start
        defs 0x38 - $
isr:    push af
        push hl
        ld hl, (0xF800)
        inc hl
        ld (0xF800), hl
        ld a, 0x27
        out (4), a
        ld a, (0xF802)
        out (5), a
        pop hl
        pop af
        ei
        reti
start:  ld hl, 0
        ld (0xF800), hl
        ld a, (0x01FE)
        ld (0xF802), a
        ld hl, 0x0200
next:   ld a, (hl)
        cp 0xFF
        jr z, go
        out (4), a
        inc hl
        ld a, (hl)
        out (5), a
        inc hl
        jr next
go:     ei
idle:   halt
        jr idle
