#include "app/convert/DrawingFile.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/entities/images/PvDbRasterImageDef.h"
#include "tests/app/convert/LoadedPicture.h"
#include "tests/app/convert/RecordingObserver.h"
#include "tests/support/TemporaryFolder.h"

#include <FreeImage.h>
#include <gmock/gmock.h>

#include <sstream>

namespace {

constexpr std::uint32_t kRed = 0xFF0000;
constexpr int kImageSide = 40;

/// A drawing of one image definition that names `file`, placed twice: a 40-unit square at the origin and a 20-unit
/// one beside it, 70 by 40 units in all.
std::string imagesDrawing(const std::string& file)
{
    std::ostringstream dxf;
    const auto image = [&](const char* handle, double x, double side) {
        dxf << "0\nIMAGE\n5\n"
            << handle << "\n8\n0\n100\nAcDbEntity\n100\nAcDbRasterImage\n10\n"
            << x << "\n20\n0\n30\n0\n11\n"
            << side / kImageSide << "\n21\n0\n31\n0\n12\n0\n22\n"
            << side / kImageSide << "\n32\n0\n13\n"
            << kImageSide << "\n23\n"
            << kImageSide << "\n340\nA0\n70\n1\n";
    };
    dxf << "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
    image("B0", 0, 40);
    image("B1", 50, 20);
    dxf << "0\nENDSEC\n0\nSECTION\n2\nOBJECTS\n0\nIMAGEDEF\n5\nA0\n100\nAcDbRasterImageDef\n1\n"
        << file << "\n10\n"
        << kImageSide << "\n20\n"
        << kImageSide << "\n11\n1\n21\n1\n280\n1\n0\nENDSEC\n0\nEOF\n";
    return dxf.str();
}

std::string redPng()
{
    FIBITMAP* bitmap = FreeImage_Allocate(kImageSide, kImageSide, 24);
    RGBQUAD red{.rgbBlue = 0, .rgbGreen = 0, .rgbRed = 255, .rgbReserved = 0};
    FreeImage_FillBackground(bitmap, &red);
    FIMEMORY* memory = FreeImage_OpenMemory();
    FreeImage_SaveToMemory(FIF_PNG, bitmap, memory);
    BYTE* bytes = nullptr;
    DWORD size = 0;
    FreeImage_AcquireMemory(memory, &bytes, &size);
    std::string png(reinterpret_cast<const char*>(bytes), size);
    FreeImage_CloseMemory(memory);
    FreeImage_Unload(bitmap);
    return png;
}

struct RasterImages : testing::Test {
    TemporaryFolder folder;
    RecordingObserver heard;

    LoadedPicture converted(const std::string& imageFile)
    {
        const auto drawing = folder.write("images.dxf", imagesDrawing(imageFile));
        ConversionOptions options;
        options.size = {300, 200};
        options.format = ImageFormat::Png;
        options.outputFolder = folder.path() / "out";
        std::filesystem::create_directories(options.outputFolder);
        heard = convert({drawing}, options);
        EXPECT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
        return LoadedPicture(options.outputFolder / "images-Model.png");
    }
};

TEST_F(RasterImages, ShowTheirFilesPixelsDecodedOnceForEveryPlacement)
{
    folder.write("plan.png", redPng());
    const LoadedPicture picture = converted("plan.png");
    // 70 by 40 units fit 300 by 200 pixels at more than 4 pixels a unit: the squares cover 1600 and 400 square units.
    constexpr int kLeastPixelsPerUnit = 4;
    EXPECT_GT(picture.count(kRed, 30), (1600 + 400) * kLeastPixelsPerUnit * kLeastPixelsPerUnit * 8 / 10);
    EXPECT_THAT(heard.warnings, testing::Not(testing::Contains(testing::HasSubstr("plan.png"))));

    ApplicationHost host;
    const PvDbDatabasePtr drawing = readDrawing(host, folder.path() / "images.dxf");
    const auto definition = drawing->getObjectId(PvDbHandle(0xA0)).openObject<PvDbRasterImageDef>();
    ASSERT_TRUE(definition);
    const PvSmartPtr<PvGiRasterImage> first = definition->loadedImage(true);
    ASSERT_TRUE(first);
    EXPECT_EQ(definition->loadedImage(true), first) << "read once";
    EXPECT_EQ(definition->imageSize(), PvGeVector2d(kImageSide, kImageSide));
}

/// Missing, cut short, garbled, empty, or claiming more pixels than can be held: the frames show, and the log names
/// the file once.
TEST_F(RasterImages, ShowTheirFramesAndAWarningEachWithoutPixels)
{
    const std::string bmpHeader("BM\0\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\xA0\x86\x01\0\xA0\x86\x01\0\x01\0\x18\0", 30);
    const std::pair<const char*, std::string> cases[] = {
        {"missing.png", {}}, {"short.png", redPng().substr(0, 60)},           {"garbled.png", std::string(200, '\x5A')},
        {"empty.png", ""},   {"huge.bmp", bmpHeader + std::string(24, '\0')},
    };
    for (const auto& [name, bytes] : cases) {
        if (std::string_view(name) != "missing.png")
            folder.write(name, bytes);
        const LoadedPicture picture = converted(name);
        EXPECT_EQ(picture.count(kRed, 30), 0) << name;
        EXPECT_GT(picture.countGreyInk(), 100) << name << ": the frames";
        EXPECT_EQ(std::ranges::count_if(
                      heard.warnings,
                      [&, file = name](const std::string& warning) { return warning.find(file) != warning.npos; }),
                  1)
            << name << ": " << testing::PrintToString(heard.warnings);
    }
}

} // namespace
