// Attributes and their definitions in references of every kind, written by the test as DXF: constant, invisible,
// preset and locked ones, justified every way, in mirrored, turned and scaled references and in arrays of multiple
// inserts, under each attribute display mode. Each draws alike on every device, through the cache and shared blocks,
// and from its DWG and DXF records of every version.
#include "app/convert/DrawingFile.h"
#include "app/host/ApplicationHost.h"
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/app/convert/LoadedPicture.h"
#include "tests/app/convert/RecordingObserver.h"
#include "tests/support/TemporaryFolder.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace {

constexpr int kPictureSide = 400;
/// Text may move by a pixel when its records are refiled.
constexpr double kAlike = 0.99;

/// The flags of an attribute or its definition, group 70.
enum AttributeFlag { kVisible = 0, kInvisible = 1, kConstant = 2, kPreset = 8, kLockedInBlock = 16 };

/// The values of the attribute display mode, ATTMODE.
enum AttributeMode { kNone = 0, kVisibleOnes = 1, kAll = 2 };

struct Attribute {
    double x, y;
    const char* text;
    int flags = kVisible;
    double height = 0.5;
    double degrees = 0;
    int horizontal = 0, vertical = 0;
};

/// An attribute, or a definition with the prompt "P", at (x, y) or, justified, aligned there.
std::string attribute(const Attribute& a, bool isDefinition)
{
    const bool justified = a.horizontal != 0 || a.vertical != 0;
    std::string record = groups(0, isDefinition ? "ATTDEF" : "ATTRIB", 8, 0, 100, "AcDbEntity", 100, "AcDbText", 10,
                                a.x, 20, a.y, 30, 0, 40, a.height, 1, a.text, 50, a.degrees);
    if (justified)
        record += groups(72, a.horizontal, 11, a.x, 21, a.y, 31, 0);
    if (isDefinition)
        record += groups(100, "AcDbAttributeDefinition", 3, "P");
    else
        record += groups(100, "AcDbAttribute");
    record += groups(2, std::string("T") + a.text, 70, a.flags);
    if (justified)
        record += groups(74, a.vertical);
    return record;
}

