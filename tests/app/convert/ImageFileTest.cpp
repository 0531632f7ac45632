#include "app/convert/ImageFile.h"
#include "kernel/gi/raster/PvGiMemoryImage.h"
#include "kernel/runtime/PvError.h"
#include "tests/app/convert/LoadedPicture.h"
#include "tests/support/LateWriteError.h"
#include "tests/support/TemporaryFolder.h"

#include <gmock/gmock.h>

#include <map>

namespace {

/// A picture of stripes in a few colours, as a device gives it: 24 bits, bottom line first, lines of whole words.
PvGiMemoryImage stripes(std::uint32_t width, std::uint32_t height)
{
    PvGiMemoryImage image({.width = width, .height = height});
    for (std::uint32_t y = 0; y < height; ++y) {
        std::span<std::uint8_t> line = image.scanLine(y);
        for (std::uint32_t x = 0; x < width; ++x) {
            line[3 * x] = static_cast<std::uint8_t>(x % 3 == 0 ? 0xFF : 0);
            line[3 * x + 1] = static_cast<std::uint8_t>(y % 5 == 0 ? 0x80 : 0);
            line[3 * x + 2] = static_cast<std::uint8_t>((x + y) % 7 == 0 ? 0xFF : 0x20);
        }
    }
    return image;
}

/// The bytes of a little-endian TIFF file that neither its header, nor a strip, nor its first directory or the values
/// that its entries point at cover, as TIFF 6.0 lays them out.
std::vector<std::size_t> uncoveredBytes(const std::string& file)
{
    const auto number = [&](std::size_t at, std::size_t size) {
        std::uint32_t value = 0;
        for (std::size_t byte = 0; byte < size; ++byte)
            value |= std::uint32_t(std::uint8_t(file.at(at + byte))) << (8 * byte);
        return value;
    };
    constexpr std::size_t kHeaderBytes = 8, kEntryBytes = 12, kInlineBytes = 4;
    constexpr std::uint16_t kStripOffsets = 273, kStripByteCounts = 279;
    const std::map<std::uint32_t, std::size_t> bytesOfType = {{1, 1}, {2, 1}, {3, 2}, {4, 4}, {5, 8}, {7, 1}};

    std::vector<bool> covered(file.size());
    const auto cover = [&](std::size_t from, std::size_t count) {
        for (std::size_t at = from; at < from + count && at < covered.size(); ++at)
            covered[at] = true;
    };
    cover(0, kHeaderBytes);
    const std::size_t directory = number(4, 4);
    const std::size_t entries = number(directory, 2);
    cover(directory, 2 + entries * kEntryBytes + 4);
    std::vector<std::uint32_t> stripOffsets, stripCounts;
    for (std::size_t entry = 0; entry < entries; ++entry) {
        const std::size_t at = directory + 2 + entry * kEntryBytes;
        const std::uint32_t tag = number(at, 2), type = number(at + 2, 2), count = number(at + 4, 4);
        const std::size_t valueBytes = bytesOfType.at(type) * count;
        const std::size_t values = valueBytes > kInlineBytes ? number(at + 8, 4) : at + 8;
        cover(values, valueBytes);
        if (tag == kStripOffsets || tag == kStripByteCounts) {
            std::vector<std::uint32_t>& list = tag == kStripOffsets ? stripOffsets : stripCounts;
            for (std::uint32_t value = 0; value < count; ++value)
                list.push_back(number(values + value * bytesOfType.at(type), bytesOfType.at(type)));
        }
    }
    for (std::size_t strip = 0; strip < std::min(stripOffsets.size(), stripCounts.size()); ++strip)
        cover(stripOffsets[strip], stripCounts[strip]);

    std::vector<std::size_t> uncovered;
    for (std::size_t at = 0; at < file.size(); ++at)
        if (!covered[at])
            uncovered.push_back(at);
    return uncovered;
}

/// Leaves freed blocks of many sizes full of a pattern, for the next allocations to take over.
void soilTheHeap()
{
    constexpr char kPattern = '\xA5';
    std::vector<std::unique_ptr<char[]>> blocks;
    for (std::size_t size = 64; size <= (std::size_t{1} << 20); size += size / 4) {
        blocks.push_back(std::make_unique_for_overwrite<char[]>(size));
        std::fill_n(blocks.back().get(), size, kPattern);
    }
}

TEST(ImageFile, ATiffFileHoldsZerosWhereItsEncoderAlignsItsDirectory)
{
    const TemporaryFolder folder;
    // Of these sizes, some give compressed strips of an odd length, which the encoder pads to align the directory.
    int padded = 0;
    for (const std::uint32_t width : {1u, 7u, 30u, 97u, 301u}) {
        SCOPED_TRACE(width);
        const std::filesystem::path path = folder.path() / "picture.tif";
        soilTheHeap();
        writeImageFile(stripes(width, 40), ImageFormat::Tiff, {}, path);
        const std::string file = fileContents(path);
        ASSERT_EQ(file.substr(0, 2), "II");
        for (const std::size_t at : uncoveredBytes(file)) {
            EXPECT_EQ(file[at], 0) << "at " << at;
            ++padded;
        }
    }
    EXPECT_GT(padded, 0) << "no size gave the encoder a reason to pad";
}

/// 0xRRGGBB of a pixel, x across and y down from the top left corner.
std::uint32_t pixelOf(const PvGiMemoryImage& picture, std::uint32_t x, std::uint32_t y)
{
    PvGiMemoryImage& lines = const_cast<PvGiMemoryImage&>(picture);
    const std::span<const std::uint8_t> line = lines.scanLine(picture.heightInPixels() - 1 - y);
    return std::uint32_t{line[3 * x + 2]} << 16 | std::uint32_t{line[3 * x + 1]} << 8 | line[3 * x];
}

TEST(ImageFile, EveryFormatInEveryModeKeepsThePictureAndLeavesItsPixelsAsTheyWere)
{
    struct Format {
        ImageFormat format;
        /// In true colour, every pixel as it was: the picture has fewer colours than a GIF palette.
        bool isExact;
    };
    constexpr Format kFormats[] = {{ImageFormat::Bmp, true},  {ImageFormat::Jpeg, false}, {ImageFormat::Gif, true},
                                   {ImageFormat::Tiff, true}, {ImageFormat::Png, true},   {ImageFormat::Tga, true}};
    const TemporaryFolder folder;
    // An odd width, whose lines end in padding.
    const PvGiMemoryImage picture = stripes(33, 21);
    const PvBinaryData before(picture.scanLineData().begin(), picture.scanLineData().end());
    for (const Format& format : kFormats) {
        for (const ColorMode mode : {ColorMode::TrueColor, ColorMode::Grayscale, ColorMode::BlackAndWhite}) {
            SCOPED_TRACE(testing::Message() << extensionOf(format.format) << " in mode " << static_cast<int>(mode));
            const std::filesystem::path path = folder.path() / ("picture" + std::string(extensionOf(format.format)));
            writeImageFile(picture, format.format, {.mode = mode, .background = kBlack}, path);
            const LoadedPicture loaded(path);
            ASSERT_EQ(loaded.width(), 33);
            ASSERT_EQ(loaded.height(), 21);
            EXPECT_TRUE(std::equal(before.begin(), before.end(), picture.scanLineData().begin()));
            if (!format.isExact || mode != ColorMode::TrueColor)
                continue;
            int differing = 0;
            for (std::uint32_t y = 0; y < 21; ++y)
                for (std::uint32_t x = 0; x < 33; ++x)
                    differing += loaded.pixel(int(x), int(y)) != pixelOf(picture, x, y);
            EXPECT_EQ(differing, 0);
        }
    }
}

} // namespace

