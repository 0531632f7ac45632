// Entities of every kind in references that turn, mirror, stretch unevenly, lean by their normal and nest: each
// reference draws the picture that its block's entities, exploded into model space, draw there.
#include "app/convert/DrawingFile.h"
#include "app/host/ApplicationHost.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "tests/app/convert/GeneratedDrawing.h"
#include "tests/app/convert/PictureInk.h"
#include "tests/support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int kPictureSide = 300;

/// An entity of that kind on layer 0, of these groups after its common ones.
std::string entity(const std::string& kind, const std::string& groups)
{
    return "0|" + kind + "|8|0|100|AcDbEntity|" + groups;
}

/// A vertex of a polyface mesh.
std::string meshVertex(double x, double y, double z)
{
    return groups("0|VERTEX|8|0|100|AcDbEntity|100|AcDbVertex|100|AcDbPolyFaceMeshVertex|10", x, "20", y, "30", z,
                  "70|192");
}
/// A face of a polyface mesh, of the vertices that the indices from 1 name.
std::string meshFace(int first, int second, int third)
{
    return groups("0|VERTEX|8|0|100|AcDbEntity|100|AcDbVertex|100|AcDbFaceRecord|10|0|20|0|30|0|70|128|71", first, "72",
                  second, "73", third);
}

/// A kind of entity, none of them symmetrical, and whether its explode keeps it in a block that stretches unevenly:
/// a text refuses such a transform, and a multiline text asks to be exploded into texts, which refuse it.
struct Kind {
    const char* name;
    std::string groups;
    bool explodesStretched = true;
};

const Kind kKinds[] = {
    {"lines and an arc", entity("LINE", "100|AcDbLine|10|-1|20|-0.5|30|0|11|2|21|1.5|31|0|") +
                             entity("ARC", "100|AcDbCircle|10|0.5|20|0.2|30|0|40|1.5|100|AcDbArc|50|10|51|120|")},
    {"a circle and a line", entity("CIRCLE", "100|AcDbCircle|10|1|20|0.5|30|0|40|0.8|") +
                                entity("LINE", "100|AcDbLine|10|-1|20|-1|30|0|11|-1|21|2|31|0|")},
    {"an ellipse and an elliptical arc",
     entity("ELLIPSE", "100|AcDbEllipse|10|0|20|0|30|0|11|1.5|21|0.7|31|0|40|0.4|41|0.3|42|4.5|") +
         entity("ELLIPSE", "100|AcDbEllipse|10|1|20|1|30|0|11|0.5|21|0|31|0|40|0.5|41|0|42|6.283185307179586|")},
    {"splines of control and of fit points",
     entity("SPLINE", "100|AcDbSpline|70|8|71|3|72|8|73|4|74|0|40|0|40|0|40|0|40|0|40|1|40|1|40|1|40|1|10|-1|20|0|30|0|"
                      "10|0|20|2|30|0|10|1|20|-1|30|0|10|2|20|0|30|0|") +
         entity("SPLINE",
                "100|AcDbSpline|70|8|71|3|72|0|73|0|74|4|44|0|11|-1|21|-1|31|0|11|0|21|-0.5|31|0|11|1|21|-1.5|"
                "31|0|11|2|21|-1|31|0|")},
    // A half disc below the line from (-1, 0) to (1, 0), by a bulge, and a triangle above it to (1, 1.5).
    {"a solid hatch of a bulged loop",
     entity("HATCH", "100|AcDbHatch|10|0|20|0|30|0|210|0|220|0|230|1|2|SOLID|70|1|71|0|91|1|92|3|72|1|73|1|93|3|10|-1|"
                     "20|0|42|1|10|1|20|0|42|0|10|1|20|1.5|42|0|97|0|75|0|76|1|98|0|")},
    // A half disc above the line from (-1, -1) to (2, -1), by an arc edge, hatched in lines at 45 degrees.
    {"a patterned hatch of edges",
     entity("HATCH",
            "100|AcDbHatch|10|0|20|0|30|0|210|0|220|0|230|1|2|ANSI31|70|0|71|0|91|1|92|1|93|2|72|1|10|-1|20|-1|"
            "11|2|21|-1|72|2|10|0.5|20|-1|40|1.5|50|0|51|180|73|1|97|0|75|0|76|1|52|0|41|1|77|0|78|1|53|45|"
            "43|0|44|0|45|-0.1414|46|0.1414|79|0|98|0|")},
    // Half an ellipse, closed by its chord, and a circle drawn clockwise beside it.
    {"a solid hatch of an elliptical arc and a clockwise circle",
     entity("HATCH", "100|AcDbHatch|10|0|20|0|30|0|210|0|220|0|230|1|2|SOLID|70|1|71|0|91|2|92|1|93|2|72|3|10|0|20|0|"
                     "11|1.5|21|0.5|40|0.5|50|0|51|180|73|1|72|1|10|-1.5|20|-0.5|11|1.5|21|0.5|97|0|92|1|93|1|72|2|"
                     "10|2.5|20|0|40|0.3|50|0|51|360|73|0|97|0|75|0|76|1|98|0|")},
    {"a solid", entity("SOLID", "100|AcDbTrace|10|-1|20|-1|30|0|11|2|21|-1|31|0|12|-1|22|0|32|0|13|0.5|23|1.5|33|0|")},
    {"texts, one of them fitted",
     entity("TEXT", "100|AcDbText|10|-1|20|0|30|0|40|0.8|1|AbF|50|15|100|AcDbText|") +
         entity("TEXT", "100|AcDbText|10|-1|20|-1.5|30|0|40|0.5|1|Fit|72|5|11|2|21|-1.5|31|0|100|AcDbText|73|0|"),
     false},
    {"a multiline text of two lines",
     entity("MTEXT", "100|AcDbMText|10|-1|20|1|30|0|40|0.6|41|3|71|1|1|Two\\Plines|50|10|"), false},
    {"a wipeout over lines drawn before it",
     entity("LINE", "100|AcDbLine|10|-1|20|-1|30|0|11|2|21|2|31|0|") +
         entity("LINE", "100|AcDbLine|10|-1|20|1|30|0|11|2|21|0|31|0|") +
         entity("WIPEOUT", "100|AcDbWipeout|90|0|10|-0.5|20|-0.5|30|0|11|1.5|21|0|31|0|12|0|22|1|32|0|13|1|23|1|70|7|"
                           "280|1|281|50|282|50|283|0|71|2|91|5|14|-0.5|24|-0.5|14|0.5|24|-0.5|14|0.5|24|0.5|14|-0.5|"
                           "24|0.5|14|-0.5|24|-0.5|")},
    {"points", entity("POINT", "100|AcDbPoint|10|-1|20|-1|30|0|") + entity("POINT", "100|AcDbPoint|10|2|20|1|30|0|") +
                   entity("POINT", "100|AcDbPoint|10|0.3|20|1.7|30|0|")},
    {"a polyface mesh", entity("POLYLINE", "100|AcDbPolyFaceMesh|66|1|10|0|20|0|30|0|70|64|71|4|72|2|") +
                            meshVertex(-1, -1, 0) + meshVertex(2, -1, 0) + meshVertex(1, 1, 0.5) +
                            meshVertex(-1, 2, 0) + meshFace(1, 2, 3) + meshFace(1, 3, 4) + "0|SEQEND|8|0|"},
    {"a face", entity("3DFACE", "100|AcDbFace|10|-1|20|-1|30|0|11|2|21|-0.5|31|0|12|1.5|22|1.5|32|0|13|-0.5|23|0.5|"
                                "33|0|70|0|")},
    {"a leader", entity("LEADER", "100|AcDbLeader|3|Standard|71|1|72|0|73|3|74|0|75|0|40|0|41|0|76|3|10|-1|20|-1|30|0|"
                                  "10|0|20|1|30|0|10|2|20|1|30|0|1001|ACAD|1000|DSTYLE|1002|{|1070|40|1040|3|1002|}|")},
};

