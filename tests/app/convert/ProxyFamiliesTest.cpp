// Entities of a class that this system lacks, drawn from the graphics that their application recorded: every kind of
// primitive and trait that the graphics hold draws what the same primitives drawn by entities of their own draw, in
// model space, in a block inserted mirrored and turned and on a sheet, through the records of every version of DWG and
// DXF and on every device; damaged graphics draw what is sound in them and are warned of once.
#include "app/convert/ConversionOptions.h"
#include "app/convert/DrawingFile.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/proxies/PvDbProxyObject.h"
#include "kernel/db/proxies/PvGrDataRecords.h"
#include "kernel/gi/raster/PvGiRasterImage.h"
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/app/convert/LoadedPicture.h"
#include "tests/app/convert/PictureInk.h"
#include "tests/app/convert/RecordingObserver.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kPictureSide = 400;
constexpr PvStringView kDevices[] = {u"WinOpenGL.pvd", u"WinGDI.pvd", u"WinBitmap.pvd"};

struct Point {
    double x = 0, y = 0, z = 0;
};

/// The records of a graphics stream, as an application writes them: each its size, its opcode and its values.
class Graphics
{
public:
    using enum PvGrDataRecords::Opcode;

    Graphics& record(PvGrDataRecords::Opcode opcode, const std::string& values, std::int32_t sizeChange = 0)
    {
        return record(static_cast<std::int32_t>(opcode), values, sizeChange);
    }

    /// A record whose size says `sizeChange` bytes more than its values take.
    Graphics& record(std::int32_t opcode, const std::string& values, std::int32_t sizeChange = 0)
    {
        m_records += word(static_cast<std::int32_t>(8 + values.size()) + sizeChange) + word(opcode) + values;
        ++m_count;
        return *this;
    }
    std::string bytes() const
    {
        return word(static_cast<std::int32_t>(8 + m_records.size())) + word(m_count) + m_records;
    }

    template <class Value>
    static std::string value(Value v)
    {
        std::string raw(sizeof(Value), '\0');
        std::memcpy(raw.data(), &v, sizeof(Value));
        return raw;
    }
    static std::string word(std::int32_t v) { return value(v); }
    static std::string real(double v) { return value(v); }
    static std::string point(const Point& p) { return real(p.x) + real(p.y) + real(p.z); }
    static std::string points(const std::vector<Point>& list)
    {
        std::string out = word(static_cast<std::int32_t>(list.size()));
        for (const Point& p : list)
            out += point(p);
        return out;
    }
    /// Eight-bit characters, then one to four zeros up to a multiple of four.
    static std::string narrow(const std::string& text) { return text + std::string(4 - text.size() % 4, '\0'); }
    static std::string wide(const std::string& text)
    {
        std::string out;
        for (const char c : text)
            out += value(static_cast<char16_t>(c));
        out += std::string(2, '\0');
        return out + std::string(out.size() % 4, '\0');
    }
    static std::string translation(double x, double y)
    {
        std::string out;
        const double rows[4][4] = {{1, 0, 0, x}, {0, 1, 0, y}, {0, 0, 1, 0}, {0, 0, 0, 1}};
        for (const auto& row : rows)
            for (const double v : row)
                out += real(v);
        return out;
    }

private:
    std::string m_records;
    std::int32_t m_count = 0;
};

std::string hex(const std::string& bytes)
{
    constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        out += kDigits[byte >> 4];
        out += kDigits[byte & 0xF];
    }
    return out;
}

/// A proxy of the drawing's first class, "OTHERTHING", with these graphics, in chunks as a writer cuts them.
std::string proxyEntity(const std::string& graphics, const std::string& handle = {})
{
    std::string record =
        groups(0, "ACAD_PROXY_ENTITY") + (handle.empty() ? "" : groups(5, handle)) +
        groups(100, "AcDbEntity", 8, 0, 100, "AcDbProxyEntity", 90, 498, 91, 500, 95, 23, 70, 0, 92, graphics.size());
    const std::string digits = hex(graphics);
    constexpr std::size_t kChunkDigits = 254;
    for (std::size_t at = 0; at < digits.size(); at += kChunkDigits)
        record += groups(310, digits.substr(at, kChunkDigits));
    return record + groups(93, 0);
}