/// A picture whose folder's entry the disk loses once the picture is renamed into place fails as a lost write does,
/// in PNG, whose encoder writes its own file, as in the formats that FreeImage encodes.
TEST(ImageFile, APictureWhoseFolderTheDiskLosesFailsToBeWritten)
{
    const TemporaryFolder folder;
    for (const ImageFormat format : {ImageFormat::Png, ImageFormat::Bmp}) {
        const std::filesystem::path path = folder.path() / "picture";
        const LateWriteError lost(EIO, LateWriteError::Of::Folders);
        try {
            writeImageFile(stripes(8, 8), format, {}, path);
            ADD_FAILURE() << "a picture whose folder the disk lost is written";
        } catch (const PvError& error) {
            EXPECT_EQ(error.code(), PvResult::FileWriteError);
            EXPECT_EQ(error.message().toUtf8(),
                      "Cannot write " + path.string() + ": " + std::error_code(EIO, std::generic_category()).message());
        }
    }
}

/// A picture wider or higher than its format's header can state is refused, and no file is left: GIF and TGA keep each
/// side in 16 bits, libjpeg takes 65,500 pixels a side at most. One pixel less is written whole.
TEST(ImageFile, APictureWiderThanItsFormatHoldsIsRefusedAndLeavesNoFile)
{
    struct Limit {
        ImageFormat format;
        std::uint32_t largestSide;
    };
    constexpr Limit kLimits[] = {{ImageFormat::Gif, 65535}, {ImageFormat::Tga, 65535}, {ImageFormat::Jpeg, 65500}};
    const TemporaryFolder folder;
    for (const Limit& limit : kLimits) {
        SCOPED_TRACE(extensionOf(limit.format));
        const std::filesystem::path path = folder.path() / ("picture" + std::string(extensionOf(limit.format)));
        try {
            writeImageFile(stripes(limit.largestSide + 1, 2), limit.format, {}, path);
            ADD_FAILURE() << "a picture wider than the format holds is written";
        } catch (const PvError& error) {
            EXPECT_EQ(error.code(), PvResult::OutOfRange);
            EXPECT_THAT(error.message().toUtf8(), testing::HasSubstr(std::to_string(limit.largestSide + 1) + " by 2"));
        }
        EXPECT_FALSE(std::filesystem::exists(path));
        writeImageFile(stripes(limit.largestSide, 2), limit.format, {}, path);
        EXPECT_EQ(LoadedPicture(path).width(), static_cast<int>(limit.largestSide));
    }
}

