// Every instruction form assembled by z80asm: one instruction per exec of budget 1 must advance PC
// by the listing's length, take no undefined exit and cost its cycles.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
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

std::vector<Form> read_listing(const std::string& path) {
  std::vector<Form> forms;
  std::ifstream in(path);
  std::string line;
  std::regex shape(R"(^([0-9a-f]{4})((?: [0-9a-f]{2})+)\t+(.*);\s*(\d+)\s*$)");
  std::smatch m;
  while (std::getline(in, line)) {
    if (!std::regex_match(line, m, shape)) continue;
    Form f;
    f.address = uint16_t(std::stoi(m[1], nullptr, 16));
    f.length = int(m[2].str().size() / 3);
    f.text = m[3];
    f.text.erase(0, f.text.find_first_not_of(" \t"));
    f.text.erase(f.text.find_last_not_of(" \t") + 1);
    f.cycles = std::stoi(m[4]);
    forms.push_back(f);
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
    bool charged_first = form.text.rfind("lddr", 0) == 0 || form.text.rfind("cpir", 0) == 0 || form.text.rfind("cpdr", 0) == 0;
    int32_t r = z80_exec(charged_first ? 21 : 1);
    ASSERT_EQ(r, kZ80ExecOk) << form.text;
    uint16_t expected_pc = next;
    if (form.text.rfind("rst ", 0) == 0) expected_pc = uint16_t(std::stoi(form.text.substr(4)));
    EXPECT_EQ(z80_context.pc, expected_pc) << form.text;
    EXPECT_EQ(z80_get_elapsed_cycles(1), form.cycles) << form.text;
  }
}
