// Little-endian bytes: the one place where the program turns values into the byte order of its
// files and saved layouts and back (save states, backup RAM, BMP and WAV headers, the saved
// forms of the CPU contexts, the board registers, the timer queue and the sound chip).
//
// Header only and free of state, so every library may use it, the CPU cores included.
//
// Two cursors share one interface, so that a single walk function both writes and reads a
// layout and the two directions cannot drift apart:
//
//   template <class W> void walk(W& w, Record& r) { w.u32(r.count); w.zeros(4); w.each(r.table); }
//
// LeWriter stores each field at the next offset; LeReader fills each field from it. Both stop
// at the end of their buffer: a field past the end is not stored (writer) or reads as 0
// (reader), and ok() turns false, so a short buffer is never overrun.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace le {

constexpr uint16_t get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
constexpr uint32_t get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
constexpr uint64_t get64(const uint8_t* p) { return uint64_t(get32(p)) | uint64_t(get32(p + 4)) << 32; }

constexpr void put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
constexpr void put32(uint8_t* p, uint32_t v) {
    put16(p, uint16_t(v));
    put16(p + 2, uint16_t(v >> 16));
}
constexpr void put64(uint8_t* p, uint64_t v) {
    put32(p, uint32_t(v));
    put32(p + 4, uint32_t(v >> 32));
}

}  // namespace le

// The cursors' common part: position, bounds, and the typed fields, built on the derived
// class's bytes() (store or fill n bytes at the next offset).
template <class Cursor>
class LeCursor {
   public:
    size_t position() const { return at_; }
    bool ok() const { return ok_; }

    void u16(uint16_t& v) { scalar<2>(v); }
    void u32(uint32_t& v) { scalar<4>(v); }
    void u64(uint64_t& v) { scalar<8>(v); }
    void i32(int32_t& v) {
        uint32_t u = uint32_t(v);
        u32(u);
        v = int32_t(u);
    }
    void i8(int8_t& v) {
        uint8_t u = uint8_t(v);
        self().u8(u);
        v = int8_t(u);
    }
    void f64(double& v) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        u64(bits);
        std::memcpy(&v, &bits, 8);
    }
    void field(uint8_t& v) { self().u8(v); }
    void field(uint16_t& v) { u16(v); }
    void field(uint32_t& v) { u32(v); }
    void field(int32_t& v) { i32(v); }
    template <typename T, size_t N>
    void each(T (&array)[N]) {
        for (T& v : array) field(v);
    }

   protected:
    LeCursor(size_t size) : size_(size) {}
    // The offset of the next n bytes, or false (and the cursor spent) when they do not fit.
    bool claim(size_t n, size_t& at) {
        if (!ok_ || n > size_ - at_) {
            ok_ = false;
            at_ = size_;
            return false;
        }
        at = at_;
        at_ += n;
        return true;
    }

   private:
    Cursor& self() { return static_cast<Cursor&>(*this); }
    template <int N, typename T>
    void scalar(T& v) {
        uint8_t bytes[N];
        if constexpr (Cursor::kReading) {
            self().bytes(bytes, N);
            if constexpr (N == 2) v = le::get16(bytes);
            if constexpr (N == 4) v = le::get32(bytes);
            if constexpr (N == 8) v = le::get64(bytes);
        } else {
            if constexpr (N == 2) le::put16(bytes, v);
            if constexpr (N == 4) le::put32(bytes, v);
            if constexpr (N == 8) le::put64(bytes, v);
            self().bytes(bytes, N);
        }
    }
    size_t size_;
    size_t at_ = 0;
    bool ok_ = true;
};

class LeWriter : public LeCursor<LeWriter> {
   public:
    static constexpr bool kReading = false;
    LeWriter(uint8_t* out, size_t size) : LeCursor(size), out_(out) {}
    void u8(uint8_t& v) { bytes(&v, 1); }
    void bytes(const void* data, size_t n) {
        size_t at;
        if (claim(n, at) && n) std::memcpy(out_ + at, data, n);
    }
    // A gap or a field that is never stored: zeros.
    void zeros(size_t n) {
        size_t at;
        if (claim(n, at) && n) std::memset(out_ + at, 0, n);
    }

   private:
    uint8_t* out_;
};

class LeReader : public LeCursor<LeReader> {
   public:
    static constexpr bool kReading = true;
    LeReader(const uint8_t* in, size_t size) : LeCursor(size), in_(in) {}
    void u8(uint8_t& v) { bytes(&v, 1); }
    void bytes(void* data, size_t n) {
        size_t at;
        if (claim(n, at)) {
            if (n) std::memcpy(data, in_ + at, n);
        } else if (n) {
            std::memset(data, 0, n);
        }
    }
    // A gap or a field that is never taken from the bytes: skipped.
    void zeros(size_t n) {
        size_t at;
        claim(n, at);
    }

   private:
    const uint8_t* in_;
};
