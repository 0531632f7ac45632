// Meshes whose records say more than they hold, or hide all of a face: each draws what its vertices and visible edges
// allow, as read from DXF and from DWG files of R12, refiled through the DWG and DXF records of every version, and in
// references that mirror and turn them.
#include "app/convert/DrawingFile.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/app/convert/PictureInk.h"
#include "tests/app/convert/RecordingObserver.h"
#include "tests/kernel/db/io/dwg/R12File.h"
#include "tests/support/TemporaryFolder.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

using testing::HasSubstr;

constexpr int kPictureSide = 200;

using Points = std::vector<std::pair<double, double>>;

std::string vertex(const char* subclass, double x, double y, int flags)
{
    return groups("0|VERTEX|8|0|100|AcDbEntity|100|AcDbVertex|100", subclass, "10", x, "20", y, "30|0|70", flags);
}

std::string polygonMesh(int m, int n, const Points& points)
{
    std::string text =
        groups("0|POLYLINE|8|0|100|AcDbEntity|100|AcDbPolygonMesh|66|1|10|0|20|0|30|0|70|16|71", m, "72", n);
    for (const auto& [x, y] : points)
        text += vertex("AcDbPolygonMeshVertex", x, y, 64);
    return text + "0|SEQEND|8|0|";
}

/// A square of four vertices with the triangle 1, 2, 3 and faces of the given corner numbers.
std::string polyFaceMesh(const std::vector<std::vector<int>>& faces)
{
    std::string text = groups("0|POLYLINE|8|0|100|AcDbEntity|100|AcDbPolyFaceMesh|66|1|10|0|20|0|30|0|70|64|71|4|72",
                              faces.size() + 1);
    for (const auto& [x, y] : Points{{0, 0}, {10, 0}, {10, 10}, {0, 10}})
        text += vertex("AcDbPolyFaceMeshVertex", x, y, 192);
    std::vector<std::vector<int>> all{{1, 2, 3}};
    all.insert(all.end(), faces.begin(), faces.end());
    for (const std::vector<int>& corners : all) {
        text += "0|VERTEX|8|0|100|AcDbEntity|100|AcDbVertex|100|AcDbFaceRecord|10|0|20|0|30|0|70|128|";
        for (std::size_t i = 0; i < corners.size(); ++i)
            text += groups(71 + static_cast<int>(i), corners[i]);
    }
    return text + "0|SEQEND|8|0|";
}

/// A line from (-5, -5) to (15, 15) beside the mesh keeps the extents, and so the scale, of every picture alike.
const std::string kFrame = "0|LINE|8|0|100|AcDbEntity|100|AcDbLine|10|-5|20|-5|30|0|11|15|21|15|31|0|";

std::string withFrame(const std::string& entities)
{
    return dxfFile({}, entities + kFrame);
}

/// The mesh and its frame in a block that a reference mirrors and another turns, both in a block that a reference
/// mirrors the other way and turns.
std::string inReferences(const std::string& entities)
{
    const std::string blocks =
        block("MESH", entities + kFrame) +
        block("PAIR", insert("MESH", Placement{.xScale = -1}) + insert("MESH", Placement{.x = 30, .rotation = 90}));
    return dxfFile(blocks, insert("PAIR", Placement{.yScale = -1, .rotation = 30}));
}

