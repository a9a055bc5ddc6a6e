| The emulator's own test cartridge (program ROM at 0x000000).
|
| Start: sets palettes, writes a line of fix text and one sprite through the video port,
| enables interrupts and waits in an idle loop. Everything else happens in the vertical-blank
| interrupt (level 1): count the frame, move the sprite from player 1's controller, copy the
| controller and the frame count into backup RAM, and send sound commands at fixed frames.
|
| Work RAM (0x100000):
|   0x100000 long  vertical-blank count
|   0x100004 word  sprite X   0x100006 word  sprite Y
|   0x100008 byte  last P1 controller byte
| Backup RAM (0xD00000): 0xD00000 long start count (incremented at every start),
|   0xD00004 long vertical-blank count, 0xD00008 word last controller byte.

        .equ    VBL_COUNT, 0x100000
        .equ    SPRITE_X, 0x100004
        .equ    SPRITE_Y, 0x100006
        .equ    LAST_P1, 0x100008
        .equ    BACKUP, 0xD00000
        .equ    VRAM_ADDR, 0x3C0000
        .equ    VRAM_DATA, 0x3C0002
        .equ    VRAM_MOD, 0x3C0004
        .equ    P1, 0x300000
        .equ    SOUND, 0x320000
        .equ    PALETTE, 0x400000

        .text
        .org    0
        .long   0x0010F300              | supervisor stack
        .long   start                   | reset
        .rept   22
        .long   trap
        .endr
        .long   trap                    | 0x60 spurious
        .long   vblank                  | 0x64 level 1
        .long   raster                  | 0x68 level 2
        .rept   5
        .long   trap
        .endr

        .org    0x200
start:
        move.w  #0x2700, %sr
        lea     0x10F300, %a7
        | Palettes: palette 0 (fix) colour 1 white; palette 1 (sprite) 15 colours; backdrop.
        lea     PALETTE, %a0
        move.w  #0x7FFF, 2(%a0)
        lea     PALETTE+32, %a0
        moveq   #14, %d0
        move.w  #0x0111, %d1
1:      add.w   #0x0421, %d1
        move.w  %d1, 2(%a0)
        addq.l  #2, %a0
        dbra    %d0, 1b
        move.w  #0x1234, PALETTE+0x1FFE
        | Fix text: tiles 'K','V','T' ... on row 4 from column 2 (fix map word 0x7000 + 32c + r).
        move.w  #32, VRAM_MOD
        move.w  #0x7000+2*32+4, VRAM_ADDR
        lea     message, %a1
2:      moveq   #0, %d0
        move.b  (%a1)+, %d0
        beq.s   3f
        move.w  %d0, VRAM_DATA
        bra.s   2b
3:      | Sprite 1: tile 1, palette 1, full size, one tile high.
        move.w  #1, VRAM_MOD
        move.w  #64, VRAM_ADDR
        move.w  #1, VRAM_DATA
        move.w  #0x0100, VRAM_DATA
        move.w  #100, SPRITE_X
        move.w  #100, SPRITE_Y
        bsr     place_sprite
        move.w  #0x8001, VRAM_ADDR
        move.w  #0x0FFF, VRAM_DATA
        | Count this start in backup RAM.
        addq.l  #1, BACKUP
        move.w  #0x2000, %sr
        .ifdef  NEVER_IDLE
busy:   addq.l  #1, %d5
        move.l  %d5, 0x100010
        nop
        nop
        nop
        nop
        bra.s   busy
        .else
idle:   bra.s   idle
        .endif

| Y word 0x8201 and X word 0x8401 of sprite 1 from SPRITE_X / SPRITE_Y.
place_sprite:
        move.w  #0x8201, VRAM_ADDR
        move.w  #0x1F0, %d0
        sub.w   SPRITE_Y, %d0
        lsl.w   #7, %d0
        or.w    #1, %d0
        move.w  %d0, VRAM_DATA
        move.w  #0x8401, VRAM_ADDR
        move.w  SPRITE_X, %d0
        lsl.w   #7, %d0
        move.w  %d0, VRAM_DATA
        rts

vblank:
        movem.l %d0-%d2/%a0, -(%a7)
        addq.l  #1, VBL_COUNT
        move.l  VBL_COUNT, BACKUP+4
        move.b  P1, %d1
        move.b  %d1, LAST_P1
        move.w  %d1, BACKUP+8
        btst    #0, %d1                 | up (active low)
        bne.s   1f
        subq.w  #1, SPRITE_Y
1:      btst    #1, %d1                 | down
        bne.s   2f
        addq.w  #1, SPRITE_Y
2:      btst    #2, %d1                 | left
        bne.s   3f
        subq.w  #1, SPRITE_X
3:      btst    #3, %d1                 | right
        bne.s   4f
        addq.w  #1, SPRITE_X
4:      bsr     place_sprite
        | Sound commands at fixed frames.
        move.l  VBL_COUNT, %d0
        lea     commands, %a0
5:      move.w  (%a0)+, %d1
        bmi.s   7f
        move.w  (%a0)+, %d2
        cmp.w   %d1, %d0
        bne.s   5b
        move.b  %d2, SOUND
7:      movem.l (%a7)+, %d0-%d2/%a0
        rte

raster:
        rte
trap:
        rte

| (frame, command) pairs; see the sound driver for what each command does.
commands:
        .word   2, 0x01                 | timer B on
        .word   10, 0x02                | FM tone on
        .word   70, 0x03                | FM off, SSG tone on
        .word   130, 0x04               | SSG off, ADPCM-A sample
        .word   -1

message:
        .ascii  "KOLVANTA TEST"
        .byte   0
        .even
        .org    0x7FFFE
        .word   0
