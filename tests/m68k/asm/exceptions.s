| Exceptions and interrupts: a full vector table at address 0, one handler per vector, and
| the short code sequences the tests start from. Linked at 0.
        .text
        .globl  _start
_start:
vectors:
        .long   0x001F0000              | supervisor stack after reset
        .long   reset_entry
        .long   unexpected, unexpected  | bus and address error: not emulated
        .long   illegal_handler         | 0x10
        .long   zero_divide_handler     | 0x14
        .long   chk_handler             | 0x18
        .long   trapv_handler           | 0x1C
        .long   privilege_handler       | 0x20
        .long   unexpected              | trace
        .long   unexpected              | line 1010
        .long   line_f_handler          | 0x2C
        .rept   12
        .long   unexpected
        .endr
        .long   unexpected              | 0x60 spurious
        .long   level1_handler, level2_handler, level3_handler, level4_handler
        .long   level5_handler, level6_handler, level7_handler
        .long   trap0_handler           | 0x80
        .rept   14
        .long   trap_other_handler
        .endr
        .long   trap15_handler          | 0xBC
        .rept   16
        .long   unexpected
        .endr

        .globl  reset_entry, illegal_handler, zero_divide_handler, chk_handler, trapv_handler
        .globl  privilege_handler, line_f_handler, unexpected, trap0_handler, trap15_handler
        .globl  trap_other_handler, level1_handler, level2_handler, level3_handler
        .globl  level4_handler, level5_handler, level6_handler, level7_handler
reset_entry:            nop
illegal_handler:        nop
zero_divide_handler:    nop
chk_handler:            nop
trapv_handler:          nop
privilege_handler:      nop
line_f_handler:         nop
unexpected:             nop
trap0_handler:          nop
trap15_handler:         nop
trap_other_handler:     nop
level1_handler:         nop
level2_handler:         nop
level3_handler:         nop
level4_handler:         nop
level5_handler:         nop
level6_handler:         nop
level7_handler:         nop

        .globl  do_trap15, do_illegal, do_illegal_4afb, do_line_f, do_trapv, do_chk, do_divu_zero
        .globl  do_rte, do_move_to_sr, do_stop, after_stop, do_nops, do_idle_bra, do_idle_bne_w
        .globl  idle_bne_w_target, do_idle_bsr, do_slice_end, after_slice_end, do_countdown
        .globl  do_jmp_far, do_jmp_high, do_unhandled, do_idle_bne_b
do_trap15:      trap    #15
do_illegal:     illegal
do_illegal_4afb: .word  0x4AFB
do_line_f:      .word   0xF123
do_trapv:       trapv
do_chk:         chk.w   #100,%d1
do_divu_zero:   divu.w  %d2,%d0
do_rte:         rte
do_move_to_sr:  move.w  #0x0700,%sr
do_stop:        stop    #0x2300
after_stop:     nop
do_nops:        nop
1:              nop
                nop
                bra.s   1b
do_idle_bra:    .word   0xA0FE                  | idle BRA.B to itself
do_idle_bne_b:  .word   0xA6FC                  | idle BNE.B -4
                nop
do_idle_bne_w:  .word   0xA600,0x0006           | idle BNE.W to idle_bne_w_target
                nop
                nop
idle_bne_w_target:
                nop
do_idle_bsr:    .word   0xA1FE                  | idle BSR.B to itself
do_slice_end:   nop
                .word   0x4E74
after_slice_end: nop
                nop
do_countdown:   .word   0x4AFA,0x0004
                nop
do_jmp_far:     jmp     0x00E00000              | no fetch region there
do_jmp_high:    jmp     0x01000100              | bits 31-24 set: misses every region
do_unhandled:   .word   0x4E7A                  | MOVEC, not a 68000 instruction
        .globl  do_write_byte, do_read_word_a0, do_jmp_a0
do_write_byte:  move.b  %d0,(%a0)
                nop
do_read_word_a0: move.w (%a0),%d0
do_jmp_a0:      jmp     (%a0)
        .globl  do_jsr_far, do_trap1, do_reset, do_pcidx
do_jsr_far:     jsr     0x00E00000              | no fetch region there
do_trap1:       trap    #1
do_reset:       reset
                nop
do_pcidx:       move.w  2(%pc,%d0.w),%d1
