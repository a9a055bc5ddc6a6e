; Sound driver of the emulator's own test cartridge (Z80, sound ROM at 0x0000).
;
; Commands (NMI, port 0x00; each is echoed through the reply port 0x0C):
;   0x01  timer B on: value 0xF0 (16 counts of 288 us), flag and IRQ enabled
;   0x02  FM channel 2, operator 4 alone (algorithm 7): F-number 1038, block 4 (440 Hz)
;   0x03  FM key off; SSG channel A tone, period 125 (1000 Hz), volume 15
;   0x04  SSG off; ADPCM-A channel 1 plays the sample at 0x000000-0x00FFFF
; RAM (0xF800): 0xF800 word timer-B interrupts, 0xF802 byte last command,
;   0xF803 byte commands received, 0xF804 word other interrupts.

TIMERB_COUNT:   equ 0xF800
LAST_COMMAND:   equ 0xF802
COMMANDS:       equ 0xF803
OTHER_IRQ:      equ 0xF804

        org 0x0000
        di
        ld sp, 0xFFFC
        im 1
        jp init

        ds 0x0038 - $           ; z80asm does not fill the gap of an org: pad by hand
        jp irq

        ds 0x0066 - $
        jp nmi

        ds 0x0100 - $
init:
        ld hl, 0xF800
        ld b, 16
clear:  ld (hl), 0
        inc hl
        djnz clear
        ; FM: every key off, ADPCM-A dump.
        ld a, 0x28
        ld c, 0x01
        call fm_a
        ld a, 0x28
        ld c, 0x02
        call fm_a
        ld a, 0x00
        ld c, 0xBF
        call reg_b
        out (0x08), a           ; NMI on
        ei
main:   halt
        jr main

; Writes register a = value c on port pair A.
fm_a:   out (0x04), a
        ld a, c
        out (0x05), a
        ret
; Writes register a = value c on port pair B.
reg_b:  out (0x06), a
        ld a, c
        out (0x07), a
        ret

irq:
        push af
        push hl
        in a, (0x04)
        bit 1, a
        jr z, irq_other
        ld hl, (TIMERB_COUNT)
        inc hl
        ld (TIMERB_COUNT), hl
        ; Clear the timer B flag, keep it loaded and enabled.
        ld a, 0x27
        out (0x04), a
        ld a, 0x2A
        out (0x05), a
        jr irq_done
irq_other:
        ld hl, (OTHER_IRQ)
        inc hl
        ld (OTHER_IRQ), hl
irq_done:
        pop hl
        pop af
        ei
        reti

nmi:
        push af
        push bc
        push hl
        in a, (0x00)
        ld (LAST_COMMAND), a
        out (0x0C), a
        ld hl, COMMANDS
        inc (hl)
        cp 0x01
        jr z, cmd_timer
        cp 0x02
        jr z, cmd_fm
        cp 0x03
        jr z, cmd_ssg
        cp 0x04
        jr z, cmd_adpcm
nmi_done:
        pop hl
        pop bc
        pop af
        retn

cmd_timer:
        ld a, 0x26
        ld c, 0xF0
        call fm_a
        ld a, 0x27
        ld c, 0x2A
        call fm_a
        jr nmi_done

cmd_fm:
        ld hl, fm_patch
fm_loop:
        ld a, (hl)
        cp 0xFF
        jr z, nmi_done
        inc hl
        ld c, (hl)
        inc hl
        call fm_a
        jr fm_loop

cmd_ssg:
        ld a, 0x28
        ld c, 0x01
        call fm_a               ; key off channel 2
        ld a, 0x00
        ld c, 125
        call fm_a
        ld a, 0x01
        ld c, 0
        call fm_a
        ld a, 0x08
        ld c, 0x0F
        call fm_a
        ld a, 0x07
        ld c, 0x3E
        call fm_a
        jr nmi_done

cmd_adpcm:
        ld a, 0x08
        ld c, 0x00
        call fm_a               ; SSG channel A silent
        ld a, 0x07
        ld c, 0x3F
        call fm_a
        ld hl, adpcm_setup
adpcm_loop:
        ld a, (hl)
        cp 0xFF
        jr z, nmi_done
        inc hl
        ld c, (hl)
        inc hl
        call reg_b
        jr adpcm_loop

; (register, value) pairs, 0xFF ends. Channel 2 is channel index 1 of port pair A; its
; operator 4 registers sit at +0x0C; operators 1-3 are muted with total level 0x7F.
fm_patch:
        db 0x3D, 0x01           ; op4 DT 0, MUL 1
        db 0x4D, 0x00           ; op4 TL 0
        db 0x5D, 0x1F           ; op4 AR 31
        db 0x6D, 0x00           ; op4 D1R 0
        db 0x7D, 0x00           ; op4 D2R 0
        db 0x8D, 0x0F           ; op4 SL 0, RR 15
        db 0x41, 0x7F           ; op1 TL
        db 0x45, 0x7F           ; op3 TL
        db 0x49, 0x7F           ; op2 TL
        db 0x31, 0x01
        db 0x35, 0x01
        db 0x39, 0x01
        db 0xB1, 0x07           ; algorithm 7, no feedback
        db 0xB5, 0xC0           ; both outputs
        db 0xA5, 0x24           ; block 4, F-number high 4 (1038 = 0x40E)
        db 0xA1, 0x0E           ; F-number low
        db 0x28, 0x81           ; key on operator 4 of channel 2
        db 0xFF

adpcm_setup:
        db 0x01, 0x3F           ; ADPCM-A total level
        db 0x08, 0xDF           ; channel 1: both outputs, level 31
        db 0x10, 0x00           ; start 0x000000 (256-byte units)
        db 0x18, 0x00
        db 0x20, 0xFF           ; end 0x00FFFF
        db 0x28, 0x00
        db 0x00, 0x01           ; key on channel 1
        db 0xFF
