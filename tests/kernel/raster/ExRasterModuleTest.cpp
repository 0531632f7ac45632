#include "kernel/raster/ExRasterModule.h"
#include "kernel/gi/raster/PvGiMemoryImage.h"
#include "kernel/raster/PvRasterLimits.h"
#include "kernel/raster/PvStreamBufFreeImageIO.h"
#include "kernel/runtime/streams/PvFlatMemStream.h"
#include "kernel/runtime/streams/PvMemoryStream.h"
#include "tests/support/TemporaryFolder.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <cstring>

namespace {

/// A BMP file built field by field, little-endian as the format has it.
class BmpBytes
{
public:
    BmpBytes& u16(std::uint16_t value) { return raw(&value, sizeof value); }
    BmpBytes& u32(std::uint32_t value) { return raw(&value, sizeof value); }
    BmpBytes& i32(std::int32_t value) { return raw(&value, sizeof value); }
    BmpBytes& bytes(std::initializer_list<std::uint8_t> values)
    {
        m_bytes.insert(m_bytes.end(), values);
        return *this;
    }
    BmpBytes& zeros(std::size_t count)
    {
        m_bytes.resize(m_bytes.size() + count);
        return *this;
    }

    /// "BM", the file header and the first 40 bytes of any info header of `headerBytes`.
    static BmpBytes withInfoHeader(std::uint32_t headerBytes, std::int32_t width, std::int32_t height,
                                   std::uint16_t bits, std::uint32_t compression, std::uint32_t pixelOffset)
    {
        BmpBytes file;
        file.bytes({'B', 'M'}).u32(0).u32(0).u32(pixelOffset).u32(headerBytes);
        file.i32(width).i32(height).u16(1).u16(bits).u32(compression).u32(0).i32(3937).i32(3937).u32(0).u32(0);
        return file;
    }

    const PvBinaryData& data() const { return m_bytes; }

private:
    BmpBytes& raw(const void* value, std::size_t size)
    {
        const auto* bytes = static_cast<const std::uint8_t*>(value);
        m_bytes.insert(m_bytes.end(), bytes, bytes + size);
        return *this;
    }

    PvBinaryData m_bytes;
};

/// Blue, green, red and alpha of one pixel of a 32-bit or 24-bit image; the bottom line is 0.
std::array<int, 4> pixelOf(const PvGiRasterImage& image, std::uint32_t x, std::uint32_t line)
{
    PvBinaryData row(image.scanLineBytes());
    image.copyScanLines(row, line, 1);
    const std::size_t bytes = image.bitsPerPixel() / 8;
    const std::uint8_t* pixel = &row[x * bytes];
    return {pixel[0], pixel[1], pixel[2], bytes == 4 ? pixel[3] : 255};
}

struct RasterServices : testing::Test {
    RasterServices() { module->initApp(); }
    ~RasterServices() override { module->uninitApp(); }

    PvSmartPtr<PvGiRasterImage> read(std::span<const std::uint8_t> bytes)
    {
        PvFlatMemStream stream(bytes);
        return module->loadRasterImage(stream);
    }

