#include "app/convert/PngEncoder.h"

#include "tests/support/ExpectError.h"

#include <FreeImage.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

enum class Content {
    Noise,   ///< Random bytes, which no filter or match shortens.
    Drawing, ///< White with lines of a few colours, as the pictures of drawings are.
    Black,   ///< Rows of zeros only, each the same as the one above.
    Bands,   ///< White with lines at the top, then bands of black and white: whole pieces of rows that repeat.
};

/// Rows of one picture kept top row first.
struct Rows {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    PngSamples samples = PngSamples::BlueGreenRed;
    std::vector<std::uint8_t> bytes;

    std::size_t pixelBytes() const { return samples == PngSamples::Grey ? 1 : 3; }
    std::size_t rowBytes() const { return width * pixelBytes(); }
    const std::uint8_t* row(std::uint32_t y) const { return bytes.data() + y * rowBytes(); }

    PngPicture topDown() const
    {
        return {width, height, samples, bytes.data(), static_cast<std::ptrdiff_t>(rowBytes())};
    }
};

Rows makeRows(std::uint32_t width, std::uint32_t height, PngSamples samples, Content content)
{
    Rows rows{width, height, samples, {}};
    rows.bytes.assign(rows.rowBytes() * height, content == Content::Black ? 0x00 : 0xFF);
    std::mt19937 random(width * 31 + height);
    if (content == Content::Black)
        return rows;
    if (content == Content::Bands) {
        Rows lines = makeRows(width, height / 8, samples, Content::Drawing);
        std::copy(lines.bytes.begin(), lines.bytes.end(), rows.bytes.begin());
        std::fill_n(rows.bytes.begin() + static_cast<std::ptrdiff_t>(rows.rowBytes() * (height / 3)),
                    rows.rowBytes() * (height / 3), 0x00);
        return rows;
    }
    if (content == Content::Noise) {
        for (std::uint8_t& byte : rows.bytes)
            byte = static_cast<std::uint8_t>(random());
        return rows;
    }
    constexpr std::uint8_t kInks[][3] = {{0, 0, 0}, {0, 0, 255}, {0, 160, 0}, {255, 0, 0}, {0, 255, 255}};
    const std::size_t lines = static_cast<std::size_t>(width) * height / 500 + 1;
    for (std::size_t line = 0; line < lines; ++line) {
        const std::uint8_t* ink = kInks[random() % std::size(kInks)];
        const std::uint32_t y = random() % height;
        const std::uint32_t from = random() % width;
        const std::uint32_t length = std::min<std::uint32_t>(random() % 200 + 1, width - from);
        for (std::uint32_t x = from; x < from + length; ++x)
            std::memcpy(rows.bytes.data() + y * rows.rowBytes() + x * rows.pixelBytes(), ink, rows.pixelBytes());
    }
    return rows;
}

struct Release {
    void operator()(FIBITMAP* bitmap) const { FreeImage_Unload(bitmap); }
    void operator()(FIMEMORY* memory) const { FreeImage_CloseMemory(memory); }
};

/// libpng, through FreeImage, reads the file and checks every chunk's and the stream's checksum.
std::unique_ptr<FIBITMAP, Release> decoded(PvBinaryData& file)
{
    const std::unique_ptr<FIMEMORY, Release> memory(FreeImage_OpenMemory(file.data(), static_cast<DWORD>(file.size())));
    return std::unique_ptr<FIBITMAP, Release>(FreeImage_LoadFromMemory(FIF_PNG, memory.get()));
}

/// libpng's own encoding of the same rows, at the level that the pictures were written with before.
std::size_t libpngSize(const Rows& rows)
{
    const std::unique_ptr<FIBITMAP, Release> bitmap(FreeImage_Allocate(
        static_cast<int>(rows.width), static_cast<int>(rows.height), static_cast<int>(rows.pixelBytes() * 8)));
    if (rows.samples == PngSamples::Grey)
        for (unsigned level = 0; level < 256; ++level)
            FreeImage_GetPalette(bitmap.get())[level] = {static_cast<BYTE>(level), static_cast<BYTE>(level),
                                                         static_cast<BYTE>(level), 0};
    for (std::uint32_t y = 0; y < rows.height; ++y)
        std::memcpy(FreeImage_GetScanLine(bitmap.get(), static_cast<int>(rows.height - 1 - y)), rows.row(y),
                    rows.rowBytes());
    const std::unique_ptr<FIMEMORY, Release> memory(FreeImage_OpenMemory());
    FreeImage_SaveToMemory(FIF_PNG, bitmap.get(), memory.get(), PNG_DEFAULT);
    BYTE* bytes = nullptr;
    DWORD size = 0;
    FreeImage_AcquireMemory(memory.get(), &bytes, &size);
    return size;
}

