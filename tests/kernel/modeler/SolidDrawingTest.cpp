#include "kernel/db/PvDbStubTable.h"
#include "kernel/db/entities/solids/PvDbModelerEntity.h"
#include "kernel/db/filers/PvBagFiler.h"
#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/geometry/surfaces/PvGePlane.h"
#include "kernel/modeler/ModelerModule.h"
#include "kernel/runtime/modules/PvRxDynamicLinker.h"
#include "kernel/runtime/streams/PvFlatMemStream.h"
#include "kernel/runtime/streams/PvMemoryStream.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/db/entities/TestEntities.h"
#include "tests/kernel/modeler/TestSolids.h"
#include "tests/support/RealDrawings.h"

#include <gtest/gtest.h>

#include <map>
#include <numbers>

namespace {

const std::string kCone = TestSolids::cone();

/// The cone, or the text given, with one text replaced.
std::string coneWith(std::string_view from, std::string_view to, std::string text = std::string(kCone))
{
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

template <class Entity = PvDb3dSolid>
PvSmartPtr<Entity> solidOf(std::string_view sat, TestDatabase& drawing)
{
    auto solid = pvCreate<Entity>();
    drawing.database->addPvDbObject(solid.get());
    PvFlatMemStream text({reinterpret_cast<const std::uint8_t*>(sat.data()), sat.size()});
    EXPECT_EQ(solid->acisIn(text), PvResult::Ok);
    return solid;
}

/// Where the drawing lies: each primitive's points, samples and radius.
std::vector<std::pair<std::vector<PvGePoint3d>, double>> placeOf(const std::vector<RecordedPrimitive>& primitives)
{
    std::vector<std::pair<std::vector<PvGePoint3d>, double>> place;
    for (const RecordedPrimitive& primitive : primitives) {
        std::vector<PvGePoint3d> points = primitive.points;
        points.insert(points.end(), primitive.samples.begin(), primitive.samples.end());
        place.emplace_back(std::move(points), primitive.radius);
    }
    return place;
}

void expectSamePlace(const std::vector<RecordedPrimitive>& actual, const std::vector<RecordedPrimitive>& expected)
{
    const auto got = placeOf(actual);
    const auto want = placeOf(expected);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        const auto& [points, radius] = got[i];
        const auto& [wantedPoints, wantedRadius] = want[i];
        EXPECT_NEAR(radius, wantedRadius, 1e-9) << i;
        EXPECT_TRUE(std::ranges::equal(points, wantedPoints,
                                       [](const PvGePoint3d& a, const PvGePoint3d& b) { return a.isEqualTo(b); }))
            << "primitive " << i;
    }
}

struct DrawingWithModeler : EmptyTestDatabase {
    PvSmartPtr<PvRxModule> modeler =
        pvDynamicLinker().loadOrCreateModule(ModelerModule::kName, pvModuleEntry<ModelerModule>);
};

} // namespace

/// A model that cannot be read draws nothing and says so once, however often it is drawn; the others draw.
TEST(SolidDrawing, DamagedModelDrawsNothingWithOneWarning)
{
    const std::string kDamaged[] = {
        kCone.substr(0, kCone.size() / 2),
        // A string longer than the data.
        coneWith("16 Autodesk", "2147483648 Autodesk"),
        // A loop whose coedge is a face.
        coneWith("loop $-1 $12 $13 $4", "loop $-1 $12 $4 $4"),
    };
    DrawingWithModeler drawing;
    const auto cone = solidOf(kCone, drawing);
    // The base circle, the apex as a line of no length, and the four isolines of the drawing's default that run from
    // the base to the apex.
    constexpr std::size_t kConeDrawing = 2 + 4;
    EXPECT_EQ(recordDrawing(drawing.database.get(), *cone).size(), kConeDrawing);
    for (const std::string& damaged : kDamaged) {
        SCOPED_TRACE(damaged.substr(0, 80));
        drawing.host.warnings.clear();
        const auto solid = solidOf(damaged, drawing);
        EXPECT_TRUE(recordDrawing(drawing.database.get(), *solid).empty());
        EXPECT_TRUE(recordDrawing(drawing.database.get(), *solid).empty());
        EXPECT_EQ(drawing.host.warnings.size(), 1u);
        ASSERT_TRUE(solid->modelerGeometry());
        EXPECT_FALSE(solid->modelerGeometry()->isNull()) << "its bytes stay, to be filed back";
    }
    EXPECT_EQ(recordDrawing(drawing.database.get(), *cone).size(), kConeDrawing);
}

