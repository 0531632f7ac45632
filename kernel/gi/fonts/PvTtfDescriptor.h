/// Names a font: by its file, or by a TrueType typeface and its style.
#pragma once

#include "kernel/runtime/PvString.h"

#include <cstdint>

struct PvTtfDescriptor {
    PvString fileName;
    PvString typeface;
    /// Pitch and family, character set, italic and bold, packed as drawing files store them.
    std::uint32_t flags = 0;

    bool isBold() const { return (flags & kBold) != 0; }
    bool isItalic() const { return (flags & kItalic) != 0; }
    std::uint8_t charset() const { return static_cast<std::uint8_t>(flags >> kCharsetShift); }
    std::uint8_t pitchAndFamily() const { return static_cast<std::uint8_t>(flags); }

    void setBold(bool on) { setBits(kBold, on ? kBold : 0); }
    void setItalic(bool on) { setBits(kItalic, on ? kItalic : 0); }
    void setCharset(std::uint8_t charset) { setBits(kCharset, std::uint32_t{charset} << kCharsetShift); }
    void setPitchAndFamily(std::uint8_t value) { setBits(kPitchAndFamily, value); }

    bool operator==(const PvTtfDescriptor&) const = default;

private:
    static constexpr int kCharsetShift = 8;
    static constexpr std::uint32_t kPitchAndFamily = 0xFF;
    static constexpr std::uint32_t kCharset = 0xFFu << kCharsetShift;
    static constexpr std::uint32_t kItalic = 1u << 24;
    static constexpr std::uint32_t kBold = 1u << 25;

    void setBits(std::uint32_t mask, std::uint32_t bits) { flags = (flags & ~mask) | bits; }
};