/// The same meshes as the entities of a DWG file of R12.
namespace R12 {

constexpr std::uint8_t kLine = 1, kSequenceEnd = 17, kPolyline = 19, kVertex = 20;
/// Of a line: its points have no z.
constexpr std::uint8_t kFlat = 0x04;
constexpr std::uint16_t kPolylineFlags = 0x1, kMCount = 0x10, kNCount = 0x20;
/// Of a vertex: its flags follow; or it is a face, whose corner k follows where the bit `kFirstCorner << k` is set.
constexpr std::uint16_t kVertexFlags = 0x8, kFace = 0x4000, kFirstCorner = 0x20;
constexpr std::uint8_t kPolygonMesh = 16, kPolyFaceMesh = 64;

void addPolyline(R12File& file, std::uint8_t flags, std::size_t m, std::size_t n)
{
    file.entity(kPolyline, 0, kPolylineFlags | kMCount | kNCount,
                values(flags, static_cast<std::int16_t>(m), static_cast<std::int16_t>(n)));
}

void addVertices(R12File& file, const Points& points, std::uint8_t flags)
{
    for (const auto& [x, y] : points)
        file.entity(kVertex, 0, kVertexFlags, values(x, y, flags));
}

/// The vertices and faces that a mesh holds end in a sequence end, which gives a word of its own.
void addSequenceEnd(R12File& file)
{
    file.entity(kSequenceEnd, 0, 0, values(std::int32_t{0}));
}

R12File withFrame()
{
    R12File file;
    file.entity(kLine, kFlat, 0, values(-5.0, -5.0, 15.0, 15.0));
    return file;
}

R12File polygonMesh(int m, int n, const Points& points)
{
    R12File file = withFrame();
    addPolyline(file, kPolygonMesh, static_cast<std::size_t>(m), static_cast<std::size_t>(n));
    addVertices(file, points, 64);
    addSequenceEnd(file);
    return file;
}

/// As `polyFaceMesh` writes it in DXF.
R12File polyFaceMesh(const std::vector<std::vector<int>>& faces)
{
    R12File file = withFrame();
    std::vector<std::vector<int>> all{{1, 2, 3}};
    all.insert(all.end(), faces.begin(), faces.end());
    addPolyline(file, kPolyFaceMesh, 4, all.size());
    addVertices(file, {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 192);
    for (const std::vector<int>& corners : all) {
        std::uint16_t options = kFace;
        PvBinaryData body;
        for (std::size_t k = 0; k < corners.size(); ++k) {
            options |= static_cast<std::uint16_t>(kFirstCorner << k);
            body = body + values(static_cast<std::int16_t>(corners[k]));
        }
        file.entity(kVertex, 0, options, body);
    }
    addSequenceEnd(file);
    return file;
}

} // namespace R12

/// The records of one format: the versions that have them, and how the entities go through them.
struct Filing {
    const char* format;
    std::span<const DwgVersion> versions;
    void (*refile)(PvDbDatabase&, DwgVersion);
};
const Filing kFilings[] = {{"DWG", kDwgObjectVersions, refileThroughDwg},
                           {"DXF", kDxfRecordVersions, refileThroughDxf}};

class DamagedMeshes : public testing::Test
{
protected:
    /// The drawing, converted from its file, finishes with a picture of the model; read and refiled through every
    /// record, and as the DWG file `r12` where one is given, it draws as `expected` does, telling what `heard` holds.
    void expectDrawsAs(const std::string& drawing, const std::string& expected,
                       const testing::Matcher<std::vector<std::string>>& heard, const R12File* r12 = nullptr)
    {
        ConversionOptions options;
        options.size = {kPictureSide, kPictureSide};
        const RecordingObserver converted = convertInto(folder, "damaged.dxf", drawing, options);
        EXPECT_EQ(converted.log.back(), "Finish.") << testing::PrintToString(converted.failures);
        EXPECT_THAT(converted.warnings, heard);

        ApplicationHost host;
        const std::filesystem::path damaged = folder.write("read.dxf", drawing);
        const PictureInk wanted =
            modelPicture(*readDrawing(host, folder.write("expected.dxf", expected)), kPictureSide);
        ASSERT_GT(std::ranges::count(wanted.pixels, true), 0);
        const auto expectAlike = [&](const PictureInk& drawn) {
            ASSERT_EQ(drawn.width, wanted.width);
            ASSERT_EQ(drawn.height, wanted.height);
            EXPECT_EQ(drawn.pixels, wanted.pixels);
        };
        {
            SCOPED_TRACE("as read");
            expectAlike(modelPicture(*readDrawing(host, damaged), kPictureSide));
        }
        for (const Filing& filing : kFilings) {
            for (const DwgVersion version : filing.versions) {
                SCOPED_TRACE(testing::Message() << filing.format << " version " << static_cast<int>(version));
                RecordingObserver observer;
                host.serve(&observer, {});
                const PvDbDatabasePtr refiled = readDrawing(host, damaged);
                filing.refile(*refiled, version);
                expectAlike(modelPicture(*refiled, kPictureSide));
                host.serve(nullptr, {});
                EXPECT_THAT(observer.warnings, heard);
            }
        }
        if (r12) {
            SCOPED_TRACE("in a DWG file of R12");
            const PvBinaryData bytes = r12->bytes();
            RecordingObserver observer;
            host.serve(&observer, {});
            expectAlike(
                modelPicture(*readDrawing(host, folder.write("damaged.dwg", std::string(bytes.begin(), bytes.end()))),
                             kPictureSide));
            host.serve(nullptr, {});
            EXPECT_THAT(observer.warnings, heard);
        }
    }

