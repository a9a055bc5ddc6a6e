// Sound-driver patcher: recognises known sound drivers by the version text at 0x3E and the maker
// text at 0x71 and plants the idle-skip opcodes ED 00-ED 0B over the branch or compare that
// closes each driver's wait loop. Every rule checks the bytes it expects before writing.
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "z80/soundcpu.h"

namespace {

// A bounds-checked view of the Z80 image. Any read past size_ counts as a mismatch, and any write
// that would run past the end is dropped, so a short image is left as it is.
class Image {
 public:
  Image(uint8_t* data, uint32_t size) : data_(data), size_(size) {}

  // The zero-terminated text at `offset`, ending at the image end when no zero follows.
  std::string_view text(uint32_t offset) const {
    // An offset past the end gives an empty text, which matches no needle.
    if (offset >= size_) return {};
    const uint8_t* start = data_ + offset;
    const void* zero = std::memchr(start, 0, size_ - offset);
    // With no zero, the text runs to the image end; for example "AB" followed by 0 gives length 2.
    size_t length = zero ? size_t(static_cast<const uint8_t*>(zero) - start) : size_ - offset;
    return {reinterpret_cast<const char*>(start), length};
  }
  bool byte_is(uint32_t offset, uint8_t value) const { return offset < size_ && data_[offset] == value; }
  bool bytes_are(uint32_t offset, uint8_t first, uint8_t second) const {
    return byte_is(offset, first) && byte_is(offset + 1, second);
  }
  void patch(uint32_t offset, uint8_t opcode) {
    // The sum is widened so an offset near 0xFFFFFFFF cannot wrap. For example, with size 0x10000
    // and offset 0xFFFF, 0x10001 is over size and nothing is written.
    if (uint64_t(offset) + 2 > size_) return;
    data_[offset] = 0xED;
    data_[offset + 1] = opcode;
  }

 private:
  uint8_t* data_;
  uint32_t size_;
};

// Needles match as substrings anywhere in the text, not as the whole text.
bool contains_any(std::string_view text, std::initializer_list<std::string_view> needles) {
  for (auto needle : needles)
    if (text.find(needle) != std::string_view::npos) return true;
  return false;
}

}  // namespace

void soundcpu_patch_idle_loops_in(uint8_t* data, uint32_t size) {
  if (!data) return;
  Image image(data, size);
  std::string_view version = image.text(0x3E);
  std::string_view maker = image.text(0x71);

  // The first of the four checks that finds 0x28 wins. Each two-patch variant also writes ED 01
  // 0x1A bytes lower (0x157 to 0x13D, 0x15D to 0x143).
  if (contains_any(version, {"Ver 1.5b by Mr.Vul", "Ver 2.0 by Mr.Vul"})) {
    if (image.byte_is(0x157, 0x28)) {
      image.patch(0x157, 0x00);
      image.patch(0x13D, 0x01);
    } else if (image.byte_is(0x15D, 0x28)) {
      image.patch(0x15D, 0x00);
      image.patch(0x143, 0x01);
    } else if (image.byte_is(0x151, 0x28)) {
      image.patch(0x151, 0x02);
    } else if (image.byte_is(0x144, 0x28)) {
      image.patch(0x144, 0x02);
    }
  }

  if (contains_any(maker, {"(c) Copyright ALPHA"})) {
    // Version substrings are tried in order and only the first that matches is used, so a text
    // holding both "1.2" and "3.5" gets only the 0xD487 rule.
    if (contains_any(maker, {"1.2"})) {
      if (image.byte_is(0xD487, 0xFE)) image.patch(0xD487, 0x03);
    } else if (contains_any(maker, {"3.5"})) {
      if (image.byte_is(0xD193, 0xFE)) image.patch(0xD193, 0x03);
    } else if (contains_any(maker, {"6.4", "2.2", "7.3", "6.5"})) {
      if (image.byte_is(0x372, 0xA7)) image.patch(0x372, 0x04);
      else if (image.byte_is(0xCE53, 0xA7)) image.patch(0xCE53, 0x04);
    } else if (contains_any(maker, {"8.4", "8.5"})) {
      if (image.byte_is(0x379, 0xA7)) image.patch(0x379, 0x04);
    }
  }

  // The maker text and one of the two version substrings must both appear.
  if (contains_any(maker, {"(c) Copyright ADK"}) && contains_any(maker, {"8.8A", "8.7.8"})) {
    if (image.byte_is(0x379, 0x20)) image.patch(0x379, 0x05);
  }

  if (contains_any(version, {"ZEPOLU"})) {
    if (contains_any(version, {"2.0a"})) {
      if (image.byte_is(0x144, 0x28)) image.patch(0x144, 0x02);
    } else if (contains_any(version, {"3.0"})) {
      // The first offset holding 28 F5 gets ED 02. The 28 F6 offsets are tried for ED 06 only when
      // none does, and again only the first match is patched.
      bool done = false;
      for (uint32_t offset : {0x12Fu, 0x144u, 0x13Cu, 0x140u, 0x15Bu}) {
        if (image.bytes_are(offset, 0x28, 0xF5)) {
          image.patch(offset, 0x02);
          done = true;
          break;
        }
      }
      if (!done) {
        for (uint32_t offset : {0x1ADu, 0x1B0u, 0x185u}) {
          if (image.bytes_are(offset, 0x28, 0xF6)) {
            image.patch(offset, 0x06);
            break;
          }
        }
      }
    }
  }

  // This rule applies to every image, whatever its texts, as long as bytes CA 5B sit at 0x1E5D.
  if (image.bytes_are(0x1E5D, 0xCA, 0x5B)) image.patch(0x1E5D, 0x07);

  // Images without this text stop here. The three rules below are independent, so a text that
  // matches several gets each one that fits.
  if (!contains_any(version, {"To SNK"})) return;
  if (contains_any(version, {"Ver 0.0"}) && image.bytes_are(0x11D, 0x28, 0xF6)) image.patch(0x11D, 0x06);
  // Both byte pairs must match before either is written, so a loop is never half patched.
  if (contains_any(version, {"Ver 1.0", "Ver 1.1"}) && image.bytes_are(0x13B, 0x28, 0xE5) &&
      image.bytes_are(0x131, 0x20, 0x1A)) {
    image.patch(0x13B, 0x09);
    image.patch(0x131, 0x0B);
  }
  if (contains_any(version, {"Ver 1.3", "Ver 1.6", "Ver 1.7", "Ver 1.8"}) &&
      image.bytes_are(0x144, 0x28, 0xE5) && image.bytes_are(0x13A, 0x20, 0x19)) {
    image.patch(0x144, 0x09);
    image.patch(0x13A, 0x0A);
  }
}

// Patches the live Z80 image in place, kZ80ImageSize bytes from z80_context.base.
void soundcpu_patch_idle_loops() { soundcpu_patch_idle_loops_in(z80_context.base, kZ80ImageSize); }
