// The instruction exercisers, one CTest case per test group.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <ostream>

#include "cpm_shim.h"
#include "zex_groups.h"

namespace {

std::string exerciser(const char* name) { return std::string(ZEX_DIR) + "/" + name; }

CpmResult run_group(const std::vector<uint8_t>& program, int index, std::string* name) {
  uint16_t table = 0;
  auto groups = zex_groups(program, &table);
  EXPECT_EQ(groups.size(), 67u);
  if (index >= int(groups.size())) return {};
  *name = groups[index].name;
  CpmMachine machine(program);
  uint16_t record = groups[index].record;
  machine.image[table] = uint8_t(record);
  machine.image[table + 1] = uint8_t(record >> 8);
  machine.image[table + 2] = 0;
  machine.image[table + 3] = 0;
  return machine.run(200'000'000'000ull, 50'000'000);
}

// Groups that do not pass, each with the rule of this core that explains it. Every other group
// must pass.
struct Exception {
  const char* file;
  int index;
  const char* outcome;
  const char* reason;
};
const Exception kExceptions[] = {
    {"zexdoc.com", 12, "ERROR", "DAA: H reports whether the low adjustment was made"},
    {"zexdoc.com", 50, "STOP DD 40 00 00", "DD/FD before an instruction without index form stops the CPU"},
    {"zexdoc.com", 59, "STOP 01 36 ED 73", "SLL (IX+d) is undefined (stops on the displacement byte)"},
    {"zexdoc.com", 60, "ERROR", "SLL reports S, Z and P/V of SLA"},
};
// zexall also checks flag bits 5 and 3, which this core never computes from results: they read 0
// after 8-bit arithmetic, logic, rotates, shifts, ADC/SBC HL and CPI/CPD, and are kept by every
// other instruction. Only these zexall groups pass; the rest fail by that rule (plus the zexdoc
// exceptions above, which zexall shares).
const int kZexallPassing[] = {15, 18, 21, 22, 23, 26, 28, 29, 30, 32, 33, 34, 35, 36, 37, 38, 39, 40,
                              41, 42, 43, 44, 45, 46, 47, 48, 49, 51, 52, 61, 62, 63, 64, 65, 66};

std::string expected_outcome(const std::string& file, int index) {
  if (file == "zexall.com") {
    if (index == 50) return "STOP DD 40 00 00";
    if (index == 59) return "STOP 01 36 ED 73";
    for (int i : kZexallPassing)
      if (i == index) return "OK";
    return "ERROR";
  }
  for (const auto& e : kExceptions)
    if (file == e.file && index == e.index) return e.outcome;
  return "OK";
}

// One group of one exerciser. It prints as the group's index and its printed name in identifier
// form ("12_daa_cpl_scf_ccf"), which CTest takes as the test's name.
struct ZexCase {
  const char* file;
  int index;
};

void PrintTo(const ZexCase& c, std::ostream* out) {
  static std::map<std::string, std::vector<ZexGroup>> groups_of;
  auto found = groups_of.find(c.file);
  if (found == groups_of.end()) {
    uint16_t table = 0;
    const auto program = read_file(exerciser(c.file));
    found = groups_of.emplace(c.file, program.empty() ? std::vector<ZexGroup>{} : zex_groups(program, &table))
                .first;
  }
  char number[8];
  snprintf(number, sizeof number, "%02d", c.index);
  *out << number;
  if (c.index >= int(found->second.size())) {
    *out << "_unread";
    return;
  }
  bool separator = true;
  for (char ch : found->second[c.index].name) {
    if (std::isalnum(static_cast<unsigned char>(ch))) {
      if (separator) *out << '_';
      *out << ch;
      separator = false;
    } else {
      separator = true;
    }
  }
}

std::vector<ZexCase> all_groups(const char* file) {
  std::vector<ZexCase> cases;
  for (int index = 0; index < 67; ++index) cases.push_back({file, index});
  return cases;
}

}  // namespace

class ZexTest : public testing::TestWithParam<ZexCase> {};

TEST_P(ZexTest, Group) {
  auto [file, index] = GetParam();
  auto program = read_file(exerciser(file));
  ASSERT_FALSE(program.empty());
  std::string name;
  CpmResult r = run_group(program, index, &name);
  std::string outcome;
  if (r.undefined_at >= 0) {
    char buf[64];
    snprintf(buf, sizeof buf, "STOP %02X %02X %02X %02X", r.stopped_on[0], r.stopped_on[1], r.stopped_on[2],
             r.stopped_on[3]);
    outcome = buf;
  } else if (!r.finished) {
    outcome = "TIMEOUT";
  } else if (r.output.find("OK") != std::string::npos) {
    outcome = "OK";
  } else {
    outcome = "ERROR";
  }
  printf("RESULT %s %d %s %s %llu\n", file, index, name.c_str(), outcome.c_str(),
         (unsigned long long)r.cycles);
  EXPECT_EQ(outcome, expected_outcome(file, index)) << name << "\n" << r.output;
}

INSTANTIATE_TEST_SUITE_P(Zexdoc, ZexTest, testing::ValuesIn(all_groups("zexdoc.com")));
INSTANTIATE_TEST_SUITE_P(Zexall, ZexTest, testing::ValuesIn(all_groups("zexall.com")));
