#include "kernel/db/io/dwg/PvDwgCrc16.h"

#include <array>
#include <cstddef>

namespace {

constexpr std::uint16_t kReflectedPolynomial = 0xA001;
/// The bytes that one step of the CRC takes at once.
constexpr std::size_t kSliceBytes = 8;

using Table = std::array<std::uint16_t, 256>;

/// Slice k holds what a byte does to the CRC when k more bytes follow it: each step takes eight bytes through eight
/// lookups that do not wait for each other, where a byte at a time waits for the last byte's lookup at every byte.
constexpr std::array<Table, kSliceBytes> kSlices = [] {
    std::array<Table, kSliceBytes> slices{};
    for (unsigned byte = 0; byte < slices[0].size(); ++byte) {
        unsigned crc = byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = crc & 1 ? crc >> 1 ^ kReflectedPolynomial : crc >> 1;
        slices[0][byte] = static_cast<std::uint16_t>(crc);
    }
    for (std::size_t slice = 1; slice < kSliceBytes; ++slice) {
        for (unsigned byte = 0; byte < slices[0].size(); ++byte) {
            const std::uint16_t before = slices[slice - 1][byte];
            slices[slice][byte] = static_cast<std::uint16_t>(before >> 8 ^ slices[0][before & 0xFF]);
        }
    }
    return slices;
}();

static_assert(kSlices[0][1] == 0xC0C1 && kSlices[0][2] == 0xC181 && kSlices[0][3] == 0x0140);

} // namespace

std::uint16_t pvDwgCrc16(std::uint16_t crc, std::span<const std::uint8_t> bytes)
{
    const std::uint8_t* byte = bytes.data();
    const std::uint8_t* const end = byte + bytes.size();
    for (; end - byte >= std::ptrdiff_t(kSliceBytes); byte += kSliceBytes) {
        // The CRC's two bytes meet the first two of the slice, low byte first.
        const unsigned first = (crc ^ byte[0]) & 0xFF;
        const unsigned second = (crc >> 8 ^ byte[1]) & 0xFF;
        crc = static_cast<std::uint16_t>(kSlices[7][first] ^ kSlices[6][second] ^ kSlices[5][byte[2]] ^
                                         kSlices[4][byte[3]] ^ kSlices[3][byte[4]] ^ kSlices[2][byte[5]] ^
                                         kSlices[1][byte[6]] ^ kSlices[0][byte[7]]);
    }
    for (; byte != end; ++byte)
        crc = static_cast<std::uint16_t>(crc >> 8 ^ kSlices[0][(crc ^ *byte) & 0xFF]);
    return crc;
}
