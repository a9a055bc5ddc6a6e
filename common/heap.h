// The heap calls every subsystem uses: null on failure, release of null ignored.
#pragma once

#include <cstddef>
#include <cstdint>

// Heap block of `size` bytes or null; mem_free ignores null.
void* mem_alloc(size_t size);
void mem_free(void* block);

// Tests: make the `countdown`-th mem_alloc from now fail (1 = the next one); the ones before
// and after it succeed. 0 switches the failure off.
void mem_fail_allocation(uint32_t countdown);
// Tests: blocks handed out by mem_alloc and not freed yet.
int64_t mem_live_blocks();