void expectSamePixels(const Rows& rows, PvBinaryData file)
{
    const auto bitmap = decoded(file);
    ASSERT_TRUE(bitmap) << "libpng refuses the file";
    ASSERT_EQ(FreeImage_GetWidth(bitmap.get()), rows.width);
    ASSERT_EQ(FreeImage_GetHeight(bitmap.get()), rows.height);
    ASSERT_EQ(FreeImage_GetBPP(bitmap.get()), rows.pixelBytes() * 8);
    for (std::uint32_t y = 0; y < rows.height; ++y) {
        const BYTE* read = FreeImage_GetScanLine(bitmap.get(), static_cast<int>(rows.height - 1 - y));
        ASSERT_EQ(std::memcmp(read, rows.row(y), rows.rowBytes()), 0) << "row " << y;
    }
}

struct Case {
    std::uint32_t width, height;
    PngSamples samples;
    Content content;
};

/// A piece is about 256 KiB of filtered rows: the larger pictures are deflated in several, the widest in pieces of
/// one row each.
constexpr Case kCases[] = {
    {1, 1, PngSamples::BlueGreenRed, Content::Noise},
    {1, 1, PngSamples::Grey, Content::Noise},
    {7, 5, PngSamples::Grey, Content::Noise},
    {7, 5, PngSamples::BlueGreenRed, Content::Drawing},
    {640, 480, PngSamples::BlueGreenRed, Content::Noise},
    {1200, 899, PngSamples::BlueGreenRed, Content::Drawing},
    {1200, 1200, PngSamples::Grey, Content::Drawing},
    {100000, 3, PngSamples::BlueGreenRed, Content::Drawing},
    {3, 200000, PngSamples::Grey, Content::Noise},
    {64, 64, PngSamples::BlueGreenRed, Content::Black},
    // Pieces of 72 rows: the last, of 56, repeats white rows as the pieces before it do, but ends the stream.
    {1200, 2000, PngSamples::BlueGreenRed, Content::Bands},
    {1000, 3001, PngSamples::Grey, Content::Bands},
};

std::string nameOf(const Case& each)
{
    return std::to_string(each.width) + "x" + std::to_string(each.height) +
           (each.samples == PngSamples::Grey ? " grey" : " colour") +
           (each.content == Content::Noise     ? " noise"
            : each.content == Content::Drawing ? " drawing"
            : each.content == Content::Bands   ? " bands"
                                               : " black");
}

TEST(PngEncoder, AStandardDecoderReadsEveryPixelBack)
{
    for (const Case& each : kCases) {
        SCOPED_TRACE(nameOf(each));
        const Rows rows = makeRows(each.width, each.height, each.samples, each.content);
        expectSamePixels(rows, encodePng(rows.topDown()));
    }
}

TEST(PngEncoder, ReadsAPictureKeptBottomRowFirst)
{
    const Rows rows = makeRows(300, 1000, PngSamples::BlueGreenRed, Content::Drawing);
    const auto rowStep = static_cast<std::ptrdiff_t>(rows.rowBytes());
    std::vector<std::uint8_t> bottomUp(rows.bytes.size());
    for (std::uint32_t y = 0; y < rows.height; ++y)
        std::memcpy(bottomUp.data() + (rows.height - 1 - y) * rows.rowBytes(), rows.row(y), rows.rowBytes());
    expectSamePixels(rows, encodePng({rows.width, rows.height, rows.samples,
                                      bottomUp.data() + (rows.height - 1) * rows.rowBytes(), -rowStep}));
}

