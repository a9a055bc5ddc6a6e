// A bare Z80 over a zero-filled 256 KB image, with optional recording port handlers.
#pragma once

#include <cstring>
#include <initializer_list>
#include <vector>

#include "z80/z80.h"

struct PortAccess {
  bool write;
  uint16_t port;
  uint8_t value;
};

class TestMachine {
 public:
  // Registers this machine as the one the static port callbacks report to, maps one read handler
  // and one write handler over ports 0x0000-0xFFFE, then resets the core, zeroes the bank offsets
  // and rebuilds the bank index.
  TestMachine() : image(kZ80ImageSize, 0) {
    // Only one machine can receive port callbacks at a time: constructing another redirects them,
    // and destroying either one clears the pointer.
    current = this;
    read_list_[0] = {0x0000, 0xFFFE, &TestMachine::on_read, nullptr, nullptr};
    write_list_[0] = {0x0000, 0xFFFE, nullptr, &TestMachine::on_write, nullptr};
    Z80Context context{};
    context.base = image.data();
    context.port_read_list = read_list_;
    context.port_write_list = write_list_;
    z80_set_context(&context);
    z80_reset();
    z80_get_elapsed_cycles(1);
    std::memset(z80_bank_offsets, 0, sizeof z80_bank_offsets);
    z80_build_bank_index();
    z80_irq_accepted = 0;
  }
  ~TestMachine() { current = nullptr; }

  void poke(uint32_t position, std::initializer_list<uint8_t> bytes) {
    // Each position is masked with kZ80ImageMask, and consecutive bytes go to consecutive masked
    // positions.
    for (uint8_t b : bytes) image[position++ & kZ80ImageMask] = b;
  }
  uint8_t a() const { return uint8_t(z80_context.af >> 8); }
  uint8_t f() const { return uint8_t(z80_context.af); }
  void set_a(uint8_t v) { z80_context.af = uint16_t((z80_context.af & 0xFF) | (v << 8)); }
  void set_f(uint8_t v) { z80_context.af = uint16_t((z80_context.af & 0xFF00) | v); }

  std::vector<uint8_t> image;
  std::vector<PortAccess> accesses;
  uint8_t read_value = 0x5A;
  // This runs after the access is recorded. On a read it runs before read_value is returned, so it
  // can change the value that read yields.
  void (*on_access)() = nullptr;  // runs inside the handler

 private:
  static TestMachine* current;
  static uint32_t on_read(uint32_t port, const Z80PortHandler*) {
    current->accesses.push_back({false, uint16_t(port), current->read_value});
    if (current->on_access) current->on_access();
    return current->read_value;
  }
  static void on_write(uint32_t port, uint32_t value, const Z80PortHandler*) {
    current->accesses.push_back({true, uint16_t(port), uint8_t(value)});
    if (current->on_access) current->on_access();
  }
  Z80PortHandler read_list_[2];
  Z80PortHandler write_list_[2];
};

inline TestMachine* TestMachine::current = nullptr;

enum : uint8_t { kC = 0x01, kN = 0x02, kP = 0x04, kX = 0x08, kH = 0x10, kY = 0x20, kZ = 0x40, kS = 0x80 };
