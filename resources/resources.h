// The program's own resources, generated at build time by tools/make_resources and embedded:
// bitmap 110 (640x480 menu background), 113 (20x20 pointer), 122 (20x30 busy picture),
// WAVE 116 (menu click: PCM mono 16-bit 22,050 Hz, 1,008 samples) and icon 106.
#pragma once

#include <cstdint>
#include <span>

enum class ResourceType { Bitmap, Wave, Icon };

constexpr int kResourceIcon = 106;
constexpr int kResourceMenuBackground = 110;
constexpr int kResourcePointer = 113;
constexpr int kResourceClickSound = 116;
constexpr int kResourceBusy = 122;

// The resource's bytes (a BMP file, a RIFF WAVE file, an ICO file), or an empty span.
std::span<const uint8_t> resource_find(ResourceType type, int id);

// Tests can hide or replace a resource: a non-empty override wins, an empty span with
// `hide` set makes the resource missing. resource_clear_overrides() restores the real ones.
void resource_override(ResourceType type, int id, std::span<const uint8_t> bytes, bool hide = false);
void resource_clear_overrides();
