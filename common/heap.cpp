// The heap calls, with a failure seam for tests: a countdown makes one chosen allocation fail,
// and a count of live blocks shows what was not given back.
#include "common/heap.h"

#include <atomic>
#include <cstdlib>

namespace {

std::atomic<uint32_t> fail_countdown{0};
std::atomic<int64_t> live_blocks{0};

}  // namespace

void* mem_alloc(size_t size) {
    uint32_t countdown = fail_countdown.load();
    if (countdown != 0) {
        fail_countdown.store(countdown - 1);
        if (countdown == 1) return nullptr;
    }
    void* block = std::malloc(size ? size : 1);
    if (block) ++live_blocks;
    return block;
}

void mem_free(void* block) {
    if (!block) return;
    --live_blocks;
    std::free(block);
}

void mem_fail_allocation(uint32_t countdown) { fail_countdown.store(countdown); }

int64_t mem_live_blocks() { return live_blocks.load(); }