/// A BMP file states its size in 32 bits: its 54 bytes of headers, the 1,024 of a grey palette, and lines padded to
/// four bytes must come to 4 GiB less one byte at most. 65,536 pixels make lines of 196,608 bytes in colour and of
/// 65,536 in grey.
TEST(ImageFile, ABmpFileOfMoreThanFourGigabytesIsRefused)
{
    struct Case {
        ColorMode mode;
        std::int64_t height;
        bool holds;
    };
    constexpr std::int64_t kWidth = 65536;
    constexpr Case kCases[] = {
        {ColorMode::TrueColor, 21845, true},      // 54 + 196,608 × 21,845 = 4,294,901,814
        {ColorMode::TrueColor, 21846, false},     // 4,295,098,422
        {ColorMode::BlackAndWhite, 21846, false}, // kept in colour
        {ColorMode::Grayscale, 65535, true},      // 54 + 1,024 + 65,536 × 65,535 = 4,294,902,838
        {ColorMode::Grayscale, 65536, false},     // 4,294,968,374
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(c.mode) << ", height " << c.height);
        if (c.holds)
            EXPECT_NO_THROW(requireFormatHolds(ImageFormat::Bmp, c.mode, kWidth, c.height));
        else
            EXPECT_THROW(requireFormatHolds(ImageFormat::Bmp, c.mode, kWidth, c.height), PvError);
        EXPECT_NO_THROW(requireFormatHolds(ImageFormat::Png, c.mode, kWidth, c.height));
    }
}
