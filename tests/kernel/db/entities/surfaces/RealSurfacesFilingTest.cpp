#include "kernel/db/PvDbStubTable.h"
#include "kernel/db/entities/solids/PvDummyModelerGeometry.h"
#include "kernel/db/entities/surfaces/PvDbSurface.h"
#include "kernel/db/filers/PvBagFiler.h"
#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/support/RealDrawings.h"

#include <gtest/gtest.h>

namespace {

std::vector<std::uint8_t> modelBytes(const PvDbModelerEntity& entity)
{
    const auto* placeholder = pvCast<PvDummyModelerGeometry>(entity.modelerGeometry());
    if (!placeholder)
        return {};
    return {placeholder->bytes().begin(), placeholder->bytes().end()};
}

} // namespace

/// One of these models has empty lines, which files keep as empty groups.
TEST(RealSurfaces, DxfThroughTheBagFilerGivesTheModelBack)
{
    REQUIRE_REAL_DRAWINGS();
    const RunningKernel kernel;
    RecordingHost host;
    const auto database = pvCreate<PvDbDatabase>(&host);
    const std::filesystem::path path = realDrawingsFolder() / "twins/surface-AC1018.dxf";
    pvDbReadFile(*database, pvSystemServices().createFile(PvString::fromUtf8(path.string())));
    int surfaces = 0;
    for (PvDbStub* stub : database->stubs().inHandleOrder()) {
        const auto surface = PvDbObjectId(stub).openObject<PvDbSurface>();
        if (!surface)
            continue;
        ++surfaces;
        SCOPED_TRACE(stub->handle().toString().toUtf8());
        const std::vector<std::uint8_t> original = modelBytes(*surface);
        PvBagFiler dxf(database.get());
        surface->dxfOut(dxf);
        dxf.nextItem();
        dxf.readString();
        const auto copy = pvCast<PvDbSurface>(surface->rxClass()->create());
        copy->dxfIn(dxf);
        const std::vector<std::uint8_t> back = modelBytes(*copy);
        std::size_t at = 0;
        while (at < original.size() && at < back.size() && original[at] == back[at])
            ++at;
        EXPECT_EQ(back.size(), original.size());

        EXPECT_EQ(at, original.size()) << std::string(original.begin() + std::max<std::ptrdiff_t>(0, at - 40),
                                                      original.begin() + std::min(original.size(), at + 40))
                                       << "\n---\n"
                                       << std::string(back.begin() + std::max<std::ptrdiff_t>(0, at - 40),
                                                      back.begin() + std::min(back.size(), at + 40));
    }
    EXPECT_EQ(surfaces, 5);
}
