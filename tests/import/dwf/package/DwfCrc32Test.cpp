#include "import/dwf/package/DwfCrc32.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <vector>

namespace {

/// The sum is zlib's for every length and alignment, those that the folding takes and those it leaves, and whether the
/// bytes come at once or in pieces.
TEST(DwfCrc32, MatchesZlibAtEveryLengthAndAlignment)
{
    std::vector<std::uint8_t> bytes(70'000);
    std::uint32_t state = 7;
    for (std::uint8_t& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    const std::size_t lengths[] = {0, 1, 15, 16, 17, 63, 64, 65, 79, 80, 127, 128, 129, 191, 1000, 65'536, 69'983};
    for (std::size_t offset = 0; offset < 17; ++offset) {
        for (const std::size_t length : lengths) {
            const std::span<const std::uint8_t> piece(bytes.data() + offset, length);
            const auto expected = static_cast<std::uint32_t>(crc32_z(0, piece.data(), piece.size()));
            DwfCrc32 whole;
            whole.add(piece);
            EXPECT_EQ(whole.value(), expected) << offset << " " << length;
            DwfCrc32 inPieces;
            inPieces.add(piece.first(length / 3));
            inPieces.add(piece.subspan(length / 3));
            EXPECT_EQ(inPieces.value(), expected) << offset << " " << length;
        }
    }
}

} // namespace
