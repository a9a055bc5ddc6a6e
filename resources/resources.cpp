/*
 * Returns the bytes of each embedded resource by type and id, with a table of overrides consulted
 * before the embedded data. resource_override fills that table and resource_clear_overrides
 * empties it, so lookups fall back to the linked-in bytes.
 */
#include "resources/resources.h"

#include <map>
#include <utility>

// Defined by the generated embed.S (see tools/make_resources.cpp).
extern "C" {
extern const uint8_t kolvanta_resource_background[], kolvanta_resource_background_end[];
extern const uint8_t kolvanta_resource_pointer[], kolvanta_resource_pointer_end[];
extern const uint8_t kolvanta_resource_busy[], kolvanta_resource_busy_end[];
extern const uint8_t kolvanta_resource_click[], kolvanta_resource_click_end[];
extern const uint8_t kolvanta_resource_icon[], kolvanta_resource_icon_end[];
}

namespace {

// An override with hide set yields an empty span whatever its bytes are.
struct Override {
    std::span<const uint8_t> bytes;
    bool hide;
};

// A function-local static, so the table exists on its first use.
std::map<std::pair<ResourceType, int>, Override>& overrides() {
    static std::map<std::pair<ResourceType, int>, Override> table;
    return table;
}

// The end symbol marks one past the last byte, so the length is the pointer difference.
std::span<const uint8_t> between(const uint8_t* begin, const uint8_t* end) {
    return {begin, static_cast<size_t>(end - begin)};
}

}  // namespace

std::span<const uint8_t> resource_find(ResourceType type, int id) {
    // Overrides come first: a stored entry returns without reaching the embedded data.
    auto found = overrides().find({type, id});
    if (found != overrides().end())
        return found->second.hide ? std::span<const uint8_t>{} : found->second.bytes;
    switch (type) {
        case ResourceType::Bitmap:
            if (id == kResourceMenuBackground)
                return between(kolvanta_resource_background, kolvanta_resource_background_end);
            if (id == kResourcePointer)
                return between(kolvanta_resource_pointer, kolvanta_resource_pointer_end);
            if (id == kResourceBusy) return between(kolvanta_resource_busy, kolvanta_resource_busy_end);
            break;
        case ResourceType::Wave:
            if (id == kResourceClickSound)
                return between(kolvanta_resource_click, kolvanta_resource_click_end);
            break;
        case ResourceType::Icon:
            if (id == kResourceIcon) return between(kolvanta_resource_icon, kolvanta_resource_icon_end);
            break;
    }
    // An unknown type or id gives an empty span.
    return {};
}

void resource_override(ResourceType type, int id, std::span<const uint8_t> bytes, bool hide) {
    // A second override for the same type and id replaces the first.
    overrides()[{type, id}] = Override{bytes, hide};
}

void resource_clear_overrides() { overrides().clear(); }