/// The same drawing's solids in DWG and in DXF draw the same edges.
TEST(SolidDrawing, TwinsDrawTheSameEdgesForEachSolid)
{
    REQUIRE_REAL_DRAWINGS();
    const auto edgeCounts = [](const std::filesystem::path& path) {
        DrawingWithModeler drawing;
        pvDbReadFile(*drawing.database, pvSystemServices().createFile(PvString::fromUtf8(path.string())));
        std::map<std::uint64_t, std::size_t> counts;
        for (const PvDbObjectId id : drawing.database->stubs().inHandleOrder()) {
            if (const auto entity = pvCast<PvDbModelerEntity>(id.openObject()))
                counts[id.getHandle().value()] = recordDrawing(drawing.database.get(), *entity).size();
        }
        return counts;
    };
    int solids = 0;
    for (const char* name :
         {"example-AC1012", "example-AC1014", "example-AC1015", "example-AC1018", "example-AC1021", "example-AC1027",
          "showcase-AC1015", "showcase-AC1021", "showcase-AC1024", "showcase-AC1027", "ts1-AC1015"}) {
        SCOPED_TRACE(name);
        const auto dwg = edgeCounts(realDrawingsFolder() / "twins" / (std::string(name) + ".dwg"));
        const auto dxf = edgeCounts(realDrawingsFolder() / "twins" / (std::string(name) + ".dxf"));
        EXPECT_EQ(dwg, dxf);
        EXPECT_TRUE(std::ranges::all_of(dwg, [](const auto& entry) { return entry.second > 0; }));
        solids += static_cast<int>(dwg.size());
    }
    EXPECT_GT(solids, 0);
}

/// A move, a turn, a mirroring and a scaling go into the model: a copy, a save in the model's own form, a filing
/// through DXF and one through DWG of either form all draw where the moved solid draws.
TEST(SolidDrawing, MovedSolidCarriesTheMoveIntoCopiesAndFiles)
{
    const PvGeMatrix3d kMoves[] = {
        PvGeMatrix3d::translation({100, -20, 3}),
        PvGeMatrix3d::rotation(0.7, PvGeVector3d(1, 2, 3).normal(), {4, 5, 6}),
        PvGeMatrix3d::mirroring(PvGePlane({1, 0, 0}, PvGeVector3d(1, 1, 0).normal())),
        PvGeMatrix3d::scaling(2.5, {1, 1, 1}) * PvGeMatrix3d::translation({0, 0, -9}),
    };
    DrawingWithModeler drawing;
    for (const PvGeMatrix3d& move : kMoves) {
        const auto unmoved = recordDrawing(drawing.database.get(), *solidOf(kCone, drawing));
        const auto solid = solidOf(kCone, drawing);
        // Moved twice, from the placeholder and then from the built model.
        ASSERT_EQ(solid->transformBy(move), PvResult::Ok);
        ASSERT_EQ(solid->transformBy(PvGeMatrix3d::translation({1, 2, 3})), PvResult::Ok);
        const auto moved = recordDrawing(drawing.database.get(), *solid);
        ASSERT_EQ(moved.size(), unmoved.size());
        ASSERT_FALSE(placeOf(moved).front().first.empty());
        EXPECT_FALSE(placeOf(moved).front().first.front().isEqualTo(placeOf(unmoved).front().first.front()));

        auto copy = pvCreate<PvDb3dSolid>();
        drawing.database->addPvDbObject(copy.get());
        copy->copyFrom(*solid);
        SCOPED_TRACE("copy");
        expectSamePlace(recordDrawing(drawing.database.get(), *copy), moved);

        PvMemoryStream saved;
        ASSERT_EQ(solid->acisOut(saved, 0), PvResult::Ok);
        saved.rewind();
        auto reread = pvCreate<PvDb3dSolid>();
        drawing.database->addPvDbObject(reread.get());
        ASSERT_EQ(reread->acisIn(saved), PvResult::Ok);
        SCOPED_TRACE("own form");
        expectSamePlace(recordDrawing(drawing.database.get(), *reread), moved);

        PvBagFiler dxf(drawing.database.get());
        solid->dxfOut(dxf);
        dxf.nextItem();
        dxf.readString();
        auto fromDxf = pvCreate<PvDb3dSolid>();
        drawing.database->addPvDbObject(fromDxf.get());
        fromDxf->dxfIn(dxf);
        SCOPED_TRACE("DXF");
        expectSamePlace(recordDrawing(drawing.database.get(), *fromDxf), moved);

        for (const DwgVersion version : {DwgVersion::R2000, DwgVersion::R2010}) {
            auto filed = pvCreate<PvDb3dSolid>();
            drawing.database->addPvDbObject(filed.get());
            copyThroughDwg(*solid, *filed, version);
            SCOPED_TRACE(static_cast<int>(version));
            expectSamePlace(recordDrawing(drawing.database.get(), *filed), moved);
        }
    }
}

