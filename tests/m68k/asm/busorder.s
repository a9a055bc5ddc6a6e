| Single instructions for the bus-order tests (each label is run alone).
        .text
        .globl  _start
_start:
        .globl  move_l_ind_ind
move_l_ind_ind:
        move.l (%a0),(%a1)
        .globl  move_l_d_absl
move_l_d_absl:
        move.l %d0,0x100010
        .globl  clr_b_ind
clr_b_ind:
        clr.b (%a0)
        .globl  clr_w_ind
clr_w_ind:
        clr.w (%a0)
        .globl  clr_l_ind
clr_l_ind:
        clr.l (%a0)
        .globl  st_ind
st_ind:
        st (%a0)
        .globl  sf_ind
sf_ind:
        sf (%a0)
        .globl  seq_ind
seq_ind:
        seq (%a0)
        .globl  add_w_d_ind
add_w_d_ind:
        add.w %d0,(%a0)
        .globl  addq_l_ind
addq_l_ind:
        addq.l #1,(%a0)
        .globl  not_b_ind
not_b_ind:
        not.b (%a0)
        .globl  neg_l_ind
neg_l_ind:
        neg.l (%a0)
        .globl  negx_w_ind
negx_w_ind:
        negx.w (%a0)
        .globl  eor_l_d_ind
eor_l_d_ind:
        eor.l %d0,(%a0)
        .globl  ori_w_ind
ori_w_ind:
        ori.w #1,(%a0)
        .globl  andi_l_ind
andi_l_ind:
        andi.l #1,(%a0)
        .globl  bset_d_ind
bset_d_ind:
        bset %d1,(%a0)
        .globl  bchg_imm_ind
bchg_imm_ind:
        bchg #1,(%a0)
        .globl  tas_ind
tas_ind:
        tas (%a0)
        .globl  asl_w_ind
asl_w_ind:
        asl.w (%a0)
        .globl  nbcd_ind
nbcd_ind:
        nbcd (%a0)
        .globl  btst_d_ind
btst_d_ind:
        btst %d1,(%a0)
        .globl  cmp_l_ind
cmp_l_ind:
        cmp.l (%a0),%d0
        .globl  tst_w_ind
tst_w_ind:
        tst.w (%a0)
        .globl  move_w_postinc_same
move_w_postinc_same:
        move.w (%a0)+,(%a0)
        .globl  move_l_postinc_predec
move_l_postinc_predec:
        move.l (%a1)+,-(%a0)
        .globl  add_l_ind_d
add_l_ind_d:
        add.l (%a0),%d0
        .globl  movem_l_to_ind
movem_l_to_ind:
        movem.l %d0-%d1,(%a0)
        .globl  movem_w_postinc
movem_w_postinc:
        movem.w (%a0)+,%d0-%d1
        .globl  movem_l_predec
movem_l_predec:
        movem.l %d0/%d1/%a0,-(%a7)
        .globl  cmpm_w
cmpm_w:
        cmpm.w (%a0)+,(%a1)+
        .globl  addx_l_predec
addx_l_predec:
        addx.l -(%a0),-(%a1)
        .globl  subx_w_predec
subx_w_predec:
        subx.w -(%a0),-(%a1)
        .globl  pea_ind
pea_ind:
        pea (%a0)
        .globl  jsr_ind
jsr_ind:
        jsr (%a0)
        .globl  bsr_w
bsr_w:
        bsr.w bsr_w
        .globl  link_a6
link_a6:
        link %a6,#-8
        .globl  unlk_a6
unlk_a6:
        unlk %a6
        .globl  rts_op
rts_op:
        rts
        .globl  rtr_op
rtr_op:
        rtr
        .globl  rte_op
rte_op:
        rte
        .globl  trap_0
trap_0:
        trap #0
        .globl  movep_w_to_mem
movep_w_to_mem:
        movep.w %d0,0(%a0)
        .globl  movep_l_to_reg
movep_l_to_reg:
        movep.l 0(%a0),%d0
        .globl  move_w_absw_neg
move_w_absw_neg:
        move.w (0x8000).w,%d0
        .globl  move_w_idx_w
move_w_idx_w:
        move.w 0(%a0,%d1.w),%d0
        .globl  move_w_idx_l
move_w_idx_l:
        move.w 0(%a0,%d1.l),%d0
        .globl  move_w_pc16
move_w_pc16:
        move.w 16(%pc),%d0
        .globl  move_b_sp_postinc
move_b_sp_postinc:
        move.b (%a7)+,%d0
        .globl  move_b_a6_postinc
move_b_a6_postinc:
        move.b (%a6)+,%d0
        .globl  move_b_d_sp_predec
move_b_d_sp_predec:
        move.b %d0,-(%a7)
        .globl  countdown
countdown:
        .word 0x4AFA,0x0004
        .globl  chk_ind
chk_ind:
        chk.w (%a0),%d0
        .globl  move_to_sr_ind
move_to_sr_ind:
        move.w (%a0),%sr
        .globl  move_from_sr_ind
move_from_sr_ind:
        move.w %sr,(%a0)
        .globl  scc_absl
scc_absl:
        sne 0x100020
        .globl  add_l_d16_d16
add_l_d16_d16:
        move.l 4(%a0),8(%a1)
        .globl  divu_ind
divu_ind:
        divu.w (%a0),%d0
        nop