/// A DXF file of R2000 that defines the classes of other applications that the proxies stand for.
std::string drawingOfProxies(const std::string& blocks, const std::string& entities, const std::string& objects = {},
                             const std::string& tables = {})
{
    std::string text = dxfFile(blocks, entities, tables);
    const std::string classes = groups(0, "SECTION", 2, "CLASSES", 0, "CLASS", 1, "OTHERTHING", 2, "AcOtherThing", 3,
                                       "OtherApp", 90, 0, 280, 0, 281, 1, 0, "CLASS", 1, "OTHEROBJECT", 2,
                                       "AcOtherObject", 3, "OtherApp", 90, 0, 280, 0, 281, 0, 0, "ENDSEC");
    std::string lines = classes;
    std::replace(lines.begin(), lines.end(), '|', '\n');
    const std::size_t afterHeader = text.find("ENDSEC\n") + 7;
    text.insert(afterHeader, lines);
    if (!objects.empty()) {
        std::string section = groups(0, "SECTION", 2, "OBJECTS") + objects + groups(0, "ENDSEC");
        std::replace(section.begin(), section.end(), '|', '\n');
        text.insert(text.rfind("0\nEOF"), section);
    }
    return text;
}

// The primitives that the proxy records and the plain entities that draw the same, each at its place.
constexpr Point kCorner{40, 0};
constexpr Point kCircleCentre{60, 15};
constexpr double kCircleRadius = 10;
constexpr Point kArcCentre{60, 50};
constexpr double kArcRadius = 12;
/// The polygon and the shell are filled, as a solid of the same corners is.
constexpr Point kTriangle[] = {{0, 30}, {20, 30}, {10, 45}};
constexpr Point kSquare[] = {{30, 60}, {50, 60}, {50, 80}, {30, 80}};
constexpr Point kTextAt{0, -10};
constexpr double kTextHeight = 5;
/// Where the nested transforms put the last polyline: moved, then moved again.
constexpr double kOuterShift = 70, kInnerShift = 5;

/// Every kind of primitive and trait, with transforms pushed within each other.
std::string everyPrimitive()
{
    using G = Graphics;
    const std::string zNormal = G::point({0, 0, 1});
    const std::string xDirection = G::point({1, 0, 0});
    std::string shellValues = G::points({kSquare[0], kSquare[1], kSquare[2], kSquare[3]});
    for (const std::int32_t entry : {5, 4, 0, 1, 2, 3}) // The size of the face list, then its one loop.
        shellValues += G::word(entry);
    const std::string noAttributes = G::word(0) + G::word(0) + G::word(0);
    return Graphics()
        .record(G::Extents,
                G::point({0, kTextAt.y}) + G::point({kOuterShift + kInnerShift + 20, kOuterShift + kInnerShift + 10}))
        .record(G::Color, G::word(1))
        .record(G::Polyline, G::points({{0, 0}, kCorner, {40, 20}}))
        .record(G::TrueColor, G::value(std::uint32_t{0xC2FF8000}))
        .record(G::Circle, G::point(kCircleCentre) + G::real(kCircleRadius) + zNormal)
        .record(G::LineWeight, G::word(50))
        .record(G::CircularArc, G::point(kArcCentre) + G::real(kArcRadius) + zNormal + xDirection +
                                    G::real(std::numbers::pi) + G::word(0))
        .record(G::LineWeight, G::word(-1))
        .record(G::FillType, G::word(1))
        .record(G::Polygon, G::points({kTriangle[0], kTriangle[1], kTriangle[2]}))
        .record(G::Shell, shellValues + noAttributes)
        .record(G::FillType, G::word(2))
        .record(G::Text, G::point(kTextAt) + zNormal + xDirection + G::real(kTextHeight) + G::real(1) + G::real(0) +
                             G::narrow("Proxy"))
        .record(G::WideText, G::point({40, kTextAt.y}) + zNormal + xDirection + G::real(kTextHeight) + G::real(1) +
                                 G::real(0) + G::wide("Wide"))
        .record(G::PushModelTransform, G::translation(kOuterShift, kOuterShift))
        .record(G::PushModelTransform, G::translation(kInnerShift, kInnerShift))
        .record(G::Polyline, G::points({{0, 0}, {20, 0}, {20, 10}}))
        .record(G::PopModelTransform, {})
        .record(G::Polyline, G::points({{0, 0}, {20, 0}}))
        .record(G::PopModelTransform, {})
        .bytes();
}