    /// A picture of `width` by `height` pixels, its top-left quarter red and the rest blue, in FreeImage's `format`.
    static PvBinaryData encoded(FREE_IMAGE_FORMAT format, unsigned width, unsigned height)
    {
        FIBITMAP* bitmap = FreeImage_Allocate(int(width), int(height), 24);
        for (unsigned line = 0; line < height; ++line) {
            BYTE* pixel = FreeImage_GetScanLine(bitmap, int(line));
            for (unsigned x = 0; x < width; ++x, pixel += 3) {
                const bool topLeft = line >= height / 2 && x < width / 2;
                pixel[FI_RGBA_RED] = topLeft ? 255 : 0;
                pixel[FI_RGBA_GREEN] = 0;
                pixel[FI_RGBA_BLUE] = topLeft ? 0 : 255;
            }
        }
        // Each format as it takes a picture: GIF with a palette, the bits and greys in their depths, PFM in
        // floats.
        FIBITMAP* written = bitmap;
        switch (format) {
        case FIF_GIF: written = FreeImage_ColorQuantize(bitmap, FIQ_WUQUANT); break;
        case FIF_PBM:
        case FIF_PBMRAW: written = FreeImage_Threshold(bitmap, 128); break;
        case FIF_PGM:
        case FIF_PGMRAW: written = FreeImage_ConvertToGreyscale(bitmap); break;
        case FIF_PFM: written = FreeImage_ConvertToRGBF(bitmap); break;
        default: break;
        }
        FIMEMORY* memory = FreeImage_OpenMemory();
        EXPECT_TRUE(FreeImage_SaveToMemory(format, written, memory, format == FIF_JPEG ? JPEG_QUALITYSUPERB : 0))
            << FreeImage_GetFormatFromFIF(format);
        if (written != bitmap)
            FreeImage_Unload(written);
        BYTE* bytes = nullptr;
        DWORD size = 0;
        FreeImage_AcquireMemory(memory, &bytes, &size);
        PvBinaryData data(bytes, bytes + size);
        FreeImage_CloseMemory(memory);
        FreeImage_Unload(bitmap);
        return data;
    }

    PvSmartPtr<ExRasterModule> module = pvCreate<ExRasterModule>();
};

TEST_F(RasterServices, ReadsABottomUpAndATopDownBmpWithTheFirstFileRowAtTheirEnds)
{
    for (const std::int32_t height : {2, -2}) {
        // Two rows of one 24-bit pixel, padded to 4 bytes: first grey 10, then grey 200.
        BmpBytes file = BmpBytes::withInfoHeader(40, 1, height, 24, 0, 54);
        file.bytes({10, 10, 10, 0, 200, 200, 200, 0});
        const auto image = read(file.data());
        ASSERT_TRUE(image) << height;
        EXPECT_EQ(image->heightInPixels(), 2U);
        const int firstFileRow = height > 0 ? 0 : 1;
        EXPECT_EQ(pixelOf(*image, 0, firstFileRow)[0], 10) << height;
        EXPECT_EQ(pixelOf(*image, 0, 1 - firstFileRow)[0], 200) << height;
        EXPECT_EQ(image->resolution().unit, 3) << "per metre";
    }
}

/// Headers of 52, 64, 108 and 124 bytes begin with the 40 of the plain one, and their masks come from them.
TEST_F(RasterServices, ReadsTheFirstFortyBytesOfEveryLongerHeader)
{
    for (const std::uint32_t header : {52U, 64U, 108U, 124U}) {
        BmpBytes file = BmpBytes::withInfoHeader(header, 1, 1, 16, 3, 14 + header);
        file.u32(0xF800).u32(0x07E0).u32(0x001F).zeros(header - 52).u16(0xFFFF).zeros(2);
        const auto image = read(file.data());
        ASSERT_TRUE(image) << header;
        EXPECT_EQ(image->widthInPixels(), 1U) << header;
        EXPECT_EQ(image->bitsPerPixel(), 32U) << header;
        // 255 / 31 is 8 and 255 / 63 is 4: full channels of 5 and 6 bits become 248 and 252.
        EXPECT_EQ(pixelOf(*image, 0, 0), (std::array<int, 4>{248, 252, 248, 255})) << header;
    }
}

TEST_F(RasterServices, TakesTheBitFieldMasksOfAFortyByteHeaderFromAfterIt)
{
    BmpBytes file = BmpBytes::withInfoHeader(40, 1, 1, 16, 3, 54 + 12);
    file.u32(0xF800).u32(0x07E0).u32(0x001F).u16(0xF800).zeros(2);
    const auto image = read(file.data());
    ASSERT_TRUE(image);
    EXPECT_EQ(pixelOf(*image, 0, 0), (std::array<int, 4>{0, 0, 248, 255}));
}

TEST_F(RasterServices, ReadsTheRowsOfABmpThatEndsEarly)
{
    BmpBytes file = BmpBytes::withInfoHeader(40, 1, 3, 24, 0, 54);
    file.bytes({7, 7, 7, 0});
    const auto image = read(file.data());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->heightInPixels(), 3U);
    EXPECT_EQ(pixelOf(*image, 0, 0)[0], 7);
    EXPECT_EQ(pixelOf(*image, 0, 2)[0], 0) << "what the file lacks stays empty";
}