    TemporaryFolder folder;
};

// A mesh that holds fewer vertices than its M by N draws the rows that they fill, or the part of a row that it
// holds, as the mesh of that size would, and says once which mesh it is; it used to draw nothing, without a word.
TEST_F(DamagedMeshes, APolygonMeshShortOfVerticesDrawsTheRowsThatItFillsAndSaysSo)
{
    const struct {
        const char* name;
        int m, n;
        Points points;
        int rowsDrawn, columnsDrawn;
    } kCases[] = {
        {"less than a row", 3, 4, {{0, 0}, {10, 0}}, 1, 2},
        {"a row and a part", 3, 4, {{0, 0}, {4, 0}, {7, 0}, {10, 0}, {0, 10}, {4, 10}}, 1, 4},
        {"two rows and a part", 3, 3, {{0, 0}, {5, 2}, {10, 0}, {0, 5}, {5, 7}, {10, 5}, {0, 10}}, 2, 3},
    };
    const auto onlyOnce = testing::Contains(HasSubstr("The polygon mesh")).Times(1);
    for (const auto& [name, m, n, points, rowsDrawn, columnsDrawn] : kCases) {
        SCOPED_TRACE(name);
        const Points drawn(points.begin(), points.begin() + rowsDrawn * columnsDrawn);
        const R12File r12 = R12::polygonMesh(m, n, points);
        expectDrawsAs(withFrame(polygonMesh(m, n, points)), withFrame(polygonMesh(rowsDrawn, columnsDrawn, drawn)),
                      onlyOnce, &r12);
    }
    expectDrawsAs(withFrame(polygonMesh(2, 2, {{0, 0}, {10, 0}, {0, 10}, {10, 10}})),
                  withFrame(polygonMesh(2, 2, {{0, 0}, {10, 0}, {0, 10}, {10, 10}})), testing::IsEmpty());
}

// A mesh whose size gives no rows or no columns draws none of the vertices that it holds, and says so once; it used to
// leave them out without a word.
TEST_F(DamagedMeshes, APolygonMeshOfNoRowsOrColumnsSaysItDrawsNone)
{
    const Points points{{0, 0}, {10, 0}, {0, 10}, {10, 10}};
    const auto onlyOnce = testing::Contains(HasSubstr("holds vertices but a size of")).Times(1);
    for (const auto& [m, n] : {std::pair{0, 4}, std::pair{2, 0}, std::pair{-3, -3}}) {
        SCOPED_TRACE(testing::Message() << m << " by " << n);
        const R12File r12 = R12::polygonMesh(m, n, points);
        expectDrawsAs(withFrame(polygonMesh(m, n, points)), withFrame({}), onlyOnce, &r12);
    }
}

// A face of a polyface mesh with one or two corners is its point or line, which shows unless every corner hides the
// edge that starts there; the line of two hidden edges used to show.
TEST_F(DamagedMeshes, AFaceOfFewerThanThreeCornersShowsOnlyAVisibleEdge)
{
    const struct {
        const char* name;
        std::vector<int> face;
        std::vector<std::vector<int>> drawnAs;
    } kCases[] = {
        {"two hidden edges", {-3, -4}, {}},
        {"one hidden edge", {3, -4}, {{3, 4}}},
        {"the other hidden", {-3, 4}, {{3, 4}}},
        {"a hidden corner", {-4}, {}},
    };
    for (const auto& [name, face, drawnAs] : kCases) {
        SCOPED_TRACE(name);
        const R12File r12 = R12::polyFaceMesh({face});
        expectDrawsAs(withFrame(polyFaceMesh({face})), withFrame(polyFaceMesh(drawnAs)), testing::IsEmpty(), &r12);
    }
}

// In references that mirror and turn them, nested, a mesh short of vertices draws the rows that it fills and says so
// once, and a face of two hidden edges shows nothing, in each copy.
TEST_F(DamagedMeshes, InReferencesThatMirrorAndTurnThemMeshesDrawWhatTheyHoldInEachCopy)
{
    expectDrawsAs(inReferences(polygonMesh(3, 4, {{0, 0}, {4, 0}, {7, 0}, {10, 0}, {0, 10}, {4, 10}})),
                  inReferences(polygonMesh(1, 4, {{0, 0}, {4, 0}, {7, 0}, {10, 0}})),
                  testing::Contains(HasSubstr("The polygon mesh")).Times(1));
    expectDrawsAs(inReferences(polyFaceMesh({{-3, -4}})), inReferences(polyFaceMesh({})), testing::IsEmpty());
}

} // namespace