/// The same primitives drawn by entities of their own.
std::string plainTwins()
{
    const auto line = [](Point a, Point b) {
        return groups(0, "LINE", 8, 0, 100, "AcDbEntity", 100, "AcDbLine", 10, a.x, 20, a.y, 11, b.x, 21, b.y);
    };
    const double shift = kOuterShift + kInnerShift;
    return line({0, 0}, kCorner) + line(kCorner, {40, 20}) +
           groups(0, "CIRCLE", 8, 0, 10, kCircleCentre.x, 20, kCircleCentre.y, 40, kCircleRadius) +
           groups(0, "ARC", 8, 0, 10, kArcCentre.x, 20, kArcCentre.y, 40, kArcRadius, 50, 0, 51, 180) +
           groups(0, "SOLID", 8, 0, 10, kTriangle[0].x, 20, kTriangle[0].y, 11, kTriangle[1].x, 21, kTriangle[1].y, 12,
                  kTriangle[2].x, 22, kTriangle[2].y, 13, kTriangle[2].x, 23, kTriangle[2].y) +
           groups(0, "SOLID", 8, 0, 10, kSquare[0].x, 20, kSquare[0].y, 11, kSquare[1].x, 21, kSquare[1].y, 12,
                  kSquare[3].x, 22, kSquare[3].y, 13, kSquare[2].x, 23, kSquare[2].y) +
           groups(0, "TEXT", 8, 0, 10, kTextAt.x, 20, kTextAt.y, 40, kTextHeight, 1, "Proxy") +
           groups(0, "TEXT", 8, 0, 10, 40, 20, kTextAt.y, 40, kTextHeight, 1, "Wide") +
           line({shift, shift}, {shift + 20, shift}) + line({shift + 20, shift}, {shift + 20, shift + 10}) +
           line({kOuterShift, kOuterShift}, {kOuterShift + 20, kOuterShift});
}

/// Where the drawing shows the graphics: in model space, and in a block inserted mirrored and turned beside them.
struct Setting {
    const char* name;
    std::string blocks;
    std::string entities;
};

std::vector<Setting> settingsOf(const std::string& content)
{
    return {
        {"in model space", {}, content},
        {"in a block inserted mirrored and turned", block("PX", content),
         insert("PX") + insert("PX", Placement{.x = 300, .xScale = -1, .rotation = 30})},
    };
}

PictureInk pictureOf(PvDbHostAppServices& host, const TemporaryFolder& folder, const std::string& text)
{
    return modelPicture(*readDrawing(host, folder.write("drawing.dxf", text)), kPictureSide);
}

TEST(ProxyFamiliesTest, EveryPrimitiveDrawsWhatAnEntityOfItsOwnDraws)
{
    const TemporaryFolder folder;
    ApplicationHost host;
    const std::vector<Setting> proxies = settingsOf(proxyEntity(everyPrimitive()));
    const std::vector<Setting> twins = settingsOf(plainTwins());
    for (std::size_t i = 0; i < proxies.size(); ++i) {
        SCOPED_TRACE(proxies[i].name);
        const std::string text = drawingOfProxies(proxies[i].blocks, proxies[i].entities);
        const PictureInk fromProxy = pictureOf(host, folder, text);
        const PictureInk fromTwins = pictureOf(host, folder, drawingOfProxies(twins[i].blocks, twins[i].entities));
        EXPECT_GE(fromProxy.likeness(fromTwins), 0.95);

        const std::filesystem::path file = folder.write("proxies.dxf", text);
        expectAlikeThroughEachDwgVersion(host, file, fromProxy, kPictureSide, 0.99, proxies[i].name);
        for (const DwgVersion version : kDxfRecordVersions) {
            SCOPED_TRACE(testing::Message() << "through DXF of version " << static_cast<int>(version));
            const PvDbDatabasePtr drawing = readDrawing(host, file);
            refileThroughDxf(*drawing, version);
            EXPECT_GE(modelPicture(*drawing, kPictureSide).likeness(fromProxy), 0.99);
        }
        for (const DxfForm& form : kDxfForms) {
            SCOPED_TRACE(form.name);
            const PictureInk read = pictureOf(host, folder, form.of(text));
            EXPECT_GE(read.likeness(fromProxy), 0.99);
        }
    }
}

/// The records on the sheet rather than in model space: each record's layer group is followed by the sheet's.
std::string onSheet(std::string records)
{
    constexpr std::string_view kLayer = "|8|0|";
    for (std::size_t at = records.find(kLayer); at != std::string::npos; at = records.find(kLayer, at + 1))
        records.insert(at + kLayer.size(), "67|1|");
    return records;
}

