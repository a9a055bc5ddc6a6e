| One instruction per label; the cycle-cost test runs each alone in a 1-cycle slice.
        .text
        .globl  _start
_start:

| Data movement
        .globl  move_b_dd
move_b_dd:
        move.b %d0,%d1
        .globl  move_w_postinc_postinc
move_w_postinc_postinc:
        move.w (%a0)+,(%a1)+
        .globl  move_l_d16_d8
move_l_d16_d8:
        move.l 8(%a0),4(%a1,%d0.w)
        .globl  move_l_imm_predec
move_l_imm_predec:
        move.l #1,-(%a7)
        .globl  move_l_d_predec
move_l_d_predec:
        move.l %d0,-(%a7)
        .globl  move_b_d_predec
move_b_d_predec:
        move.b %d0,-(%a7)
        .globl  move_w_predec_d
move_w_predec_d:
        move.w -(%a0),%d0
        .globl  move_w_absw_d
move_w_absw_d:
        move.w (0x1234).w,%d0
        .globl  move_l_absl_d
move_l_absl_d:
        move.l 0x100000,%d0
        .globl  move_w_pcd16_d
move_w_pcd16_d:
        move.w 16(%pc),%d0
        .globl  move_w_pcidx_d
move_w_pcidx_d:
        move.w 2(%pc,%d0.w),%d0
        .globl  move_l_absl_absl
move_l_absl_absl:
        move.l 0x100000,0x100010
        .globl  movea_w_d
movea_w_d:
        movea.w %d0,%a0
        .globl  movea_l_ind
movea_l_ind:
        movea.l (%a0),%a1
        .globl  move_b_an_d
move_b_an_d:
        .word 0x1009            | move.b %a1,%d0
        .globl  moveq_m1
moveq_m1:
        moveq #-1,%d3
        .globl  movem_l_all_predec
movem_l_all_predec:
        movem.l %d0-%d7/%a0-%a6,-(%a7)
        .globl  movem_w_postinc_two
movem_w_postinc_two:
        movem.w (%a0)+,%d0/%a1
        .globl  movem_l_ind_four
movem_l_ind_four:
        movem.l (%a0),%d0-%d3
        .globl  movem_w_two_d16
movem_w_two_d16:
        movem.w %d0-%d1,8(%a0)
        .globl  movem_l_absl_three
movem_l_absl_three:
        movem.l 0x100000,%d0-%d2
        .globl  movem_w_empty_postinc
movem_w_empty_postinc:
        .word 0x4C98,0x0000
        .globl  movep_w_to_reg
movep_w_to_reg:
        movep.w 0(%a0),%d0
        .globl  movep_l_to_mem
movep_l_to_mem:
        movep.l %d0,0(%a0)
        .globl  lea_ind
lea_ind:
        lea (%a0),%a1
        .globl  lea_idx
lea_idx:
        lea 4(%a0,%d0.w),%a1
        .globl  lea_absl
lea_absl:
        lea 0x100000,%a1
        .globl  pea_ind
pea_ind:
        pea (%a0)
        .globl  pea_idx
pea_idx:
        pea 4(%a0,%d1.l)
        .globl  exg_d_a
exg_d_a:
        exg %d0,%a1
        .globl  swap_d
swap_d: swap %d0
        .globl  ext_l
ext_l:  ext.l %d0
        .globl  link_a6
link_a6:
        link %a6,#-8
        .globl  unlk_a6
unlk_a6:
        unlk %a6

| Arithmetic and logic
        .globl  add_l_imm_d
add_l_imm_d:
        .word 0xD0BC,0x0000,0x0100      | add.l #0x100,%d0 (the <ea>,Dn form)
        .globl  addi_l_d
addi_l_d:
        addi.l #0x100,%d0
        .globl  addi_w_ind
addi_w_ind:
        addi.w #1,(%a0)
        .globl  addq_w_a
addq_w_a:
        addq.w #1,%a0
        .globl  sub_l_d16_d
sub_l_d16_d:
        sub.l 4(%a1),%d2
        .globl  clr_w_ind
clr_w_ind:
        clr.w (%a0)
        .globl  clr_l_d
clr_l_d:
        clr.l %d0
        .globl  add_l_dd
add_l_dd:
        add.l %d1,%d0
        .globl  add_l_ind_d
add_l_ind_d:
        add.l (%a0),%d0
        .globl  add_w_d_ind
add_w_d_ind:
        add.w %d0,(%a0)
        .globl  add_l_d_ind