std::string box(double x0, double y0, double x1, double y1)
{
    std::string lines;
    const double corners[][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
    for (int i = 0; i < 4; ++i)
        lines += groups(0, "LINE", 8, 0, 100, "AcDbEntity", 100, "AcDbLine", 10, corners[i][0], 20, corners[i][1], 30,
                        0, 11, corners[i + 1][0], 21, corners[i + 1][1], 31, 0);
    return lines;
}

/// The block "B": a box 4 by 2 with a constant definition, a variable one and an invisible constant one, each of
/// which stands where the reference's attributes do not. The anonymous block "*U5" of a circle stands for the
/// representation of a dynamic block.
std::string blocks()
{
    const std::string definitions = attribute({0.2, 0.2, "CONST", kConstant}, true) +
                                    attribute({0.2, 1.2, "VAR", kVisible}, true) +
                                    attribute({2.2, 1.2, "HID", kConstant | kInvisible}, true);
    return groups(0, "BLOCK", 8, 0, 100, "AcDbEntity", 100, "AcDbBlockBegin", 2, "B", 70, 2, 10, 0, 20, 0, 30, 0, 3,
                  "B") +
           box(0, 0, 4, 2) + definitions + groups(0, "ENDBLK", 8, 0, 100, "AcDbEntity", 100, "AcDbBlockEnd") +
           groups(0, "BLOCK", 8, 0, 100, "AcDbEntity", 100, "AcDbBlockBegin", 2, "*U5", 70, 1, 10, 0, 20, 0, 30, 0, 3,
                  "*U5", 0, "CIRCLE", 8, 0, 100, "AcDbEntity", 100, "AcDbCircle", 10, 0, 20, 0, 30, 0, 40, 1, 0,
                  "ENDBLK", 8, 0, 100, "AcDbEntity", 100, "AcDbBlockEnd");
}

struct Reference {
    double x, y;
    double xScale = 1, yScale = 1, degrees = 0;
    int columns = 1, rows = 1;
};

/// A reference to "B" whose attributes stand where its block places the point (ax, ay) of the block, turned with it.
std::string reference(const Reference& r, std::vector<Attribute> attributes)
{
    const double turn = r.degrees * std::numbers::pi / 180;
    std::string record =
        groups(0, "INSERT", 8, 0, 100, "AcDbEntity", 100, "AcDbBlockReference", 66, attributes.empty() ? 0 : 1, 2, "B",
               10, r.x, 20, r.y, 30, 0, 41, r.xScale, 42, r.yScale, 43, 1, 50, r.degrees);
    if (r.columns > 1 || r.rows > 1)
        record += groups(70, r.columns, 71, r.rows, 44, 5, 45, 3);
    for (Attribute& a : attributes) {
        const double bx = a.x * r.xScale, by = a.y * r.yScale;
        a.x = r.x + bx * std::cos(turn) - by * std::sin(turn);
        a.y = r.y + bx * std::sin(turn) + by * std::cos(turn);
        a.degrees += r.degrees;
        a.height *= std::abs(r.yScale);
        record += attribute(a, false);
    }
    if (!attributes.empty())
        record += groups(0, "SEQEND", 8, 0, 100, "AcDbEntity");
    return record;
}

/// Placements far enough apart that their arrays do not meet: plain, mirrored, turned a quarter, scaled and
/// turned, and squashed, mirrored upside down and turned past a half.
const Reference kPlacements[] = {
    {0, 0}, {40, 0, -1}, {60, 0, 1, 1, 90}, {80, 0, 2, 2, 30}, {130, 0, 1.5, -0.5, 200},
};

/// Attributes of every flag in references of every placement, and an array of them; without the invisible ones
/// where `withInvisible` is false.
std::string flaggedAttributes(bool withInvisible)
{
    std::string entities;
    for (const Reference& placement : kPlacements) {
        std::vector<Attribute> attributes = {
            {0.2, 1.2, "Val"}, {2.2, 0.2, "Pre", kPreset}, {1.2, 0.7, "Lock", kLockedInBlock}};
        if (withInvisible)
            attributes.push_back({2.2, 1.45, "INV", kInvisible});
        entities += reference(placement, attributes);
        Reference below = placement;
        below.y -= 20;
        below.columns = 3;
        below.rows = 2;
        entities += reference(below, attributes);
    }
    // A definition in model space shows its tag.
    return entities + attribute({0, 8, "TAG"}, true) +
           groups(0, "INSERT", 8, 0, 100, "AcDbEntity", 100, "AcDbBlockReference", 2, "*U5", 10, 40, 20, 5, 30, 0);
}

/// An attribute of each of the alignments in references of every placement.
std::string justifiedAttributes()
{
    std::string entities;
    for (const Reference& placement : kPlacements) {
        std::vector<Attribute> attributes;
        // The horizontal modes left, centre, right and middle; aligned and fit need two points.
        for (const int horizontal : {0, 1, 2, 4})
            for (const int vertical : {0, 1, 2, 3})
                if (horizontal != 4 || vertical == 0)
                    attributes.push_back(
                        {0.5 + horizontal * 0.8, 0.3 + vertical * 0.45, "Ab", kVisible, 0.3, 0, horizontal, vertical});
        entities += reference(placement, attributes);
    }
    return entities;
}

std::string drawing(const std::string& entities, AttributeMode mode, bool mirrorsText)
{
    std::string file = dxfFile(blocks(), entities);
    std::string header = groups(9, "$ATTMODE", 70, static_cast<int>(mode), 9, "$MIRRTEXT", 70, mirrorsText ? 1 : 0);
    std::replace(header.begin(), header.end(), '|', '\n');
    constexpr std::string_view kSeed = "9\n$HANDSEED";
    return file.insert(file.find(kSeed), header);
}

struct Case {
    std::string name;
    std::string text;
};

std::vector<Case> cases()
{
    std::vector<Case> all;
    for (const auto& [modeName, mode] :
         {std::pair{"none shown", kNone}, {"visible ones shown", kVisibleOnes}, {"all shown", kAll}})
        all.push_back({std::string("flagged attributes, ") + modeName, drawing(flaggedAttributes(true), mode, true)});
    for (const bool mirrorsText : {false, true})
        all.push_back({mirrorsText ? "justified attributes, text mirrored" : "justified attributes, text kept",
                       drawing(justifiedAttributes(), kVisibleOnes, mirrorsText)});
    return all;
}

PictureInk pictureOf(PvDbHostAppServices& host, const TemporaryFolder& folder, const std::string& text)
{
    return modelPicture(*readDrawing(host, folder.write("drawing.dxf", text)), kPictureSide);
}

} // namespace

