#include "kernel/db/PvDbStubTable.h"
#include "kernel/db/entities/dimensions/PvDbDimOverrides.h"
#include "kernel/db/entities/dimensions/PvDbDimension.h"
#include "kernel/db/entities/dimensions/PvDbLeader.h"
#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTableRecord.h"
#include "kernel/db/variables/PvDbVarInfo.h"
#include "kernel/db/variables/PvDbVarValue.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "tests/kernel/db/TestDatabase.h"
#include "tests/support/RealDrawings.h"

#include <gmock/gmock.h>

#include <fstream>

namespace {

PvDbDatabasePtr load(const std::filesystem::path& path, RecordingHost& host)
{
    const auto database = pvCreate<PvDbDatabase>(&host);
    pvDbReadFile(*database, pvSystemServices().createFile(PvString::fromUtf8(path.string())));
    return database;
}

std::string versionOf(const std::filesystem::path& dwgPath)
{
    std::ifstream file(dwgPath, std::ios::binary);
    std::string version(6, '\0');
    file.read(version.data(), 6);
    return version;
}

/// From R13 on, DWG files and their DXF twins give each entity the same handle.
bool isNumberedByHandle(const std::string& version)
{
    return version >= "AC1012";
}

/// The DXF twins of R13 and R14 drawings were written by a later program, which gave their dimensions overrides of
/// the two variables that R2000 added, where the DWG files have none.
/// R13 and R14 lack the variables of R2000. DWG files of them may keep those in the styles' round-trip records,
/// which their DXF twins do not have.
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
    for (const auto& dwgPath : realDrawings("twins", ".dwg")) {
        const std::string version = versionOf(dwgPath);
        if (!isNumberedByHandle(version))
            continue;
        SCOPED_TRACE(dwgPath.filename().string());
        RecordingHost dwgHost;
        RecordingHost dxfHost;
        PvDbDatabasePtr fromDwg;
        PvDbDatabasePtr fromDxf;
        try {
            fromDwg = load(dwgPath, dwgHost);
            fromDxf = load(std::filesystem::path(dwgPath).replace_extension(".dxf"), dxfHost);
        } catch (const PvError&) {
            continue; // The loaders' own tests answer for files that they refuse.
        }
        for (PvDbStub* stub : fromDxf->stubs().inHandleOrder()) {
            const auto expected = PvDbObjectId(stub).openObject<PvDbEntity>();
            if (!expected || !(expected->isKindOf<PvDbDimension>() || expected->isKindOf<PvDbLeader>()))
                continue;
            const auto actual = fromDwg->getObjectId(stub->handle()).openObject<PvDbEntity>();
            ASSERT_TRUE(actual && actual->rxClass() == expected->rxClass()) << stub->handle().toString().toUtf8();
            SCOPED_TRACE(stub->handle().toString().toUtf8());
            const PvDbDimVars want = effectiveVars(*expected);
            const PvDbDimVars got = effectiveVars(*actual);
            for (const PvDbVarInfo& info : pvDimVars()) {
                if (!isComparable(info.var, version))
                    continue;
                EXPECT_EQ(asText(got.get(info.var), info.kind), asText(want.get(info.var), info.kind))
                    << PvString(info.name).toUtf8();
            }
            overriding += expected->xData(kPvDimOverridesApp) != nullptr;
            ++compared;
        }
        for (const RecordingHost* host : {&dwgHost, &dxfHost}) {
            EXPECT_THAT(host->warnings, testing::Not(testing::Contains(testing::HasSubstr("DimensionStyle"))));
        }
    }
    EXPECT_GT(compared, 0);
    EXPECT_GT(overriding, 0) << "no twin overrides a variable";
}
