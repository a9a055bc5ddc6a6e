// An independent decoder of the 68000 opcode space, written from the published encoding
// tables: it names the handler family of every 16-bit opcode word, or none for a word the
// core leaves unhandled. The census test holds it against the cross disassembler and against
// the family and per-line counts the core's dispatch table is built to, and then holds the
// core itself against it.
#pragma once

#include <cstdint>
#include <string_view>

namespace m68k_reference {

enum class Family : int {
    unhandled = 0,
    immediate,
    immediate_sr,
    bit,
    movep,
    move,
    unary,
    move_sr,
    chk,
    lea_pea,
    movem,
    swap_ext,
    trap,
    link_unlk,
    jump,
    system,
    slice_end,
    countdown,
    quick,
    scc,
    dbcc,
    branch,
    moveq,
    logic,
    addsub,
    compare,
    muldiv,
    bcd,
    exg,
    idle_branch,
    shift,
    line_f,
    count
};

Family family_of(uint16_t opcode);
std::string_view family_name(Family family);

// Handled words that the 68000 itself does not define (the core gives them a meaning).
bool is_deliberate_extra(uint16_t opcode);

}  // namespace m68k_reference