/// A region lies in the plane of its face, through the first vertex of its loop and facing as the face does, moved
/// with it; a model whose first face is curved has no plane, and neither has an empty region.
TEST(SolidDrawing, RegionPlaneFollowsItsFace)
{
    // The cone's base alone: its shell begins at the planar face.
    const std::string base = coneWith("shell $-1 $-1 $-1 $4", "shell $-1 $-1 $-1 $6");
    const std::string reversed = coneWith("$11 forward", "$11 reversed", base);
    struct Case {
        std::string_view name;
        const std::string* sat;
        PvGeMatrix3d move;
        PvResult result;
        PvGePoint3d origin;
        PvGeVector3d normal;
    };
    const std::string cone(kCone);
    const Case kCases[] = {
        {"base", &base, {}, PvResult::Ok, {15, 10, 0}, {0, 0, -1}},
        {"reversed", &reversed, {}, PvResult::Ok, {15, 10, 0}, {0, 0, 1}},
        {"turned",
         &base,
         PvGeMatrix3d::rotation(std::numbers::pi / 2, PvGeVector3d::kXAxis),
         PvResult::Ok,
         {15, 0, 10},
         {0, 1, 0}},
        {"curved first", &cone, {}, PvResult::DegenerateGeometry, {}, {}},
        {"empty", nullptr, {}, PvResult::GeneralModelingFailure, {}, {}},
    };
    DrawingWithModeler drawing;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        PvSmartPtr<PvDbRegion> region;
        if (c.sat) {
            region = solidOf<PvDbRegion>(*c.sat, drawing);
        } else {
            region = pvCreate<PvDbRegion>();
            drawing.database->addPvDbObject(region.get());
        }
        ASSERT_EQ(region->transformBy(c.move), PvResult::Ok);
        PvGePlane plane;
        const bool planar = c.result == PvResult::Ok;
        EXPECT_EQ(region->getPlane(plane), planar ? PvDbPlanarity::Planar : PvDbPlanarity::NonPlanar);
        PvGeVector3d normal;
        EXPECT_EQ(region->getNormal(normal), c.result);
        EXPECT_TRUE(normal.isEqualTo(c.normal)) << normal.x << ' ' << normal.y << ' ' << normal.z;
        if (planar) {
            EXPECT_TRUE(plane.pointOnPlane().isEqualTo(c.origin));
            EXPECT_TRUE(plane.normal().isEqualTo(c.normal));
        }
    }
}