/// A sheet of the entities, with a viewport that looks at the same in model space, drawn on each device as the sheet
/// of the plain twins is.
TEST(ProxyFamiliesTest, ASheetOfProxiesAndAViewportOfThemDrawAsTheirTwinsOnEveryDevice)
{
    const TemporaryFolder folder;
    ApplicationHost host;
    const auto sheetOf = [&](const std::string& entities) {
        std::string text = drawingOfProxies({}, entities + onSheet(entities) + sheetViewport(1, 100, 400, 100, 50, 0) +
                                                    sheetViewport(2, 250, 100, 47, 37, 30));
        text.insert(text.find("0\nENDSEC\n"), "9\n$TILEMODE\n70\n0\n");
        return readDrawing(host, folder.write("sheet.dxf", text));
    };
    const PvDbDatabasePtr proxies = sheetOf(proxyEntity(everyPrimitive()));
    const PvDbDatabasePtr twins = sheetOf(plainTwins());
    for (const PvStringView device : kDevices) {
        SCOPED_TRACE(PvString(device).toUtf8());
        const PictureInk fromProxies = PictureInk::of(*firstSheetPicture(*proxies, kPictureSide, device));
        const PictureInk fromTwins = PictureInk::of(*firstSheetPicture(*twins, kPictureSide, device));
        EXPECT_GE(fromProxies.likeness(fromTwins), 0.95);
        EXPECT_GT(std::count(fromProxies.pixels.begin(), fromProxies.pixels.end(), true), kPictureSide);
    }
}

/// A drawing whose layer "0" draws dashes 2 long with gaps of 1.
std::string dashedLayerZero()
{
    return groups(0, "TABLE", 2, "LTYPE", 70, 1, 0, "LTYPE", 5, "31", 100, "AcDbSymbolTableRecord", 100,
                  "AcDbLinetypeTableRecord", 2, "DASHED", 70, 0, 3, "dashes", 72, 65, 73, 2, 40, 3, 49, 2, 74, 0, 49,
                  -1, 74, 0, 0, "ENDTAB", 0, "TABLE", 2, "LAYER", 70, 1, 0, "LAYER", 5, "21", 100,
                  "AcDbSymbolTableRecord", 100, "AcDbLayerTableRecord", 2, "0", 70, 0, 62, 7, 6, "DASHED", 0, "ENDTAB");
}

/// The edges of a mesh whose linetypes name no record of the drawing are drawn as their layer says, as those of a mesh
/// that gives its edges no linetypes are; a mesh that names the continuous linetype is drawn without dashes.
TEST(ProxyFamiliesTest, MeshEdgesWhoseLinetypeNamesNoRecordFollowTheirLayer)
{
    using G = Graphics;
    // The positions of the linetype table: ByBlock, ByLayer, Continuous, then the drawing's own.
    constexpr std::int16_t kContinuous = 2;
    constexpr std::int16_t kNoRecord = 99;
    const auto meshOfEdgeLinetypes = [](std::optional<std::int16_t> position) {
        // Two rows of two vertices: four edges, one face.
        std::string values =
            G::word(2) + G::word(2) + G::point({0, 0}) + G::point({0, 10}) + G::point({20, 0}) + G::point({20, 10});
        values += G::word(position ? PvGrDataRecords::Block::Linetypes : 0);
        for (int edge = 0; position && edge < 4; ++edge)
            values += G::value(*position);
        return Graphics().record(G::Mesh, values + G::word(0) + G::word(0)).bytes();
    };
    const TemporaryFolder folder;
    ApplicationHost host;
    const auto picture = [&](std::optional<std::int16_t> position) {
        return pictureOf(host, folder,
                         drawingOfProxies({}, proxyEntity(meshOfEdgeLinetypes(position)), {}, dashedLayerZero()));
    };
    const PictureInk byLayer = picture(std::nullopt);
    EXPECT_GE(picture(kNoRecord).likeness(byLayer), 0.99);
    EXPECT_LT(picture(kContinuous).likeness(byLayer), 0.95);
}

