#include "import/dwf/w2d/images/EmbeddedImageDef.h"
#include "import/dwf/w2d/images/W2dImageBytes.h"
#include "kernel/db/entities/images/PvDbRasterImage.h"
#include "kernel/runtime/streams/PvFlatMemStream.h"
#include "kernel/runtime/streams/PvStreamBuf.h"
#include "tests/import/dwf/w2d/W2dSheetFixture.h"
#include "tests/import/dwf/w2d/W2dStreamWriter.h"
#include "tests/support/TemporaryFolder.h"

namespace {

std::vector<std::uint8_t> allBytes(PvStreamBuf& stream)
{
    stream.rewind();
    const PvBinaryData bytes = stream.readBytes(stream.length());
    return {bytes.begin(), bytes.end()};
}

W2dImage imageOf(W2dImageFormat format, std::uint16_t columns, std::uint16_t rows, std::vector<std::uint8_t> data)
{
    W2dImage image;
    image.format = static_cast<std::uint8_t>(format);
    image.columns = columns;
    image.rows = rows;
    image.data = std::move(data);
    image.maxCorner = {columns * 10, rows * 10};
    return image;
}

std::uint32_t little32(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

TEST(W2dImageBytes, AnRgbImageBecomesABmpOfPaddedRowsFromTheBottomWithRedAndBlueExchanged)
{
    // 3 pixels of 3 bytes: rows of 9 bytes and 3 of padding.
    const W2dImage image =
        imageOf(W2dImageFormat::Rgb, 3, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19});
    const std::vector<std::uint8_t> bmp = allBytes(*imageToBmpStream(image));
    constexpr std::size_t kPixels = 54;
    ASSERT_EQ(bmp.size(), kPixels + 2 * 12);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(little32(bmp, 2), bmp.size());
    EXPECT_EQ(little32(bmp, 10), kPixels);
    EXPECT_EQ(little32(bmp, 18), 3u);
    EXPECT_EQ(little32(bmp, 22), 2u);
    EXPECT_EQ(bmp[28], 24); // bits per pixel
    const std::vector<std::uint8_t> firstRow(bmp.begin() + kPixels, bmp.begin() + kPixels + 9);
    EXPECT_EQ(firstRow, (std::vector<std::uint8_t>{13, 12, 11, 16, 15, 14, 19, 18, 17})); // the image's last row
}

TEST(W2dImageBytes, AMappedImageCarriesItsColourMapAsThePalette)
{
    W2dImage image = imageOf(W2dImageFormat::Mapped, 2, 1, {0, 1});
    image.colourMap = {0xFF102030, 0xFF405060};
    const std::vector<std::uint8_t> bmp = allBytes(*imageToBmpStream(image));
    EXPECT_EQ(little32(bmp, 10), 54u + 8);
    EXPECT_EQ(little32(bmp, 54), 0xFF102030u); // blue, green, red, reserved
    EXPECT_EQ(bmp[28], 8);
}

TEST(W2dImageBytes, CompressedFormatsKeepTheirBytesAndPixelsThatTheDataLacksMakeNoImage)
{
    const std::vector<std::uint8_t> jpeg = {0xFF, 0xD8, 0xFF, 0xD9};
    EXPECT_EQ(allBytes(*imageToBmpStream(imageOf(W2dImageFormat::Jpeg, 100, 100, jpeg))), jpeg);
    EXPECT_EQ(imageFileExtension(static_cast<std::uint8_t>(W2dImageFormat::Jpeg)), u".jpg");
    // 4 x 4 RGBA pixels need 64 bytes; the data holds 63.
    EXPECT_FALSE(imageToBmpStream(imageOf(W2dImageFormat::Rgba, 4, 4, std::vector<std::uint8_t>(63))));
    EXPECT_TRUE(imageToBmpStream(imageOf(W2dImageFormat::Rgba, 4, 4, std::vector<std::uint8_t>(64))));
}

class W2dImages : public W2dSheet
{};

TEST_F(W2dImages, ImagesShareADefinitionByIdentifierWithinASheetOnly)
{
    const W2dImage identified = [] {
        W2dImage image = imageOf(W2dImageFormat::Rgb, 1, 1, {1, 2, 3});
        image.identifier = 9;
        return image;
    }();
    const W2dImage anonymous = imageOf(W2dImageFormat::Rgb, 1, 1, {1, 2, 3});
    W2dStreamWriter writer;
    writer.image(identified).image(identified).image(anonymous).image(anonymous);
    readSheet(writer.bytes());
    readSheet(writer.bytes());
    const auto images = entitiesOf<PvDbRasterImage>();
    ASSERT_EQ(images.size(), 8u);
    EXPECT_EQ(images[0]->imageDefId(), images[1]->imageDefId());
    EXPECT_NE(images[2]->imageDefId(), images[3]->imageDefId());
    EXPECT_NE(images[0]->imageDefId(), images[4]->imageDefId()); // the next sheet makes its own
    EXPECT_TRUE(images[0]->isSetDisplayFlag(PvDbRasterImage::kShow | PvDbRasterImage::kShowUnaligned));
    EXPECT_FALSE(images[0]->isSetDisplayFlag(PvDbRasterImage::kTransparent));
}

TEST_F(W2dImages, AnImageThatItsDataCannotFillIsLeftOutWithAWarning)
{
    W2dStreamWriter writer;
    writer.image(imageOf(W2dImageFormat::Rgb, 100, 100, {1, 2, 3})).polyline({{0, 0}, {10, 10}});
    EXPECT_TRUE(readSheet(writer.bytes()).complete);
    EXPECT_TRUE(entitiesOf<PvDbRasterImage>().empty());
    EXPECT_EQ(host.warnings.size(), 1u);
}

TEST_F(W2dImages, SavingTheDrawingWritesEachImageBesideItUnderOnePlainName)
{
    TemporaryFolder folder;
    const std::string drawing = (folder.path() / "plan.dwg").string();
    const auto png = std::vector<std::uint8_t>{0x89, 'P', 'N', 'G', 1, 2, 3};
    const struct {
        bool stable;
        PvString stableName;
        const char* expected;
    } cases[] = {
        {true, u"Image1", "plan_Image1.png"},
        {false, u"", "image0.png"},
        {false, u"", "image1.png"}, // image0.png is there now
        {true, u"..\\..\\evil", "plan_evil.png"},
        {true, u"..", "image2.png"},
    };
    std::vector<PvDbObjectId> ids;
    for (const auto& c : cases) {
        const EmbeddedImage made = createEmbeddedImageDef(
            *database, pvCreate<PvFlatMemStream>(std::span<const std::uint8_t>(png)), 1, 1, c.stable);
        made.definition->setExtension(u".png");
        made.definition->setStableName(c.stableName);
        ids.push_back(made.id);
    }
    pvSystemEvents().fire(&PvRxEventReactor::databaseSaved, *database, PvStringView(PvString::fromUtf8(drawing)));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto definition = ids[i].safeOpenObject<EmbeddedImageDef>();
        const std::filesystem::path written = folder.path() / cases[i].expected;
        EXPECT_EQ(definition->sourcePath(), PvString::fromUtf8(written.string())) << cases[i].expected;
        EXPECT_EQ(fileContents(written), std::string(png.begin(), png.end())) << cases[i].expected;
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), std::filesystem::directory_iterator()),
              5);
}

} // namespace