/// How a reference places its block: its scales, its turn in degrees and its normal.
struct Placing {
    const char* name;
    double xScale = 1, yScale = 1, zScale = 1, rotation = 0;
    PvGeVector3d normal = PvGeVector3d::kZAxis;
    bool isStretched = false;
};

const Placing kPlacings[] = {
    {"turned", 1, 1, 1, 30},
    {"mirrored, stretched unevenly and turned", -0.5, 2, 1, 110, PvGeVector3d::kZAxis, true},
    {"turned over by its normal, mirrored and turned", -1, 1, 1, 20, -PvGeVector3d::kZAxis},
    {"leaning by its normal and turned", 1, 1, 1, 25, {0.3, -0.5, 0.8}},
    {"stretched unevenly and leaning by its normal", 2, 0.5, 1, 15, {0.303, -0.505, 0.808}, true},
};

std::string reference(const std::string& name, const Placing& placing, double x = 0)
{
    return groups("0|INSERT|8|0|100|AcDbEntity|100|AcDbBlockReference|2", name, "10", x, "20|0|30|0|41", placing.xScale,
                  "42", placing.yScale, "43", placing.zScale, "50", placing.rotation, "210", placing.normal.x, "220",
                  placing.normal.y, "230", placing.normal.z);
}

} // namespace

/// Each kind, in a reference placed each way, alone and in a block that nests it turned and mirrored beside a
/// reference that halves it, is fitted and drawn as its exploded entities are. A hatch in a reference turned from
/// the world's axes was fitted to the turned box of its loops, which reaches beyond them: a solid half disc turned by
/// 30 degrees filled 201 of 283 columns of its picture.
TEST(ExplodedReferenceFamilies, AReferenceDrawsAsItsExplodedEntities)
{
    constexpr double kAlike = 0.99;
    const TemporaryFolder folder;
    ApplicationHost host;
    const Placing nestedTurnedAndMirrored{"", 1, -2, 1, 30};
    const Placing halved{"", 0.5, 0.5};
    for (const Kind& kind : kKinds) {
        const std::string blocks =
            block("B", kind.groups) + block("N", reference("B", nestedTurnedAndMirrored) + reference("B", halved, 4));
        for (const Placing& placing : kPlacings) {
            if (placing.isStretched && !kind.explodesStretched)
                continue;
            for (const char* name : {"B", "N"}) {
                SCOPED_TRACE(testing::Message() << kind.name << " in block " << name << ", " << placing.name);
                const PvDbDatabasePtr drawing =
                    readDrawing(host, folder.write("drawing.dxf", dxfFile(blocks, reference(name, placing))));
                const PictureInk referenced = modelPicture(*drawing, kPictureSide);
                explodeInModel(*drawing,
                               [](const PvDbEntity& entity) { return pvCast<PvDbBlockReference>(&entity) != nullptr; });
                const PictureInk exploded = modelPicture(*drawing, kPictureSide);
                EXPECT_EQ(exploded.width, referenced.width);
                EXPECT_EQ(exploded.height, referenced.height);
                if (exploded.width == referenced.width && exploded.height == referenced.height) {
                    EXPECT_GE(referenced.likeness(exploded), kAlike);
                }
            }
        }
    }
}