TEST_F(RasterServices, DecodesRunLengthsAndDropsWhatFallsOutsideTheImage)
{
    // Two palette entries; a run of 5 pixels of index 1 in a row of 3, then the end of the line and of the image.
    BmpBytes file = BmpBytes::withInfoHeader(40, 3, 1, 8, 1, 54 + 8);
    file.bytes({0, 0, 0, 0, 255, 255, 255, 0}).bytes({5, 1, 0, 0, 0, 1});
    const auto image = read(file.data());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->bitsPerPixel(), 8U);
    ASSERT_EQ(image->paletteSize(), 2U);
    EXPECT_EQ(image->paletteColor(1), 0xFFFFFFFFU);
    PvBinaryData row(image->scanLineBytes());
    image->copyScanLines(row, 0, 1);
    EXPECT_EQ((std::vector<int>(row.begin(), row.begin() + 3)), (std::vector<int>{1, 1, 1}));
}

/// Each of these is refused before any pixel buffer is sized.
TEST_F(RasterServices, RefusesWhatCannotBeAPicture)
{
    const struct {
        const char* name;
        PvBinaryData bytes;
    } cases[] = {
        {"empty", {}},
        {"a signature alone", BmpBytes().bytes({'B', 'M'}).data()},
        {"garbage", BmpBytes().bytes({0x13, 0x37, 0x42, 0x99, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}).data()},
        {"100,000 by 100,000 pixels", BmpBytes::withInfoHeader(40, 100000, 100000, 24, 0, 54).zeros(16).data()},
        {"a negative width", BmpBytes::withInfoHeader(40, -4, 4, 24, 0, 54).zeros(64).data()},
        {"the pixels beyond the file's end", BmpBytes::withInfoHeader(40, 1, 1, 24, 0, 4000).zeros(4).data()},
        {"a header of 20 bytes", BmpBytes().bytes({'B', 'M'}).u32(0).u32(0).u32(34).u32(20).zeros(20).data()},
        {"bit fields without masks", BmpBytes::withInfoHeader(40, 1, 1, 16, 3, 54).zeros(4).data()},
        {"compression 4", BmpBytes::withInfoHeader(40, 1, 1, 24, 4, 54).zeros(4).data()},
        {"a depth of 7 bits", BmpBytes::withInfoHeader(40, 1, 1, 7, 0, 54).zeros(4).data()},
        {"a PNG cut short",
         [] {
             PvBinaryData png = encoded(FIF_PNG, 16, 16);
             png.resize(png.size() / 2);
             return png;
         }()},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(read(c.bytes)) << c.name;
}

/// Files of a few bytes whose headers claim pictures that their bytes cannot hold, or that pass the largest image.
TEST_F(RasterServices, RefusesHeadersThatClaimMoreThanTheFileHolds)
{
    const auto text = [](std::string_view header) {
        PvBinaryData bytes(header.begin(), header.end());
        bytes.resize(bytes.size() + 64);
        return bytes;
    };
    const auto gif = [](std::uint16_t width, std::uint16_t height) {
        // No colour table, then an image of 2-bit codes: its few bytes of data decode to a few hundred pixels.
        return BmpBytes()
            .bytes({'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, ','})
            .u32(0)
            .u16(width)
            .u16(height)
            .bytes({0, 2, 4, 0x84, 0x8F, 0xA9, 0xCB, 0, ';'})
            .data();
    };
    const auto tga = [](std::uint16_t width, std::uint16_t height) {
        return BmpBytes().bytes({0, 0, 2}).zeros(9).u16(width).u16(height).bytes({32, 8}).zeros(64).data();
    };
    const struct {
        const char* name;
        PvBinaryData bytes;
    } cases[] = {
        {"a GIF of 65535 by 65535 pixels", gif(65535, 65535)},
        {"a GIF of 1000 by 1000 pixels in 30 bytes", gif(1000, 1000)},
        {"a binary PPM of 3,456,789 by 6 pixels", text("P6 3456789 6 255\n")},
        {"a text PGM of 1000 by 1000 pixels", text("P2\n# a comment\n1000 1000\n255\n")},
        {"a TGA of 4000 by 4000 pixels", tga(4000, 4000)},
        {"an XPM of a colour word that would overrun FreeImage's buffer",
         text("/* XPM */\nstatic char *x[] = {\n\"2 1 2 1\",\n\". c #000000\",\n\"# c " + std::string(300, 'A') +
              "\",\n\".#\"\n};\n")},
        {"a BMP of 8192 by 8192 pixels of 32 bits without them",
         BmpBytes::withInfoHeader(40, 8192, 8192, 32, 0, 54).zeros(64).data()},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(read(c.bytes)) << c.name;
    EXPECT_TRUE(read(gif(4, 4))) << "the same GIF of 16 pixels";
    EXPECT_TRUE(read(tga(4, 4))) << "the same TGA of 16 pixels";
}

/// A scan of one bit a pixel of an A0 sheet at 400 dots an inch: 24 MB as it is decoded, four times the largest image
/// were it held at 32 bits. Each format that FreeImage writes it in reads as the BMP reader reads it.
TEST_F(RasterServices, ReadsAScanOfOneBitAPixelAsLargeAsItsBitsAllow)
{
    constexpr unsigned kWidth = 18720;
    constexpr unsigned kHeight = 13200;
    static_assert(std::uint64_t{kWidth} * kHeight * 4 > kLargestImageBytes);
    FIBITMAP* scan = FreeImage_Allocate(int(kWidth), int(kHeight), 1);
    BYTE* lastLine = FreeImage_GetScanLine(scan, int(kHeight) - 1);
    lastLine[0] = 0x80; // The top left pixel is of the palette's second colour.
    for (const FREE_IMAGE_FORMAT format : {FIF_PNG, FIF_TIFF, FIF_BMP}) {
        FIMEMORY* memory = FreeImage_OpenMemory();
        ASSERT_TRUE(FreeImage_SaveToMemory(format, scan, memory, 0)) << FreeImage_GetFormatFromFIF(format);
        BYTE* bytes = nullptr;
        DWORD size = 0;
        FreeImage_AcquireMemory(memory, &bytes, &size);
        const auto image = read(std::span(bytes, size));
        FreeImage_CloseMemory(memory);
        ASSERT_TRUE(image) << FreeImage_GetFormatFromFIF(format);
        EXPECT_EQ(image->widthInPixels(), kWidth);
        EXPECT_EQ(image->heightInPixels(), kHeight);
        EXPECT_EQ(image->bitsPerPixel(), 1U) << FreeImage_GetFormatFromFIF(format);
        PvBinaryData line(image->scanLineBytes());
        image->copyScanLines(line, kHeight - 1, 1);
        EXPECT_EQ(line[0] & 0xC0, 0x80) << FreeImage_GetFormatFromFIF(format);
    }
    FreeImage_Unload(scan);
}

/// What FreeImage writes, it and our reading of each header take for the picture it is.
TEST_F(RasterServices, ReadsTheSizeOfEveryFormatThatFreeImageWrites)
{
    for (const FREE_IMAGE_FORMAT format : {FIF_PNG, FIF_JPEG, FIF_TIFF, FIF_TARGA, FIF_GIF, FIF_PPM, FIF_PPMRAW,
                                           FIF_PGM, FIF_PGMRAW, FIF_PBM, FIF_PBMRAW, FIF_XPM, FIF_PFM}) {
        const auto image = read(encoded(format, 16, 8));
        ASSERT_TRUE(image) << FreeImage_GetFormatFromFIF(format);
        EXPECT_EQ(image->widthInPixels(), 16U) << FreeImage_GetFormatFromFIF(format);
        EXPECT_EQ(image->heightInPixels(), 8U) << FreeImage_GetFormatFromFIF(format);
    }
}

/// FreeImage's decoders do not all look at what a read answers: beyond the end they must find zeros, which end their
/// blocks, and not what the buffer held before.
TEST(StreamBufFreeImageIO, FillsWhatLiesBeyondTheEndWithZeros)
{
    const std::array<std::uint8_t, 3> bytes = {1, 2, 3};
    PvFlatMemStream stream(bytes);
    PvStreamBufFreeImageIO io(stream, false);
    std::array<std::uint8_t, 5> buffer = {9, 9, 9, 9, 9};
    EXPECT_EQ(io.procedures()->read_proc(buffer.data(), 1, 5, io.handle()), 3U);
    EXPECT_EQ(buffer, (std::array<std::uint8_t, 5>{1, 2, 3, 0, 0}));
    EXPECT_EQ(io.procedures()->read_proc(buffer.data(), 2, 2, io.handle()), 0U);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_NE(io.procedures()->seek_proc(io.handle(), 1, SEEK_END), 0) << "no seek beyond the end of a file read";
}

TEST_F(RasterServices, DecodesOtherFormatsThroughTheStream)
{
    for (const FREE_IMAGE_FORMAT format : {FIF_PNG, FIF_JPEG, FIF_TIFF, FIF_TARGA}) {
        const auto image = read(encoded(format, 16, 8));
        ASSERT_TRUE(image) << FreeImage_GetFormatFromFIF(format);
        EXPECT_EQ(image->widthInPixels(), 16U);
        EXPECT_EQ(image->heightInPixels(), 8U);
        const auto topLeft = pixelOf(*image, 0, 7);
        EXPECT_GT(topLeft[2], 200) << FreeImage_GetFormatFromFIF(format) << ": red";
        EXPECT_LT(topLeft[0], 60) << FreeImage_GetFormatFromFIF(format) << ": blue";
        EXPECT_GT(pixelOf(*image, 15, 0)[0], 200) << FreeImage_GetFormatFromFIF(format) << ": blue elsewhere";
    }
}

TEST_F(RasterServices, ReadsAFileByItsPathAndNothingForAMissingOne)
{
    const TemporaryFolder folder;
    const PvBinaryData png = encoded(FIF_PNG, 4, 4);
    const auto path = folder.write("plan.png", {reinterpret_cast<const char*>(png.data()), png.size()});
    EXPECT_TRUE(module->loadRasterImage(PvString::fromUtf8(path.string())));
    EXPECT_FALSE(module->loadRasterImage(PvString::fromUtf8((folder.path() / "none.png").string())));
}

/// A picture of 5 by 3 pixels, each of its own colour, in the given order of red and blue.
PvSmartPtr<PvGiMemoryImage> colouredImage(PvGiPixelLayout layout)
{
    auto image = pvCreate<PvGiMemoryImage>(PvGiMemoryImage::Format{
        .width = 5, .height = 3, .bitsPerPixel = layout.bitsPerPixel, .layout = layout, .resolution = {3, 3937, 3937}});
    const bool redFirst = layout == PvGiPixelLayout::rgb() || layout == PvGiPixelLayout::rgba();
    for (std::uint32_t line = 0; line < 3; ++line) {
        std::uint8_t* pixel = image->scanLine(line).data();
        for (std::uint32_t x = 0; x < 5; ++x, pixel += layout.bitsPerPixel / 8) {
            const std::uint8_t red = std::uint8_t(40 * x + 20), green = std::uint8_t(70 * line), blue = 200;
            pixel[0] = redFirst ? red : blue;
            pixel[1] = green;
            pixel[2] = redFirst ? blue : red;
        }
    }
    return image;
}

PvRasterOptions only(const PvRasterOption& option)
{
    return {&option, 1};
}

/// Each lossless format gives back every pixel as it was written, in blue, green, red order whatever the order of
/// the image written; JPEG gives them back near.
TEST_F(RasterServices, WritesEachFormatThatItCanAndReadsItBack)
{
    const struct {
        std::uint32_t code;
        int tolerance;
    } kFormats[] = {{pvRasterFormatCode("BMP "), 0},
                    {pvRasterFormatCode("PNG "), 0},
                    {pvRasterFormatCode("TGA "), 0},
                    {pvRasterFormatCode("TIFF"), 0},
                    {pvRasterFormatCode("JPEG"), 48}};
    for (const auto& format : kFormats) {
        for (const PvGiPixelLayout layout : {PvGiPixelLayout::bgr(), PvGiPixelLayout::rgb()}) {
            const auto written = colouredImage(layout);
            PvMemoryStream stream;
            ASSERT_TRUE(module->writeImage(*written, stream, format.code)) << format.code;
            stream.rewind();
            const auto image = module->loadRasterImage(stream);
            ASSERT_TRUE(image) << format.code;
            EXPECT_EQ(image->widthInPixels(), 5U) << format.code;
            EXPECT_EQ(image->heightInPixels(), 3U) << format.code;
            for (std::uint32_t x = 0; x < 5; ++x) {
                const auto pixel = pixelOf(*image, x, 2);
                EXPECT_NEAR(pixel[0], 200, format.tolerance) << format.code << " blue at " << x;
                EXPECT_NEAR(pixel[1], 140, format.tolerance) << format.code << " green at " << x;
                EXPECT_NEAR(pixel[2], 40 * x + 20, format.tolerance) << format.code << " red at " << x;
            }
        }
    }
}

TEST_F(RasterServices, WritesAGifOfTrueColourInGreysAndNothingOfAFormatItCannotWrite)
{
    const auto written = colouredImage(PvGiPixelLayout::bgr());
    PvMemoryStream gif;
    ASSERT_TRUE(module->writeImage(*written, gif, pvRasterFormatCode("GIF ")));
    gif.rewind();
    const auto image = module->loadRasterImage(gif);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->bitsPerPixel(), 8U);
    for (std::uint32_t index = 0; index < image->paletteSize(); index += 17) {
        const std::uint32_t color = image->paletteColor(index);
        EXPECT_EQ(color & 0xFF, (color >> 8) & 0xFF) << "entry " << index;
        EXPECT_EQ(color & 0xFF, (color >> 16) & 0xFF) << "entry " << index;
    }
    PvMemoryStream icon;
    EXPECT_FALSE(module->writeImage(*written, icon, pvRasterFormatCode("ICO ")));
    EXPECT_EQ(icon.length(), 0U);
}

/// A lower quality and a compression make smaller files of the same picture.
TEST_F(RasterServices, TakesTheQualityOfAJpegAndTheCompressionOfATiffFromItsOptions)
{
    const auto written = pvCreate<PvGiMemoryImage>(PvGiMemoryImage::Format{.width = 64, .height = 64});
    const auto bytesOf = [&](std::uint32_t format, PvRasterOptions options) {
        PvMemoryStream stream;
        EXPECT_TRUE(module->writeImage(*written, stream, format, options)) << format;
        return stream.length();
    };
    constexpr std::uint32_t kJpeg = pvRasterFormatCode("JPEG");
    constexpr std::uint32_t kTiff = pvRasterFormatCode("TIFF");
    EXPECT_LT(bytesOf(kJpeg, only({PvRasterOptionKey::kJpegQuality, 10})),
              bytesOf(kJpeg, only({PvRasterOptionKey::kJpegQuality, 95})));
    EXPECT_LT(bytesOf(kTiff, only({PvRasterOptionKey::kTiffCompression, std::int32_t(pvRasterFormatCode("ZIP "))})),
              bytesOf(kTiff, {}));
}

TEST_F(RasterServices, WritesAFileInTheFormatOfItsNameAndFailsWhereItCannotBeMade)
{
    const TemporaryFolder folder;
    const auto written = colouredImage(PvGiPixelLayout::bgr());
    const PvString png = PvString::fromUtf8((folder.path() / "plan.PNG").string());
    ASSERT_TRUE(module->writeImage(*written, png));
    EXPECT_EQ(module->formatFromFile(png), std::int32_t(pvRasterFormatCode("PNG ")));
    EXPECT_EQ(module->loadRasterImage(png)->widthInPixels(), 5U);
    EXPECT_FALSE(module->writeImage(*written, PvString::fromUtf8((folder.path() / "none" / "plan.png").string())));
    EXPECT_FALSE(module->writeImage(*written, PvString::fromUtf8((folder.path() / "plan.ico").string())));
}

TEST_F(RasterServices, ReadsOnlyTheFormatThatItsOptionAsksFor)
{
    const PvBinaryData png = encoded(FIF_PNG, 4, 4);
    PvBinaryData bmp = BmpBytes::withInfoHeader(40, 1, 1, 24, 0, 54).bytes({1, 2, 3, 0}).data();
    const auto asking = [](std::uint32_t format) {
        return PvRasterOption{PvRasterOptionKey::kFormat, std::int32_t(format)};
    };
    const auto readAs = [&](const PvBinaryData& bytes, const PvRasterOption& option) {
        PvFlatMemStream stream(bytes);
        return module->loadRasterImage(stream, only(option)) != nullptr;
    };
    EXPECT_FALSE(readAs(png, asking(pvRasterFormatCode("JPEG"))));
    EXPECT_TRUE(readAs(png, asking(pvRasterFormatCode("PNG "))));
    EXPECT_FALSE(readAs(bmp, asking(pvRasterFormatCode("PNG "))));
    EXPECT_TRUE(readAs(bmp, asking(pvRasterFormatCode("BMP "))));
    EXPECT_TRUE(readAs(png, {PvRasterOptionKey::kFormat, -1})) << "any format";

    PvFlatMemStream input(png);
    PvMemoryStream output;
    ASSERT_TRUE(module->convertImage(input, output, pvRasterFormatCode("BMP ")));
    EXPECT_EQ(output.tell(), 0U);
    EXPECT_EQ(module->formatFromStream(output), std::int32_t(pvRasterFormatCode("BMP ")));
    EXPECT_EQ(output.tell(), 0U);
}

/// FreeImage's list of extensions and description give both; a format that cannot be written has none.
TEST_F(RasterServices, NamesTheExtensionAndTheFilterOfEachFormatThatItWrites)
{
    PvString filter = u"left over";
    EXPECT_EQ(module->formatExtension(pvRasterFormatCode("ICO "), &filter), u"");
    EXPECT_EQ(filter, u"");
    EXPECT_EQ(module->formatExtension(pvRasterFormatCode("JPEG"), &filter), u".jpg");
    EXPECT_EQ(filter, u"JPEG - JFIF Compliant (*.jpg;*.jif;*.jpeg;*.jpe)");
    EXPECT_EQ(module->formatExtension(pvRasterFormatCode("PNG ")), u".png");
    EXPECT_EQ(module->formatFromFileName(u"plan.Tif"), std::int32_t(pvRasterFormatCode("TIFF")));
    EXPECT_EQ(module->formatFromFileName(u"png"), std::int32_t(pvRasterFormatCode("PNG "))) << "all extension";
    EXPECT_EQ(module->formatFromFileName(u"plan.unknown"), -1);
}

TEST_F(RasterServices, ListsBmpFirstAmongTheFormatsItReads)
{
    ASSERT_FALSE(module->supportedFormats().empty());
    EXPECT_EQ(module->supportedFormats()[0], pvRasterFormatCode("BMP "));
    EXPECT_TRUE(module->isFormatSupported(pvRasterFormatCode("JPEG")));
    EXPECT_TRUE(module->isFormatSupported(pvRasterFormatCode("PNG ")));
    EXPECT_EQ(pvRasterFormatCode("BMP "), 0x20504D42U);
}

} // namespace
