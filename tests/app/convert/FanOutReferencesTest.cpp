// Blocks that each insert the next twice: spread side by side, stacked in one place, mirrored, turned and halved into
// copies far smaller than a pixel. Each picture is the one that the same fan gives where the two copies of each
// block differ in a property that draws nothing different, so that no copy may be left out: on every device, to the
// byte.
#include "app/convert/DrawingFile.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/layout/PvDbLayouts.h"
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/app/convert/RenderedBytes.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

/// Blocks B1 to B(levels) over B0, a red line and a green circle after it, so that a pixel that both reach shows the
/// order in which they were drawn.

/// Where block B(level) places its second copy of B(level - 1), beside the first at the origin.
struct FanKind {
    const char* name;
    Placement (*first)(int level);
    Placement (*second)(int level);
};

/// Each level doubles the fan along x or along y, by turns.
double stride(int level)
{
    return std::ldexp(1.0, (level - 1) / 2);
}
bool isAlongX(int level)
{
    return level % 2 == 1;
}
Placement besideFirst(int level, double apart)
{
    return isAlongX(level) ? Placement{.x = apart * stride(level)} : Placement{.y = apart * stride(level)};
}

/// Each copy is half of the block that holds it: the fan stays a unit square, and its copies shrink far below a pixel.
Placement halfOf(int level, double offset)
{
    return isAlongX(level) ? Placement{.x = offset, .xScale = 0.5} : Placement{.y = offset, .yScale = 0.5};
}

const FanKind kFanKinds[] = {
    {"spread", [](int) { return Placement{}; }, [](int level) { return besideFirst(level, 1); }},
    {"stacked", [](int) { return Placement{}; }, [](int) { return Placement{}; }},
    {"mirrored", [](int) { return Placement{}; },
     [](int level) {
         Placement mirrored = besideFirst(level, 2);
         mirrored.xScale = -1;
         return mirrored;
     }},
    {"turned", [](int) { return Placement{}; },
     [](int level) {
         Placement turned = besideFirst(level, 2);
         turned.rotation = 90;
         return turned;
     }},
    {"halved", [](int level) { return halfOf(level, 0); }, [](int level) { return halfOf(level, 0.5); }},
};

/// The second copy of each block draws with a linetype scale of 2 where `areCopiesAlike` is false: its line and
/// circle are continuous, and draw as they do with a scale of 1.
std::string fanDrawing(const FanKind& kind, int levels, bool areCopiesAlike)
{
    std::string blocks = block("B0", groups(0, "LINE", 8, 0, 100, "AcDbEntity", 62, 1, 100, "AcDbLine", 10, 0, 20, 0,
                                            30, 0, 11, 0.6, 21, 0.3, 31, 0) +
                                         groups(0, "CIRCLE", 8, 0, 100, "AcDbEntity", 62, 3, 100, "AcDbCircle", 10, 0.3,
                                                20, 0.3, 30, 0, 40, 0.2));
    const std::string unlike = areCopiesAlike ? "" : "48|2|";
    for (int level = 1; level <= levels; ++level) {
        const std::string inner = "B" + std::to_string(level - 1);
        std::string second = insert(inner, kind.second(level));
        second.insert(second.find("100|AcDbBlockReference|"), unlike);
        blocks += block("B" + std::to_string(level), insert(inner, kind.first(level)) + second);
    }
    return dxfFile(blocks, insert("B" + std::to_string(levels)));
}

std::vector<std::uint8_t> modelBytes(const std::filesystem::path& file, const char* device, PixelSize size)
{
    ApplicationHost host;
    const PvDbDatabasePtr drawing = readDrawing(host, file);
    ConversionOptions options;
    options.size = size;
    options.deviceModule = PvString::fromUtf8(device);
    return renderLayoutBytes(*drawing, pvDbGetLayoutIdOfBlock(drawing->getModelSpaceId()), options).bytes;
}

/// A fan of 4,096 copies in a picture in which they are several pixels across, and one of 16,384 in which they are
/// far less than one.
struct FanPicture {
    int levels;
    PixelSize size;
};
constexpr FanPicture kFanPictures[] = {{12, {400, 400}}, {14, {77, 64}}};
constexpr const char* kDevices[] = {"WinOpenGL.pvd", "WinBitmap.pvd", "WinGDI.pvd"};

TEST(FanOutReferences, DrawTheSamePictureAsCopiesThatDifferInProperties)
{
    const TemporaryFolder folder;
    for (const FanKind& kind : kFanKinds) {
        for (const auto& [levels, size] : kFanPictures) {
            const std::string name = std::string(kind.name) + "-" + std::to_string(levels);
            const std::filesystem::path alike = folder.write(name + "-alike.dxf", fanDrawing(kind, levels, true));
            const std::filesystem::path unlike = folder.write(name + "-unlike.dxf", fanDrawing(kind, levels, false));
            for (const char* device : kDevices) {
                SCOPED_TRACE(name + " on " + device + " in " + std::to_string(size.width) + " pixels wide");
                const std::vector<std::uint8_t> picture = modelBytes(alike, device, size);
                EXPECT_TRUE(picture == modelBytes(unlike, device, size));
                EXPECT_FALSE(picture.empty());
            }
        }
    }
}

} // namespace
