| Register forms of the ALU instructions, one per label, for the flag tests.
        .text
        .globl  _start
_start:
        .globl  add_b
add_b:
        add.b %d1,%d0
        .globl  sub_b
sub_b:
        sub.b %d1,%d0
        .globl  cmp_b
cmp_b:
        cmp.b %d1,%d0
        .globl  addx_b
addx_b:
        addx.b %d1,%d0
        .globl  subx_b
subx_b:
        subx.b %d1,%d0
        .globl  and_b
and_b:
        and.b %d1,%d0
        .globl  or_b
or_b:
        or.b %d1,%d0
        .globl  eor_b
eor_b:
        eor.b %d1,%d0
        .globl  neg_b
neg_b:
        neg.b %d0
        .globl  negx_b
negx_b:
        negx.b %d0
        .globl  not_b
not_b:
        not.b %d0
        .globl  tst_b
tst_b:
        tst.b %d0
        .globl  clr_b
clr_b:
        clr.b %d0
        .globl  add_w
add_w:
        add.w %d1,%d0
        .globl  sub_w
sub_w:
        sub.w %d1,%d0
        .globl  cmp_w
cmp_w:
        cmp.w %d1,%d0
        .globl  addx_w
addx_w:
        addx.w %d1,%d0
        .globl  subx_w
subx_w:
        subx.w %d1,%d0
        .globl  and_w
and_w:
        and.w %d1,%d0
        .globl  or_w
or_w:
        or.w %d1,%d0
        .globl  eor_w
eor_w:
        eor.w %d1,%d0
        .globl  neg_w
neg_w:
        neg.w %d0
        .globl  negx_w
negx_w:
        negx.w %d0
        .globl  not_w
not_w:
        not.w %d0
        .globl  tst_w
tst_w:
        tst.w %d0
        .globl  clr_w
clr_w:
        clr.w %d0
        .globl  add_l
add_l:
        add.l %d1,%d0
        .globl  sub_l
sub_l:
        sub.l %d1,%d0
        .globl  cmp_l
cmp_l:
        cmp.l %d1,%d0
        .globl  addx_l
addx_l:
        addx.l %d1,%d0
        .globl  subx_l
subx_l:
        subx.l %d1,%d0
        .globl  and_l
and_l:
        and.l %d1,%d0
        .globl  or_l
or_l:
        or.l %d1,%d0
        .globl  eor_l
eor_l:
        eor.l %d1,%d0
        .globl  neg_l
neg_l:
        neg.l %d0
        .globl  negx_l
negx_l:
        negx.l %d0
        .globl  not_l
not_l:
        not.l %d0
        .globl  tst_l
tst_l:
        tst.l %d0
        .globl  clr_l
clr_l:
        clr.l %d0
        nop