add_l_d_ind:
        add.l %d0,(%a0)
        .globl  adda_w_d
adda_w_d:
        adda.w %d0,%a0
        .globl  adda_l_d
adda_l_d:
        adda.l %d0,%a0
        .globl  adda_l_ind
adda_l_ind:
        adda.l (%a0),%a1
        .globl  cmp_l_ind
cmp_l_ind:
        cmp.l (%a0),%d0
        .globl  cmpa_w_d
cmpa_w_d:
        cmpa.w %d0,%a0
        .globl  cmpm_l
cmpm_l: cmpm.l (%a0)+,(%a1)+
        .globl  cmpm_b
cmpm_b: cmpm.b (%a0)+,(%a1)+
        .globl  eor_l_dd
eor_l_dd:
        eor.l %d0,%d1
        .globl  eor_w_ind
eor_w_ind:
        eor.w %d0,(%a0)
        .globl  andi_l_d
andi_l_d:
        andi.l #1,%d0
        .globl  ori_b_d
ori_b_d:
        ori.b #1,%d0
        .globl  cmpi_l_d
cmpi_l_d:
        cmpi.l #1,%d0
        .globl  cmpi_w_ind
cmpi_w_ind:
        cmpi.w #1,(%a0)
        .globl  cmpi_l_ind
cmpi_l_ind:
        cmpi.l #1,(%a0)
        .globl  addq_l_d
addq_l_d:
        addq.l #1,%d0
        .globl  subq_l_ind
subq_l_ind:
        subq.l #1,(%a0)
        .globl  addq_l_a
addq_l_a:
        addq.l #1,%a0
        .globl  addx_l_dd
addx_l_dd:
        addx.l %d1,%d0
        .globl  addx_w_mem
addx_w_mem:
        addx.w -(%a1),-(%a0)
        .globl  subx_l_mem
subx_l_mem:
        subx.l -(%a1),-(%a0)
        .globl  neg_l_d
neg_l_d:
        neg.l %d0
        .globl  not_b_ind
not_b_ind:
        not.b (%a0)
        .globl  negx_l_ind
negx_l_ind:
        negx.l (%a0)
        .globl  tst_l_ind
tst_l_ind:
        tst.l (%a0)
        .globl  tst_w_d
tst_w_d:
        tst.w %d0
        .globl  tas_d
tas_d:  tas %d0
        .globl  tas_ind
tas_ind:
        tas (%a0)
        .globl  mulu_imm_ffff
mulu_imm_ffff:
        mulu.w #0xFFFF,%d0
        .globl  mulu_dd
mulu_dd:
        mulu.w %d1,%d0
        .globl  muls_imm_5555
muls_imm_5555:
        muls.w #0x5555,%d0
        .globl  muls_dd
muls_dd:
        muls.w %d1,%d0
        .globl  divu_dd
divu_dd:
        divu.w %d1,%d0
        .globl  divs_dd
divs_dd:
        divs.w %d1,%d0
        .globl  divu_ind
divu_ind:
        divu.w (%a0),%d0
        .globl  chk_dd
chk_dd: chk.w %d1,%d0
        .globl  chk_imm
chk_imm:
        chk.w #100,%d1
        .globl  abcd_dd
abcd_dd:
        abcd %d1,%d0
        .globl  abcd_mem
abcd_mem:
        abcd -(%a1),-(%a0)
        .globl  sbcd_mem
sbcd_mem:
        sbcd -(%a1),-(%a0)
        .globl  nbcd_d
nbcd_d: nbcd %d0
        .globl  nbcd_ind
nbcd_ind:
        nbcd (%a0)

| Shifts, rotates, bits
        .globl  lsl_w_imm8
lsl_w_imm8:
        lsl.w #8,%d0
        .globl  asr_l_dd
asr_l_dd:
        asr.l %d1,%d2
        .globl  roxr_w_ind
roxr_w_ind:
        roxr.w (%a0)
        .globl  lsr_l_dd
lsr_l_dd:
        lsr.l %d1,%d0
        .globl  lsl_b_dd
lsl_b_dd:
        lsl.b %d1,%d0
        .globl  rol_w_dd
rol_w_dd:
        rol.w %d1,%d0
        .globl  asl_l_imm1
asl_l_imm1:
        asl.l #1,%d0
        .globl  ror_b_imm8
ror_b_imm8:
        ror.b #8,%d0
        .globl  bset_imm_d16