/// The filtered rows of a PNG file, each its filter's type and bytes, inflated from its IDAT chunks.
std::vector<std::uint8_t> filteredRows(const PvBinaryData& file, std::size_t size)
{
    constexpr std::size_t kSignatureBytes = 8;
    constexpr std::size_t kLengthAndType = 8;
    constexpr std::size_t kChecksumBytes = 4;
    std::vector<std::uint8_t> stream;
    for (std::size_t at = kSignatureBytes; at + kLengthAndType <= file.size();) {
        const std::uint32_t length = std::uint32_t{file[at]} << 24 | std::uint32_t{file[at + 1]} << 16 |
                                     std::uint32_t{file[at + 2]} << 8 | file[at + 3];
        const auto data = file.begin() + static_cast<std::ptrdiff_t>(at + kLengthAndType);
        if (std::equal(file.begin() + static_cast<std::ptrdiff_t>(at + 4), data, "IDAT"))
            stream.insert(stream.end(), data, data + length);
        at += kLengthAndType + length + kChecksumBytes;
    }
    std::vector<std::uint8_t> rows(size);
    uLongf inflated = rows.size();
    EXPECT_EQ(uncompress(rows.data(), &inflated, stream.data(), stream.size()), Z_OK);
    EXPECT_EQ(inflated, rows.size());
    return rows;
}

/// The filter of the smallest sum of filtered bytes taken as signed differences, the first of equals, found by
/// filtering the row as the PNG specification gives each filter.
std::uint8_t smallestFilterOf(const Rows& rows, std::uint32_t y)
{
    const std::size_t bytes = rows.rowBytes();
    const std::size_t pixel = rows.pixelBytes();
    const std::vector<std::uint8_t> zeros(bytes);
    const std::uint8_t* row = rows.row(y);
    const std::uint8_t* above = y > 0 ? rows.row(y - 1) : zeros.data();
    std::uint64_t sums[5] = {};
    for (std::size_t at = 0; at < bytes; ++at) {
        const int a = at >= pixel ? row[at - pixel] : 0;
        const int b = above[at];
        const int c = at >= pixel ? above[at - pixel] : 0;
        const int p = a + b - c;
        const int paeth = std::abs(p - a) <= std::abs(p - b) && std::abs(p - a) <= std::abs(p - c) ? a
                          : std::abs(p - b) <= std::abs(p - c)                                     ? b
                                                                                                   : c;
        const int predictions[5] = {0, a, b, (a + b) / 2, paeth};
        for (int filter = 0; filter < 5; ++filter) {
            const auto filtered = static_cast<std::int8_t>(row[at] - predictions[filter]);
            sums[filter] += static_cast<std::uint64_t>(std::abs(int{filtered}));
        }
    }
    return static_cast<std::uint8_t>(std::min_element(std::begin(sums), std::end(sums)) - std::begin(sums));
}

/// A row stored in BGR order is filtered in PNG's RGB order.
Rows inFileOrder(Rows rows)
{
    if (rows.samples == PngSamples::BlueGreenRed)
        for (std::size_t at = 0; at < rows.bytes.size(); at += 3)
            std::swap(rows.bytes[at], rows.bytes[at + 2]);
    return rows;
}

TEST(PngEncoder, FiltersEachRowByTheSmallestSumOfItsFilteredBytes)
{
    for (const Case& each : kCases) {
        SCOPED_TRACE(nameOf(each));
        const Rows rows = makeRows(each.width, each.height, each.samples, each.content);
        const std::vector<std::uint8_t> filtered =
            filteredRows(encodePng(rows.topDown()), (rows.rowBytes() + 1) * rows.height);
        const Rows inFile = inFileOrder(rows);
        for (std::uint32_t y = 0; y < rows.height; ++y)
            ASSERT_EQ(filtered[y * (rows.rowBytes() + 1)], smallestFilterOf(inFile, y)) << "row " << y;
    }
}

TEST(PngEncoder, CompressesAsWellAsLibpngAtItsDefaultLevel)
{
    // Filters chosen as libpng chooses them and deflated at the same level lose only a few bytes at each seam.
    constexpr double kLargestRatio = 1.05;
    for (const Case& each : kCases) {
        if (each.width * each.height < 10000)
            continue;
        SCOPED_TRACE(nameOf(each));
        const Rows rows = makeRows(each.width, each.height, each.samples, each.content);
        EXPECT_LE(static_cast<double>(encodePng(rows.topDown()).size()), kLargestRatio * libpngSize(rows));
    }
}

TEST(PngEncoder, RefusesAnEmptyPicture)
{
    const std::uint8_t pixel[3] = {};
    for (const PngPicture& empty :
         {PngPicture{0, 1, PngSamples::BlueGreenRed, pixel, 3}, PngPicture{1, 0, PngSamples::Grey, pixel, 1},
          PngPicture{1, 1, PngSamples::Grey, nullptr, 1}})
        EXPECT_PV_ERROR(encodePng(empty), PvResult::InvalidInput) << empty.width << " x " << empty.height;
}

} // namespace
