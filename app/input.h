// Controller input: keyboard and joysticks into the emulated controller ports.
#pragma once

#include <cstdint>

#include "common/input_tables.h"

// Start-up: lists the joysticks that answer; returns joystick_count.
uint32_t input_detect_joysticks();
// Reads one joystick for player 1 (player == 1) or player 2; 1 when it answered and is in slot 1 or 2.
int input_read_joystick(uint32_t joystick_id, int player);
// Reads the keyboard for both players; returns 1. The argument is not used.
int input_read_keyboard(uint32_t unused = 0x80000002u);
// Per-frame reset before the readers: controllers and start/select released, no coin.
void input_reset_ports();