TEST(AttributeFamilies, EachModeShowsWhatItShouldAndInvisibleOnesHideAsIfAbsent)
{
    const TemporaryFolder folder;
    ApplicationHost host;
    int previousInk = -1;
    for (const AttributeMode mode : {kNone, kVisibleOnes, kAll}) {
        SCOPED_TRACE(testing::Message() << "ATTMODE " << static_cast<int>(mode));
        const PictureInk with = pictureOf(host, folder, drawing(flaggedAttributes(true), mode, true));
        const PictureInk without = pictureOf(host, folder, drawing(flaggedAttributes(false), mode, true));
        if (mode == kAll)
            EXPECT_FALSE(with.pixels == without.pixels) << "every invisible attribute shows";
        else
            EXPECT_TRUE(with.pixels == without.pixels) << "no invisible attribute leaves a mark";
        const int ink = static_cast<int>(std::count(with.pixels.begin(), with.pixels.end(), true));
        EXPECT_GT(ink, previousInk) << "each mode shows more than the one before";
        previousInk = ink;
    }
}

TEST(AttributeFamilies, EachDrawsAlikeOnEveryDeviceThroughTheCacheAndSharedBlocks)
{
    const TemporaryFolder folder;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        ConversionOptions options;
        options.size = {kPictureSide, kPictureSide};
        const RecordingObserver heard = convertInto(folder, "drawing.dxf", c.text, options);
        ASSERT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
        EXPECT_THAT(heard.warnings, testing::Not(testing::Contains(testing::HasSubstr("could not be drawn"))));
        const LoadedPicture first(folder.path() / "out" / "drawing-Model.bmp");
        EXPECT_GT(inkOf(first).width(), kPictureSide / 2);
        struct Way {
            const char* name;
            const char16_t* device;
            bool cache, shares;
        };
        for (const Way& way :
             {Way{"GDI", u"WinGDI.pvd", false, false}, Way{"software", u"WinBitmap.pvd", false, false},
              Way{"cache", u"WinOpenGL.pvd", true, false}, Way{"shared blocks", u"WinOpenGL.pvd", true, true},
              Way{"software, shared blocks", u"WinBitmap.pvd", true, true}}) {
            SCOPED_TRACE(way.name);
            options.deviceModule = way.device;
            options.drawsThroughCache = way.cache;
            options.sharesBlocks = way.shares;
            ASSERT_EQ(convertInto(folder, "drawing.dxf", c.text, options).log.back(), "Finish.");
            const LoadedPicture drawn(folder.path() / "out" / "drawing-Model.bmp");
            EXPECT_GE(shareOfInkNear(drawn, first, false), kAlike);
            EXPECT_GE(shareOfInkNear(first, drawn, false), kAlike);
        }
    }
}

TEST(AttributeFamilies, EachDrawsTheSameFromTheRecordsOfEveryVersion)
{
    const TemporaryFolder folder;
    ApplicationHost host;
    for (const Case& c : cases()) {
        const std::filesystem::path file = folder.write("twin.dxf", c.text);
        const PictureInk fromDxf = modelPicture(*readDrawing(host, file), kPictureSide);
        expectAlikeThroughEachDwgVersion(host, file, fromDxf, kPictureSide, kAlike, c.name);
        for (const DwgVersion version : kDxfRecordVersions) {
            SCOPED_TRACE(testing::Message()
                         << c.name << " through DXF records of version " << static_cast<int>(version));
            const auto refiled = readDrawing(host, file);
            refileThroughDxf(*refiled, version);
            EXPECT_GE(modelPicture(*refiled, kPictureSide).likeness(fromDxf), kAlike);
        }
    }
}
