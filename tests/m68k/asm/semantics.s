| Single instructions for the operand and semantics tests.
        .text
        .globl  _start
_start:
        .globl  movem_w_postinc_d0_a1
movem_w_postinc_d0_a1:
        movem.w (%a0)+,%d0/%a1
        .globl  movem_w_postinc_d0_a0
movem_w_postinc_d0_a0:
        movem.w (%a0)+,%d0/%a0
        .globl  movem_l_d0_a0_predec
movem_l_d0_a0_predec:
        movem.l %d0/%a0,-(%a0)
        .globl  movem_l_a0_to_ind
movem_l_a0_to_ind:
        movem.l %d0/%a0,(%a0)
        .globl  movem_empty_postinc
movem_empty_postinc:
        .word 0x4C98,0x0000
        .globl  movem_empty_predec
movem_empty_predec:
        .word 0x48E0,0x0000
        .globl  movem_l_d16_regs
movem_l_d16_regs:
        movem.l 4(%a0),%d2/%a3
        .globl  move_b_a1_d0
move_b_a1_d0:
        .word 0x1009
        .globl  move_b_a1_ind
move_b_a1_ind:
        .word 0x1089
        .globl  moveq_m1_d3
moveq_m1_d3:
        moveq #-1,%d3
        .globl  move_b_imm_wide
move_b_imm_wide:
        .word 0x103C,0x1234
        .globl  link_a7
link_a7:
        link %a7,#-8
        .globl  link_a7_both_modes
link_a7_both_modes:
        link %a7,#-8                    | supervisor: the SSP
        move.w #0x0700,%sr              | to user mode
        link %a7,#0x10                  | user: the USP
        .globl  unlk_a7
unlk_a7:
        unlk %a7
        .globl  link_a6_pos
link_a6_pos:
        link %a6,#0x10
        .globl  exg_d0_a1
exg_d0_a1:
        exg %d0,%a1
        .globl  exg_d0_d1
exg_d0_d1:
        exg %d0,%d1
        .globl  exg_a0_a1
exg_a0_a1:
        exg %a0,%a1
        .globl  ext_w_d0
ext_w_d0:
        ext.w %d0
        .globl  ext_l_d0
ext_l_d0:
        ext.l %d0
        .globl  swap_d0
swap_d0:
        swap %d0
        .globl  dbf_d0
dbf_d0:
1:      dbf %d0,1b
        .globl  addq_w_a0
addq_w_a0:
        addq.w #1,%a0
        .globl  subq_l_8_a0
subq_l_8_a0:
        subq.l #8,%a0
        .globl  addq_l_8_d0
addq_l_8_d0:
        addq.l #8,%d0
        .globl  adda_w_d0_a0
adda_w_d0_a0:
        adda.w %d0,%a0
        .globl  suba_l_d0_a0
suba_l_d0_a0:
        suba.l %d0,%a0
        .globl  cmpa_w_d0_a0
cmpa_w_d0_a0:
        cmpa.w %d0,%a0
        .globl  movea_w_d0_a0
movea_w_d0_a0:
        movea.w %d0,%a0
        .globl  btst_d1_d0
btst_d1_d0:
        btst %d1,%d0
        .globl  btst_d1_ind
btst_d1_ind:
        btst %d1,(%a0)
        .globl  bset_d1_d0
bset_d1_d0:
        bset %d1,%d0
        .globl  bclr_d1_d0
bclr_d1_d0:
        bclr %d1,%d0
        .globl  bchg_d1_ind
bchg_d1_ind:
        bchg %d1,(%a0)
        .globl  bclr_imm_ind
bclr_imm_ind:
        bclr #9,(%a0)
        .globl  tas_ind
tas_ind:
        tas (%a0)
        .globl  movep_l_to_reg
movep_l_to_reg:
        movep.l 2(%a0),%d0
        .globl  movep_w_to_mem
movep_w_to_mem:
        movep.w %d0,1(%a0)
        .globl  rtr_op
rtr_op:
        rtr
        .globl  lsl_w_8
lsl_w_8:
        lsl.w #8,%d0
        .globl  move_to_usp_a0
move_to_usp_a0:
        move.l %a0,%usp
        .globl  move_from_usp_a2
move_from_usp_a2:
        move.l %usp,%a2
        .globl  move_w_postinc_sp_byte
move_w_postinc_sp_byte:
        move.b %d0,-(%a7)
        .globl  cmpm_b_sp
cmpm_b_sp:
        cmpm.b (%a7)+,(%a0)+
        .globl  clr_b_d0
clr_b_d0:
        clr.b %d0
        .globl  lea_idx_l
lea_idx_l:
        lea -2(%a0,%a1.l),%a2
        .globl  lea_idx_w
lea_idx_w:
        lea 0x7f(%a0,%a1.w),%a2
        .globl  pea_pc
pea_pc:
        pea 0x100(%pc)
        .globl  jsr_pc
jsr_pc:
        jsr 0x10(%pc)
        .globl  bra_w_back
bra_w_back:
1:      bra.w 1b
        .globl  bcc_b_ff
bcc_b_ff:
        .word 0x64FE
        nop
