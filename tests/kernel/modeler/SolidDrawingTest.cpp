#include "kernel/db/PvDbStubTable.h"
#include "kernel/db/entities/solids/PvDbModelerEntity.h"
#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/modeler/ModelerModule.h"
#include "kernel/runtime/modules/PvRxDynamicLinker.h"
#include "kernel/runtime/streams/PvFlatMemStream.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/kernel/db/entities/TestEntities.h"
#include "tests/support/RealDrawings.h"

#include <gtest/gtest.h>

#include <map>

namespace {

/// A line record whose fields stop short.
constexpr std::string_view kDamaged = "700 0 1 0\n@9 Plotvane @11 ACIS 7.0 NT @24 Wed May 02 09:40:07 2007\n"
                                      "1 9.9999999999999995e-007 1e-010\nbody $-1 $1 $-1 $-1 #\nlump $-1 $-1 $2\n";

PvSmartPtr<PvDb3dSolid> solidOf(std::string_view sat, TestDatabase& drawing)
{
    auto solid = pvCreate<PvDb3dSolid>();
    drawing.database->addPvDbObject(solid.get());
    PvFlatMemStream text({reinterpret_cast<const std::uint8_t*>(sat.data()), sat.size()});
    EXPECT_EQ(solid->acisIn(text), PvResult::Ok);
    return solid;
}

struct DrawingWithModeler : TestDatabase {
    PvSmartPtr<PvRxModule> modeler =
        pvDynamicLinker().loadOrCreateModule(ModelerModule::kName, pvModuleEntry<ModelerModule>);
};

} // namespace

/// A model that cannot be read draws nothing and says so once, however often it is drawn.
TEST(SolidDrawing, DamagedModelDrawsNothingWithOneWarning)
{
    DrawingWithModeler drawing;
    const auto damaged = solidOf(kDamaged, drawing);
    EXPECT_TRUE(recordDrawing(drawing.database.get(), *damaged).empty());
    EXPECT_TRUE(recordDrawing(drawing.database.get(), *damaged).empty());
    EXPECT_EQ(drawing.host.warnings.size(), 1u);
    ASSERT_TRUE(damaged->modelerGeometry());
    EXPECT_FALSE(damaged->modelerGeometry()->isNull()) << "its bytes stay, to be filed back";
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