/// The named objects' dictionary with two entries of another application's classes: a record of a class that the
/// file defines, and the proxy of one.
std::string objectsOfOtherClasses()
{
    return groups(0, "DICTIONARY", 5, "C", 330, 0, 100, "AcDbDictionary", 3, "OTHERAPP_DATA", 350, "D0", 3,
                  "OTHERAPP_PROXY", 350, "D1") +
           groups(0, "OTHEROBJECT", 5, "D0", 330, "C", 100, "AcOtherObject", 70, 5, 1, "kept text", 10, 1.5, 20, 2.5,
                  30, 0) +
           groups(0, "ACAD_PROXY_OBJECT", 5, "D1", 330, "C", 100, "AcDbProxyObject", 90, 499, 91, 501, 95, 23, 70, 0,
                  93, 32, 310, "DEADBEEF");
}

/// Objects of classes that the system lacks stay in their dictionary as proxies of those classes, through the records
/// of every version of DWG and DXF, and the drawing around them draws.
TEST(ProxyFamiliesTest, ObjectsOfUnknownClassesStayInTheirDictionary)
{
    const TemporaryFolder folder;
    ApplicationHost host;
    const std::filesystem::path file =
        folder.write("objects.dxf", drawingOfProxies({}, proxyEntity(everyPrimitive()), objectsOfOtherClasses()));
    const auto expectKept = [](PvDbDatabase& drawing) {
        const auto dictionary = drawing.getNamedObjectsDictionaryId().safeOpenObject<PvDbDictionary>();
        for (const PvStringView entry : {u"OTHERAPP_DATA", u"OTHERAPP_PROXY"}) {
            SCOPED_TRACE(PvString(entry).toUtf8());
            const auto kept = dictionary->getAt<PvDbProxyObject>(entry, PvDbOpenMode::Read);
            ASSERT_TRUE(kept);
            EXPECT_EQ(kept->originalClass()->name(), u"AcOtherObject");
        }
    };
    const PvDbDatabasePtr read = readDrawing(host, file);
    expectKept(*read);
    const PictureInk fromFile = modelPicture(*read, kPictureSide);
    const PictureInk alone = pictureOf(host, folder, drawingOfProxies({}, proxyEntity(everyPrimitive())));
    EXPECT_GE(fromFile.likeness(alone), 0.99);

    const auto isProxy = [](const PvDbObject& object) { return pvCast<PvDbProxyObject>(&object) != nullptr; };
    for (const DwgVersion version : kDwgObjectVersions) {
        SCOPED_TRACE(testing::Message() << "through DWG of version " << static_cast<int>(version));
        const PvDbDatabasePtr drawing = readDrawing(host, file);
        refileObjectsThroughDwg(*drawing, version, isProxy);
        expectKept(*drawing);
    }
    for (const DwgVersion version : kDxfRecordVersions) {
        if (version <= DwgVersion::R12)
            continue; // R12 files have no objects.
        SCOPED_TRACE(testing::Message() << "through DXF of version " << static_cast<int>(version));
        const PvDbDatabasePtr drawing = readDrawing(host, file);
        refileObjectsThroughDxf(*drawing, version, isProxy);
        expectKept(*drawing);
    }
}

/// The outline of a square of side 10 whose lower left corner lies at `x` on the X axis.
std::string squareAt(double x)
{
    return Graphics::points({{x, 0}, {x + 10, 0}, {x + 10, 10}, {x, 10}, {x, 0}});
}

/// A line under the proxy, which draws whatever becomes of it.
std::string lineBeneath()
{
    return groups(0, "LINE", 8, 0, 100, "AcDbEntity", 100, "AcDbLine", 10, 0, 20, -5, 11, 50, 21, -5);
}

