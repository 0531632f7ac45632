// Faces whose four corners do not lie in one plane, twisted so far that they fold over as their plane sees them: a
// face, a polyface mesh and a subdivision mesh of one such face, alone and in references that mirror, turn and lean
// them, seen from above and from aside with hidden lines removed. Each hides what the two triangles from its first
// corner hide, the triangles that a four-cornered face stands for.
#include "app/convert/DrawingFile.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/geometry/PvGePoint3d.h"
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/app/convert/PictureInk.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace {

constexpr int kPictureSide = 300;

using Corners = std::array<PvGePoint3d, 4>;

/// Seen along its plane's normal, the second and fourth edges cross; the fourth corner stands highest.
const Corners kTwisted{{{-1, -1, 0}, {1, 1, 0.5}, {-1, 2, 0}, {0.5, 2.5, 1}}};

std::string xyz(int code, const PvGePoint3d& point)
{
    return groups(code, point.x, code + 10, point.y, code + 20, point.z);
}

/// A face of these corners, its edges hidden by the bits of `hidden`: 1 for the first edge, from the first corner.
std::string face(const Corners& corners, int hidden = 0)
{
    return "0|3DFACE|8|0|100|AcDbEntity|100|AcDbFace|" + xyz(10, corners[0]) + xyz(11, corners[1]) +
           xyz(12, corners[2]) + xyz(13, corners[3]) + groups(70, hidden);
}

/// The two triangles from the first corner, without the diagonal between them.
std::string triangles(const Corners& c)
{
    constexpr int kFirstEdge = 1;
    constexpr int kFourthEdge = 8;
    return face({c[0], c[1], c[2], c[2]}, kFourthEdge) + face({c[0], c[2], c[3], c[3]}, kFirstEdge);
}

std::string polyfaceMesh(const Corners& corners)
{
    std::string text = "0|POLYLINE|8|0|100|AcDbEntity|100|AcDbPolyFaceMesh|66|1|10|0|20|0|30|0|70|64|71|4|72|1|";
    for (const PvGePoint3d& corner : corners)
        text += "0|VERTEX|8|0|100|AcDbEntity|100|AcDbVertex|100|AcDbPolyFaceMeshVertex|" + xyz(10, corner) + "70|192|";
    return text +
           "0|VERTEX|8|0|100|AcDbEntity|100|AcDbVertex|100|AcDbFaceRecord|10|0|20|0|30|0|70|128|71|1|72|2|73|3|" +
           "74|4|0|SEQEND|8|0|";
}

std::string subdivisionMesh(const Corners& corners)
{
    std::string text = "0|MESH|8|0|100|AcDbEntity|100|AcDbSubDMesh|71|2|72|0|91|0|92|4|";
    for (const PvGePoint3d& corner : corners)
        text += xyz(10, corner);
    return text + "93|5|90|4|90|0|90|1|90|2|90|3|94|0|95|0|90|0|";
}

struct Kind {
    const char* name;
    std::string (*of)(const Corners&);
};
const Kind kKinds[] = {
    {"face", [](const Corners& c) { return face(c); }},
    {"polyface mesh", polyfaceMesh},
    {"subdivision mesh", subdivisionMesh},
};

/// How a reference places the block of the face: its scales, its turn in degrees and its normal, or none.
struct Placing {
    const char* name;
    std::string reference;
};
const Placing kPlacings[] = {
    {"in model space", ""},
    {"mirrored", "41|-1|42|1|43|1|50|0|210|0|220|0|230|1|"},
    {"turned and leaning", "41|1|42|1|43|1|50|40|210|0.3|220|-0.5|230|0.8|"},
};

/// The active view, looking along the direction towards its target.
std::string viewFrom(const PvGePoint3d& direction)
{
    return "0|TABLE|2|VPORT|70|1|0|VPORT|100|AcDbSymbolTableRecord|100|AcDbViewportTableRecord|2|*ACTIVE|70|0|10|0|20|"
           "0|11|1|21|1|12|0|22|0|" +
           xyz(16, direction) + "17|0|27|0|37|0|40|10|41|1|42|50|71|0|0|ENDTAB|";
}

} // namespace

/// A fill that went through the point where the flattened edges cross lay off the face's edges and hid parts of them
/// that nothing hides: seen from above, its picture was 0.86 alike to that of its triangles.
TEST(TwistedFaces, HideWhatTheirTwoTrianglesHide)
{
    constexpr double kAlike = 0.99;
    const TemporaryFolder folder;
    ApplicationHost host;
    const auto picture = [&](const std::string& entities, const Placing& placing, const std::string& view) {
        const std::string blocks = placing.reference.empty() ? "" : block("B", entities);
        const std::string model =
            placing.reference.empty()
                ? entities
                : "0|INSERT|8|0|100|AcDbEntity|100|AcDbBlockReference|2|B|10|0|20|0|30|0|" + placing.reference;
        const PvDbDatabasePtr drawing = readDrawing(host, folder.write("drawing.dxf", dxfFile(blocks, model, view)));
        return modelPicture(*drawing, kPictureSide);
    };
    for (const PvGePoint3d& direction : {PvGePoint3d(0, 0, 1), PvGePoint3d(1, -2, 1.5)}) {
        const std::string view = viewFrom(direction);
        for (const Placing& placing : kPlacings) {
            const PictureInk expected = picture(triangles(kTwisted), placing, view);
            for (const Kind& kind : kKinds) {
                SCOPED_TRACE(testing::Message() << kind.name << " " << placing.name << ", seen from " << direction.x
                                                << ", " << direction.y << ", " << direction.z);
                const PictureInk drawn = picture(kind.of(kTwisted), placing, view);
                ASSERT_EQ(drawn.width, expected.width);
                ASSERT_EQ(drawn.height, expected.height);
                EXPECT_GE(drawn.likeness(expected), kAlike);
            }
        }
    }
}
