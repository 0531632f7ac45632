#include "app/convert/DrawingFile.h"
#include "app/convert/LayoutExport.h"
#include "app/convert/LayoutRender.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/runtime/streams/PvMemoryStream.h"
#include "tests/support/RealDrawings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

/// The share of pixels in which a recovered drawing's picture may differ from the intact one's.
constexpr double kMostDifferentPixels = 0.02;

/// The R13 to R2000 file header: the number of locator records, where they begin and how long each is.
constexpr std::size_t kLocatorCountAt = 0x15;
constexpr std::size_t kLocatorsAt = 0x19;
constexpr std::size_t kLocatorSize = 9;
constexpr std::uint8_t kObjectMapLocator = 2;

bool isR13ToR2000(const std::string& bytes)
{
    return bytes.starts_with("AC1012") || bytes.starts_with("AC1014") || bytes.starts_with("AC1015");
}

/// The address and size of the object map, as the file header gives them.
std::pair<std::uint32_t, std::uint32_t> objectMapOf(const std::string& bytes)
{
    std::uint32_t count = 0;
    std::memcpy(&count, bytes.data() + kLocatorCountAt, sizeof count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const char* record = bytes.data() + kLocatorsAt + i * kLocatorSize;
        if (static_cast<std::uint8_t>(record[0]) != kObjectMapLocator)
            continue;
        std::pair<std::uint32_t, std::uint32_t> map;
        std::memcpy(&map.first, record + 1, sizeof map.first);
        std::memcpy(&map.second, record + 1 + sizeof map.first, sizeof map.second);
        return map;
    }
    throw std::out_of_range("no object map");
}

std::size_t fileHeaderCrcAt(const std::string& bytes)
{
    std::uint32_t count = 0;
    std::memcpy(&count, bytes.data() + kLocatorCountAt, sizeof count);
    return kLocatorsAt + count * kLocatorSize;
}

PvSmartPtr<PvStreamBuf> memoryFile(const std::string& bytes)
{
    const auto file = pvCreate<PvMemoryStream>();
    file->putBytes({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    file->rewind();
    return file;
}

/// The model layout's pixels, drawn as the batch draws them.
std::vector<std::uint8_t> modelPixels(PvDbDatabase& drawing)
{
    ConversionOptions options;
    options.size = {300, 300};
    prepareLayoutForExport(drawing, pvDbGetLayoutIdOfBlock(drawing.getModelSpaceId()), options);
    const PvSmartPtr<PvGiRasterImage> raster = renderCurrentLayout(drawing, options);
    std::vector<std::uint8_t> pixels(std::size_t{raster->scanLineBytes()} * raster->heightInPixels());
    raster->copyScanLines(pixels, 0, raster->heightInPixels());
    return pixels;
}

double differentShare(const std::vector<std::uint8_t>& picture, const std::vector<std::uint8_t>& expected)
{
    if (picture.size() != expected.size())
        return 1;
    std::size_t different = 0;
    for (std::size_t i = 0; i < picture.size(); ++i)
        different += picture[i] != expected[i];
    return double(different) / double(std::max<std::size_t>(picture.size(), 1));
}

} // namespace

/// A drawing whose object map or file header is damaged recovers whole, and draws as the intact file does.
TEST(RecoveredDrawing, DrawsAsTheIntactFile)
{
    REQUIRE_REAL_DRAWINGS();
    int compared = 0;
    for (const char* folder : {"dwg", "twins"}) {
        for (const std::filesystem::path& path : realDrawings(folder, ".dwg")) {
            std::ifstream in(path, std::ios::binary);
            const std::string original{std::istreambuf_iterator<char>(in), {}};
            if (!isR13ToR2000(original))
                continue;
            SCOPED_TRACE(path.filename().string());
            ApplicationHost host;
            const PvDbDatabasePtr intact = readDrawing(host, path);
            const std::vector<std::uint8_t> expected = modelPixels(*intact);
            const auto [mapAt, mapSize] = objectMapOf(original);
            for (const std::size_t damagedByte : {std::size_t{mapAt + mapSize / 3}, fileHeaderCrcAt(original)}) {
                SCOPED_TRACE(damagedByte);
                std::string damaged = original;
                damaged[damagedByte] = static_cast<char>(~damaged[damagedByte]);
                PvDbAuditInfo audit;
                const PvDbDatabasePtr recovered = host.recoverFile(memoryFile(damaged), &audit);
                EXPECT_GT(audit.numErrors(), 0);
                EXPECT_LE(differentShare(modelPixels(*recovered), expected), kMostDifferentPixels);
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 0);
}