// Graphics damaged in each way between two sound squares draw what is sound before the damage, and after it where
// the damage keeps to its record; their drawing warns of the damage once, and the line beside them draws. Records of
// no known kind and the header's counts, which nothing needs, are no damage.
TEST(ProxyFamiliesTest, DamagedGraphicsDrawWhatIsSoundInThemAndAreWarnedOf)
{
    using G = Graphics;
    constexpr std::int32_t kLargest = 0x7FFFFFFF;
    constexpr std::int32_t kSmallest = -kLargest - 1;
    const std::string pointValues = squareAt(0).substr(4);
    const std::string textStart =
        G::point({0, 0}) + G::point({0, 0, 1}) + G::point({1, 0, 0}) + G::real(2) + G::real(1) + G::real(0);
    const std::string triangle = G::points({{0, 0}, {1, 0}, {0, 1}});
    const struct {
        const char* name;
        /// The graphics between the two squares.
        std::function<void(Graphics&)> damage;
        /// The records that the picture shows: the first square, the second, or a third that damage lies in.
        bool showsSecond = true;
        bool showsThird = false;
        bool isDamaged = true;
        /// The size and count that the header gives in place of its own.
        bool headerCountsTooMuch = false;
    } kCases[] = {
        {"a record longer than the graphics", [&](G& g) { g.record(G::Polyline, squareAt(40), 1000000); }, false, true},
        {"a count of 2^31", [&](G& g) { g.record(G::Polyline, G::word(kSmallest) + pointValues); }},
        {"a count of 2^31 - 1", [&](G& g) { g.record(G::Polyline, G::word(kLargest) + pointValues); }},
        {"a negative record size", [&](G& g) { g.record(G::Polyline, squareAt(40), -1000); }, false},
        {"a count beyond its record", [&](G& g) { g.record(G::Polyline, G::word(5) + squareAt(40).substr(4, 48)); }},
        {"a text that runs beyond its record", [&](G& g) { g.record(G::Text, textStart + "ABCDEFG"); }, false},
        {"a shell loop of 2^31 corners",
         [&](G& g) {
             g.record(G::Shell, triangle + G::word(4) + G::word(kSmallest) + G::word(0) + G::word(1) + G::word(2) +
                                    G::word(0) + G::word(0) + G::word(0));
         }},
        {"a mesh of 2^31 - 1 rows", [&](G& g) { g.record(G::Mesh, G::word(kLargest) + G::word(2) + G::point({})); }},
        // Measured, an arc of a closure that no drawing knows would widen the picture by an arc that is not drawn.
        {"arcs of no known closure",
         [&](G& g) {
             g.record(G::CircularArc, G::point({0, 0}) + G::real(100) + G::point({0, 0, 1}) + G::point({1, 0, 0}) +
                                          G::real(3) + G::word(3))
                 .record(G::CircularArcThroughPoints,
                         G::point({0, 0}) + G::point({-100, 100}) + G::point({-200, 0}) + G::word(-1));
         }},
        {"records of unknown kinds", [&](G& g) { g.record(99, "abcdefgh").record(0, {}).record(15, "1234"); }, true,
         false, false},
        {"a header that counts 2^31 - 1 bytes and records", [](G&) {}, true, false, false, true},
    };
    const TemporaryFolder folder;
    for (const auto& test : kCases) {
        Graphics damaged;
        damaged.record(G::Polyline, squareAt(0));
        test.damage(damaged);
        damaged.record(G::Polyline, squareAt(20));
        std::string bytes = damaged.bytes();
        if (test.headerCountsTooMuch)
            bytes.replace(0, 8, G::word(kLargest) + G::word(kLargest));
        Graphics sound;
        sound.record(G::Polyline, squareAt(0));
        if (test.showsThird)
            sound.record(G::Polyline, squareAt(40));
        if (test.showsSecond)
            sound.record(G::Polyline, squareAt(20));
        for (const PvStringView device : kDevices) {
            SCOPED_TRACE(testing::Message() << test.name << " on " << PvString(device).toUtf8());
            ConversionOptions options;
            options.size = {kPictureSide, kPictureSide};
            options.deviceModule = PvString(device);
            const auto pictureOf = [&](const std::string& graphics) {
                RecordingObserver heard = convertInto(
                    folder, "drawing.dxf", drawingOfProxies({}, proxyEntity(graphics, "1A") + lineBeneath()), options);
                EXPECT_EQ(heard.log.back(), "Finish.") << testing::PrintToString(heard.failures);
                return std::pair(LoadedPicture(folder.path() / "out" / "drawing-Model.bmp"), heard.warnings);
            };
            const auto [expected, soundWarnings] = pictureOf(sound.bytes());
            const auto [drawn, warnings] = pictureOf(bytes);
            EXPECT_GE(shareOfInkNear(drawn, expected, false), 0.99);
            EXPECT_GE(shareOfInkNear(expected, drawn, false), 0.99);
            const auto damageWarnings = std::count_if(warnings.begin(), warnings.end(), [](const std::string& warning) {
                return warning.starts_with("Object 1A could not be drawn: its recorded graphics are damaged");
            });
            EXPECT_EQ(damageWarnings, test.isDamaged ? 1 : 0) << testing::PrintToString(warnings);
        }
    }
}

} // namespace
