| Byte operands through (A7)+ and -(A7), which move A7 by 2 to keep the stack word-aligned.
        .text
        .globl  _start
_start:
        .globl  move_b_sp_postinc_d0
move_b_sp_postinc_d0:
        move.b (%a7)+,%d0
        .globl  move_b_d0_sp_predec
move_b_d0_sp_predec:
        move.b %d0,-(%a7)
        .globl  move_b_sp_sp
move_b_sp_sp:
        move.b (%a7)+,-(%a7)
        .globl  move_b_a0_sp_postinc
move_b_a0_sp_postinc:
        move.b (%a0),(%a7)+
        .globl  add_b_sp_postinc
add_b_sp_postinc:
        add.b (%a7)+,%d0
        .globl  add_b_d0_sp_predec
add_b_d0_sp_predec:
        add.b %d0,-(%a7)
        .globl  addi_b_sp_predec
addi_b_sp_predec:
        addi.b #1,-(%a7)
        .globl  cmpi_b_sp_postinc
cmpi_b_sp_postinc:
        cmpi.b #1,(%a7)+
        .globl  addq_b_sp_postinc
addq_b_sp_postinc:
        addq.b #1,(%a7)+
        .globl  subq_b_sp_predec
subq_b_sp_predec:
        subq.b #1,-(%a7)
        .globl  neg_b_sp_predec
neg_b_sp_predec:
        neg.b -(%a7)
        .globl  clr_b_sp_postinc
clr_b_sp_postinc:
        clr.b (%a7)+
        .globl  tst_b_sp_postinc
tst_b_sp_postinc:
        tst.b (%a7)+
        .globl  tas_sp_predec
tas_sp_predec:
        tas -(%a7)
        .globl  nbcd_sp_postinc
nbcd_sp_postinc:
        nbcd (%a7)+
        .globl  st_sp_predec
st_sp_predec:
        st -(%a7)
        .globl  btst_imm_sp_postinc
btst_imm_sp_postinc:
        btst #1,(%a7)+
        .globl  bset_d1_sp_predec
bset_d1_sp_predec:
        bset %d1,-(%a7)
        .globl  abcd_sp_sp
abcd_sp_sp:
        abcd -(%a7),-(%a7)
        .globl  sbcd_a0_sp
sbcd_a0_sp:
        sbcd -(%a0),-(%a7)
        .globl  addx_b_sp_a0
addx_b_sp_a0:
        addx.b -(%a7),-(%a0)
        .globl  subx_b_sp_sp
subx_b_sp_sp:
        subx.b -(%a7),-(%a7)
        .globl  cmpm_b_sp_sp
cmpm_b_sp_sp:
        cmpm.b (%a7)+,(%a7)+
        .globl  or_b_sp_postinc
or_b_sp_postinc:
        or.b (%a7)+,%d0
        .globl  and_b_d0_sp_predec
and_b_d0_sp_predec:
        and.b %d0,-(%a7)
        .globl  eor_b_d0_sp_postinc
eor_b_d0_sp_postinc:
        eor.b %d0,(%a7)+
        .globl  cmp_b_sp_postinc
cmp_b_sp_postinc:
        cmp.b (%a7)+,%d0
        .globl  not_b_sp_postinc
not_b_sp_postinc:
        not.b (%a7)+
        .globl  negx_b_sp_predec
negx_b_sp_predec:
        negx.b -(%a7)
        .globl  ori_b_sp_postinc
ori_b_sp_postinc:
        ori.b #1,(%a7)+
        .globl  bchg_imm_sp_predec
bchg_imm_sp_predec:
        bchg #1,-(%a7)
        .globl  move_w_sp_postinc
move_w_sp_postinc:
        move.w (%a7)+,%d0
        .globl  move_l_sp_postinc
move_l_sp_postinc:
        move.l (%a7)+,%d0
        .globl  move_b_a6_postinc
move_b_a6_postinc:
        move.b (%a6)+,%d0
        .globl  tst_b_a6_predec
tst_b_a6_predec:
        tst.b -(%a6)
        nop
