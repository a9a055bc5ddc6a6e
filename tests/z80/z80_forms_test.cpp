// Every instruction form assembled by z80asm: one instruction per exec of budget 1 must advance PC
// by the listing's length, take no undefined exit and cost its cycles.
#include <gtest/gtest.h>

#include <fstream>
#include <cctype>
#include <sstream>
#include <string>

#include "cpm_shim.h"
#include "z80_test_machine.h"

namespace {

struct Form {
  uint16_t address;
  int length;
  int cycles;
  std::string text;
};

// Listing lines look like "0012 dd 36 01 05\t ld (ix+1),5 ; 19": address, bytes, tab, source with
// the cost after the semicolon.
std::vector<Form> read_listing(const std::string& path) {
  std::vector<Form> forms;
  std::ifstream in(path);
  std::string line;
  auto is_hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  while (std::getline(in, line)) {
    if (line.size() < 8 || !is_hex(line[0]) || !is_hex(line[3]) || line[4] != ' ') continue;
    size_t tab = line.find('\t');
    size_t semicolon = line.rfind(';');
    if (tab == std::string::npos || semicolon == std::string::npos || semicolon < tab) continue;
    std::string bytes = line.substr(4, tab - 4);
    std::string cost = line.substr(semicolon + 1);
    if (cost.find_first_of("0123456789") == std::string::npos) continue;
    Form f;
    f.address = uint16_t(std::stoi(line.substr(0, 4), nullptr, 16));
    f.length = int(bytes.size() / 3);
    f.cycles = std::stoi(cost);
    f.text = line.substr(tab, semicolon - tab);
    f.text.erase(0, f.text.find_first_not_of(" \t"));
    f.text.erase(f.text.find_last_not_of(" \t") + 1);
    if (f.length > 0) forms.push_back(f);
  }
  return forms;
}

}  // namespace

TEST(Z80Forms, EveryFormAdvancesByItsLengthAndCostsItsCycles) {
  auto program = read_file(FORMS_BIN);
  auto forms = read_listing(std::string(FORMS_BIN) + ".lst");
  ASSERT_GT(forms.size(), 700u);
  for (const Form& form : forms) {
    TestMachine m;
    std::memcpy(m.image.data(), program.data(), program.size());
    uint16_t next = uint16_t(form.address + form.length);
    z80_context.pc = form.address;
    z80_context.af = 0;
    z80_context.bc = 1;
    z80_context.hl = z80_context.ix = z80_context.iy = next;
    z80_context.sp = 0xF000;
    m.poke(0xF000, {uint8_t(next), uint8_t(next >> 8)});
    // LDDR, CPIR and CPDR run only when their first 21 cycles fit into the budget.
    bool charged_first =
        form.text.rfind("lddr", 0) == 0 || form.text.rfind("cpir", 0) == 0 || form.text.rfind("cpdr", 0) == 0;
    int32_t r = z80_exec(charged_first ? 21 : 1);
    ASSERT_EQ(r, kZ80ExecOk) << form.text;
    uint16_t expected_pc = next;
    if (form.text.rfind("rst ", 0) == 0) expected_pc = uint16_t(std::stoi(form.text.substr(4)));
    EXPECT_EQ(z80_context.pc, expected_pc) << form.text;
    EXPECT_EQ(z80_get_elapsed_cycles(1), form.cycles) << form.text;
  }
}