bset_imm_d16:
        bset #3,4(%a1)
        .globl  btst_dd
btst_dd:
        btst %d1,%d0
        .globl  btst_d_ind
btst_d_ind:
        btst %d1,(%a0)
        .globl  btst_imm_d
btst_imm_d:
        btst #1,%d0
        .globl  btst_imm_ind
btst_imm_ind:
        btst #1,(%a0)
        .globl  bchg_dd
bchg_dd:
        bchg %d1,%d0
        .globl  bclr_dd
bclr_dd:
        bclr %d1,%d0
        .globl  bset_d_ind
bset_d_ind:
        bset %d1,(%a0)
        .globl  bclr_imm_d
bclr_imm_d:
        bclr #1,%d0
        .globl  bset_imm_d
bset_imm_d:
        bset #1,%d0
        .globl  btst_imm_imm
btst_imm_imm:
        .word 0x083C,0x0001,0x0002

| Program control
        .globl  bne_s
bne_s:  bne.s 1f
        nop
1:      nop
        .globl  bne_w
bne_w:  bne.w 1f
1:      nop
        .globl  bra_s
bra_s:  bra.s 1f
        nop
1:      nop
        .globl  bra_w
bra_w:  bra.w 1f
1:      nop
        .globl  bsr_s
bsr_s:  bsr.s 1f
        nop
1:      nop
        .globl  bsr_w
bsr_w:  bsr.w 1f
1:      nop
        .globl  dbf_d0
dbf_d0: dbf %d0,1f
1:      nop
        .globl  dbt_d0
dbt_d0: dbt %d0,1f
1:      nop
        .globl  dbeq_d0
dbeq_d0:
        dbeq %d0,1f
1:      nop
        .globl  seq_d
seq_d:  seq %d0
        .globl  st_ind
st_ind: st (%a0)
        .globl  sf_ind
sf_ind: sf (%a0)
        .globl  jmp_ind
jmp_ind:
        jmp (%a0)
        .globl  jmp_d16
jmp_d16:
        jmp 4(%a0)
        .globl  jmp_absw
jmp_absw:
        jmp (0x1000).w
        .globl  jmp_absl
jmp_absl:
        jmp 0x100000
        .globl  jmp_pcidx
jmp_pcidx:
        jmp 4(%pc,%d0.w)
        .globl  jsr_ind
jsr_ind:
        jsr (%a0)
        .globl  jsr_absl
jsr_absl:
        jsr 0x100000
        .globl  jsr_d16
jsr_d16:
        jsr 4(%a0)
        .globl  rts_op
rts_op: rts
        .globl  rtr_op
rtr_op: rtr
        .globl  rte_op
rte_op: rte
        .globl  trap_0
trap_0: trap #0
        .globl  trap_15
trap_15:
        trap #15
        .globl  trapv_op
trapv_op:
        trapv
        .globl  illegal_op
illegal_op:
        illegal
        .globl  line_f_op
line_f_op:
        .word 0xF000
        .globl  nop_op
nop_op: nop
        .globl  stop_op
stop_op:
        stop #0x2700
        .globl  reset_op
reset_op:
        reset
        .globl  move_to_ccr
move_to_ccr:
        move.w %d0,%ccr
        .globl  move_to_sr_ind
move_to_sr_ind:
        move.w (%a0),%sr
        .globl  move_from_sr_d
move_from_sr_d:
        move.w %sr,%d0
        .globl  move_from_sr_ind
move_from_sr_ind:
        move.w %sr,(%a0)
        .globl  move_to_usp
move_to_usp:
        move.l %a0,%usp
        .globl  move_from_usp
move_from_usp:
        move.l %usp,%a0
        .globl  andi_sr
andi_sr:
        andi.w #0x2700,%sr
        .globl  ori_ccr
ori_ccr:
        ori.b #0,%ccr
        .globl  eori_ccr
eori_ccr:
        eori.b #0,%ccr

| Idle, slice-end and countdown opcodes
        .globl  idle_bra_self
idle_bra_self:
        .word 0xA0FE
        .globl  idle_bsr_self
idle_bsr_self:
        .word 0xA1FE
        .globl  idle_bne_back
idle_bne_back:
        .word 0xA6FC
        .globl  idle_bne_w
idle_bne_w:
        .word 0xA600,0x0010
        .globl  slice_end
slice_end:
        .word 0x4E74
        .globl  countdown
countdown:
        .word 0x4AFA,0x0004
        nop
