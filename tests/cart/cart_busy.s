| The test cartridge with a main loop that never idles (for the benchmark).
        .equ    NEVER_IDLE, 1
        .include "cart.s"
