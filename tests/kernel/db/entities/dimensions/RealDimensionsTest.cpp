#include "kernel/db/PvDbStubTable.h"
#include "kernel/db/entities/dimensions/PvDbDimOverrides.h"
#include "kernel/db/entities/dimensions/PvDbDimension.h"
#include "kernel/db/entities/dimensions/PvDbLeader.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTableRecord.h"
#include "kernel/db/variables/PvDbVarInfo.h"
#include "kernel/db/variables/PvDbVarValue.h"
#include "tests/kernel/db/RealTwins.h"
#include "tests/support/RealDrawings.h"

#include <gmock/gmock.h>

namespace {

/// R13 and R14 lack the variables of R2000. DWG files of them may keep those in the styles' round-trip records,
/// which their DXF twins do not have, and the DXF twins, written by a later program, give some dimensions overrides
/// of them, which the DWG files do not have.
bool isComparable(PvDbVar var, const std::string& version)
{
    constexpr PvDbVar kLaterVariables[] = {PvDbVar::Dimadec,   PvDbVar::Dimazin, PvDbVar::Dimaltrnd, PvDbVar::Dimfrac,
                                           PvDbVar::Dimlunit,  PvDbVar::Dimdsep, PvDbVar::Dimtmove,  PvDbVar::Dimatfit,
                                           PvDbVar::Dimldrblk, PvDbVar::Dimlwd,  PvDbVar::Dimlwe};
    return version >= "AC1015" || std::ranges::find(kLaterVariables, var) == std::end(kLaterVariables);
}

PvDbObjectId styleOf(const PvDbEntity& entity)
{
    if (const auto* dimension = pvCast<PvDbDimension>(&entity))
        return dimension->dimensionStyle();
    return pvStrictCast<PvDbLeader>(&entity)->dimensionStyle();
}

PvDbDimVars effectiveVars(const PvDbEntity& entity)
{
    const auto record = pvCreate<PvDbDimStyleTableRecord>();
    pvGetEffectiveDimVars(styleOf(entity), entity, *record);
    return record->dimVars();
}

/// Records are numbered alike in both files, but belong to two databases.
std::string asText(const PvDbVarValue& value, PvDbVarKind kind)
{
    if (kind == PvDbVarKind::Id)
        return value.as<PvDbObjectId>().getHandle().toString().toUtf8();
    // DXF files give a style's colours by their index alone.
    if (kind == PvDbVarKind::Color)
        return std::to_string(value.as<PvCmColor>().colorIndex());
    if (kind == PvDbVarKind::Text)
        return value.as<PvString>().toUtf8();
    return std::to_string(value.as<double>());
}

} // namespace

/// The variables that a dimension or a leader draws with, its style's and the overrides in its extended data, come
/// out the same from a DWG file and from its DXF twin.
TEST(RealDimensions, DwgAndDxfTwinsGiveTheSameEffectiveVariables)
{
    REQUIRE_REAL_DRAWINGS();
    RunningKernel kernel;
    int compared = 0;
    int overriding = 0;
    forEachRealTwinPair([&](RealTwinPair& twins) {
        for (PvDbStub* stub : twins.fromDxf->stubs().inHandleOrder()) {
            const auto expected = PvDbObjectId(stub).openObject<PvDbEntity>();
            if (!expected || !(expected->isKindOf<PvDbDimension>() || expected->isKindOf<PvDbLeader>()))
                continue;
            const auto actual = twins.fromDwg->getObjectId(stub->handle()).openObject<PvDbEntity>();
            ASSERT_TRUE(actual && actual->rxClass() == expected->rxClass()) << stub->handle().toString().toUtf8();
            SCOPED_TRACE(stub->handle().toString().toUtf8());
            const PvDbDimVars want = effectiveVars(*expected);
            const PvDbDimVars got = effectiveVars(*actual);
            for (const PvDbVarInfo& info : pvDimVars()) {
                if (!isComparable(info.var, twins.version))
                    continue;
                EXPECT_EQ(asText(got.get(info.var), info.kind), asText(want.get(info.var), info.kind))
                    << PvString(info.name).toUtf8();
            }
            overriding += expected->xData(kPvDimOverridesApp) != nullptr;
            ++compared;
        }
        for (const RecordingHost* host : {&twins.dwgHost, &twins.dxfHost}) {
            EXPECT_THAT(host->warnings, testing::Not(testing::Contains(testing::HasSubstr("DimensionStyle"))));
        }
    });
    EXPECT_GT(compared, 0);
    EXPECT_GT(overriding, 0) << "no twin overrides a variable";
}
