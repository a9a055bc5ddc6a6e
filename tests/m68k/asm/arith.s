| Single instructions for the arithmetic tests (each label is run alone).
        .text
        .globl  _start
_start:
        .globl  abcd_dd
abcd_dd:
        abcd %d1,%d0
        .globl  sbcd_dd
sbcd_dd:
        sbcd %d1,%d0
        .globl  nbcd_d
nbcd_d:
        nbcd %d0
        .globl  abcd_mem
abcd_mem:
        abcd -(%a1),-(%a0)
        .globl  sbcd_mem
sbcd_mem:
        sbcd -(%a1),-(%a0)
        .globl  nbcd_ind
nbcd_ind:
        nbcd (%a0)
        .globl  divu_dd
divu_dd:
        divu.w %d1,%d0
        .globl  divs_dd
divs_dd:
        divs.w %d1,%d0
        .globl  mulu_dd
mulu_dd:
        mulu.w %d1,%d0
        .globl  muls_dd
muls_dd:
        muls.w %d1,%d0
        .globl  asl_b_dd
asl_b_dd:
        asl.b %d1,%d0
        .globl  asl_w_dd
asl_w_dd:
        asl.w %d1,%d0
        .globl  asl_l_dd
asl_l_dd:
        asl.l %d1,%d0
        .globl  asl_w_mem
asl_w_mem:
        asl.w (%a0)
        .globl  asl_l_imm8
asl_l_imm8:
        asl.l #8,%d0
        .globl  asl_b_imm1
asl_b_imm1:
        asl.b #1,%d0
        .globl  asr_b_dd
asr_b_dd:
        asr.b %d1,%d0
        .globl  asr_w_dd
asr_w_dd:
        asr.w %d1,%d0
        .globl  asr_l_dd
asr_l_dd:
        asr.l %d1,%d0
        .globl  asr_w_mem
asr_w_mem:
        asr.w (%a0)
        .globl  asr_l_imm8
asr_l_imm8:
        asr.l #8,%d0
        .globl  asr_b_imm1
asr_b_imm1:
        asr.b #1,%d0
        .globl  lsl_b_dd
lsl_b_dd:
        lsl.b %d1,%d0
        .globl  lsl_w_dd
lsl_w_dd:
        lsl.w %d1,%d0
        .globl  lsl_l_dd
lsl_l_dd:
        lsl.l %d1,%d0
        .globl  lsl_w_mem
lsl_w_mem:
        lsl.w (%a0)
        .globl  lsl_l_imm8
lsl_l_imm8:
        lsl.l #8,%d0
        .globl  lsl_b_imm1
lsl_b_imm1:
        lsl.b #1,%d0
        .globl  lsr_b_dd
lsr_b_dd:
        lsr.b %d1,%d0
        .globl  lsr_w_dd
lsr_w_dd:
        lsr.w %d1,%d0
        .globl  lsr_l_dd
lsr_l_dd:
        lsr.l %d1,%d0
        .globl  lsr_w_mem
lsr_w_mem:
        lsr.w (%a0)
        .globl  lsr_l_imm8
lsr_l_imm8:
        lsr.l #8,%d0
        .globl  lsr_b_imm1
lsr_b_imm1:
        lsr.b #1,%d0
        .globl  rol_b_dd
rol_b_dd:
        rol.b %d1,%d0
        .globl  rol_w_dd
rol_w_dd:
        rol.w %d1,%d0
        .globl  rol_l_dd
rol_l_dd:
        rol.l %d1,%d0
        .globl  rol_w_mem
rol_w_mem:
        rol.w (%a0)
        .globl  rol_l_imm8
rol_l_imm8:
        rol.l #8,%d0
        .globl  rol_b_imm1
rol_b_imm1:
        rol.b #1,%d0
        .globl  ror_b_dd
ror_b_dd:
        ror.b %d1,%d0
        .globl  ror_w_dd
ror_w_dd:
        ror.w %d1,%d0
        .globl  ror_l_dd
ror_l_dd:
        ror.l %d1,%d0
        .globl  ror_w_mem
ror_w_mem:
        ror.w (%a0)
        .globl  ror_l_imm8
ror_l_imm8:
        ror.l #8,%d0
        .globl  ror_b_imm1
ror_b_imm1:
        ror.b #1,%d0
        .globl  roxl_b_dd
roxl_b_dd:
        roxl.b %d1,%d0
        .globl  roxl_w_dd
roxl_w_dd:
        roxl.w %d1,%d0
        .globl  roxl_l_dd
roxl_l_dd:
        roxl.l %d1,%d0
        .globl  roxl_w_mem
roxl_w_mem:
        roxl.w (%a0)
        .globl  roxl_l_imm8
roxl_l_imm8:
        roxl.l #8,%d0
        .globl  roxl_b_imm1
roxl_b_imm1:
        roxl.b #1,%d0
        .globl  roxr_b_dd
roxr_b_dd:
        roxr.b %d1,%d0
        .globl  roxr_w_dd
roxr_w_dd:
        roxr.w %d1,%d0
        .globl  roxr_l_dd
roxr_l_dd:
        roxr.l %d1,%d0
        .globl  roxr_w_mem
roxr_w_mem:
        roxr.w (%a0)
        .globl  roxr_l_imm8
roxr_l_imm8:
        roxr.l #8,%d0
        .globl  roxr_b_imm1
roxr_b_imm1:
        roxr.b #1,%d0
        .globl  st_d
st_d:
        st %d0
        .globl  sf_d
sf_d:
        sf %d0
        .globl  shi_d
shi_d:
        shi %d0
        .globl  sls_d
sls_d:
        sls %d0
        .globl  scc_d
scc_d:
        scc %d0
        .globl  scs_d
scs_d:
        scs %d0
        .globl  sne_d
sne_d:
        sne %d0
        .globl  seq_d
seq_d:
        seq %d0
        .globl  svc_d
svc_d:
        svc %d0
        .globl  svs_d
svs_d:
        svs %d0
        .globl  spl_d
spl_d:
        spl %d0
        .globl  smi_d
smi_d:
        smi %d0
        .globl  sge_d
sge_d:
        sge %d0
        .globl  slt_d
slt_d:
        slt %d0
        .globl  sgt_d
sgt_d:
        sgt %d0
        .globl  sle_d
sle_d:
        sle %d0
        .globl  move_to_ccr
move_to_ccr:
        move.w %d0,%ccr
        .globl  move_from_sr
move_from_sr:
        move.w %sr,%d0
        .globl  ori_ccr_ff
ori_ccr_ff:
        ori.b #0xff,%ccr
        .globl  andi_ccr_0
andi_ccr_0:
        andi.b #0,%ccr
        .globl  eori_ccr_1f
eori_ccr_1f:
        eori.b #0x1f,%ccr
        .globl  addx_b_dd
addx_b_dd:
        addx.b %d1,%d0
        .globl  subx_l_dd
subx_l_dd:
        subx.l %d1,%d0
        .globl  negx_w_d
negx_w_d:
        negx.w %d0
        .globl  nop_op
nop_op:
        nop
        nop
