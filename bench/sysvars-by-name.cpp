/// What reading a drawing's variables by name costs against reading the same values through the accessors that know
/// each one: the header's getters, the host's, and for the computed variables the viewport, layout and clock that
/// they come from. Measure with the release preset:
///
///     bench-sysvars-by-name DRAWING
///
/// DRAWING is, for the record, twins/example-AC1027.dwg. Every registered name is read ROUNDS times each way, five
/// times over, and the fastest run counts; by name may cost five times the typed reads at most.

#include "bench/BenchSupport.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/db/host/PvDwgModule.h"
#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/db/sysvars/PvDbComputedSysVars.h"
#include "kernel/db/sysvars/PvDbSysVarRegistry.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/db/variables/PvDbVarInfo.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/layout/rendering/PvAbstractViewPE.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/PvTimeStamp.h"
#include "platform/PvPlatformUser.h"

#include <cstdio>
#include <functional>

namespace {

constexpr std::string_view kUsage = "usage: bench-sysvars-by-name DRAWING\n";
constexpr int kRounds = 200;
constexpr int kRuns = 5;
constexpr double kMostCostByName = 5.0;

/// Keeps what is read from being optimised away.
struct Sink {
    double total = 0;

    template <class T>
    void operator()(const T& value)
    {
        if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>)
            total += static_cast<double>(value);
        else
            total += static_cast<double>(sizeof(value));
    }
};

using TypedRead = std::function<void(PvDbDatabase&, Sink&)>;

/// The header's and the host's own getter of each variable that the registry holds under its name.
std::vector<TypedRead> listedReads()
{
    std::vector<std::pair<std::u16string_view, TypedRead>> all;
    // clang-format off
#define PV_READ(name, ...) \
    all.emplace_back(pvVarInfo(PvDbVar::name).upperName, [](PvDbDatabase& db, Sink& sink) { sink(db.header().get##name()); });
#define PV_DIM_READ(field, name, ...) PV_READ(name)
    PV_DB_HEADER_VARS(PV_READ, PV_READ)
    PV_DB_DIM_VARS(PV_DIM_READ)
#define PV_HOST_READ(name, ...) \
    all.emplace_back(u"" #name, [](PvDbDatabase& db, Sink& sink) { sink(db.appServices()->get##name()); });
    PV_DB_HOST_VARS(PV_HOST_READ)
#undef PV_READ
#undef PV_DIM_READ
#undef PV_HOST_READ
    // clang-format on
    std::vector<TypedRead> reads;
    for (auto& [name, read] : all) {
        const auto& key = name;
        const bool isComputed = std::any_of(pvDbComputedSysVars().begin(), pvDbComputedSysVars().end(),
                                            [&key](const PvDbComputedSysVar& var) { return key == var.name; });
        if (pvDbFindSysVar(name) && !isComputed)
            reads.push_back(std::move(read));
    }
    return reads;
}

/// What a caller does that reads one computed variable without the registry: open the viewport, the layout or the
/// header field of the current space, or ask the machine.
std::vector<TypedRead> computedReads()
{
    const auto viewportData = [](auto read) -> TypedRead {
        return [read](PvDbDatabase& db, Sink& sink) {
            const auto viewport = pvDbActiveViewportObject(db);
            sink(read(PvDbAbstractViewportData::of(*viewport), *viewport));
        };
    };
    const auto spaceVar = [](auto model, auto paper) -> TypedRead {
        return [model, paper](PvDbDatabase& db, Sink& sink) {
            const PvDbHeader& h = db.header();
            sink(pvDbUsesModelSpaceVariables(db) ? (h.*model)() : (h.*paper)());
        };
    };
    using H = PvDbHeader;
    std::vector<TypedRead> reads = {
        viewportData([](auto& d, auto& v) { return d.backClipDistance(v); }),
        viewportData([](auto& d, auto& v) { return d.frontClipDistance(v); }),
        viewportData([](auto& d, auto& v) { return d.elevation(v); }),
        viewportData([](auto& d, auto& v) { return d.isPerspective(v); }),
        viewportData([](auto& d, auto& v) { return d.isGridOn(v); }),
        viewportData([](auto& d, auto& v) { return d.gridIncrement(v).x; }),
        viewportData([](auto& d, auto& v) { return d.gridMajor(v); }),
        viewportData([](auto& d, auto& v) { return d.isGridAdaptive(v); }),
        viewportData([](auto& d, auto& v) { return d.snapAngle(v); }),
        viewportData([](auto& d, auto& v) { return d.snapBase(v).x; }),
        viewportData([](auto& d, auto& v) { return d.snapIncrement(v).x; }),
        viewportData([](auto& d, auto& v) { return d.snapIsoPair(v); }),
        viewportData([](auto& d, auto& v) { return d.isSnapOn(v); }),
        viewportData([](auto& d, auto& v) { return d.isSnapIsometric(v); }),
        viewportData([](auto& d, auto& v) { return d.isUcsPerViewport(v); }),
        viewportData([](auto& d, auto& v) { return d.isUcsFollow(v); }),
        viewportData([](auto& d, auto& v) { return d.isUcsIconVisible(v); }),
        viewportData([](auto& d, auto& v) { return d.target(v).x; }),
        viewportData([](auto& d, auto& v) { return d.fieldHeight(v); }),
        viewportData([](auto& d, auto& v) { return d.viewTwist(v); }),
        viewportData([](auto& d, auto& v) { return d.lensLength(v); }),
        viewportData([](auto& d, auto& v) { return d.isFrontClipOn(v); }),
        viewportData([](auto& d, auto& v) { return d.direction(v).x; }),
        viewportData([](auto& d, auto& v) { return d.direction(v).y; }),
        spaceVar(&H::getEXTMIN, &H::getPEXTMIN),
        spaceVar(&H::getEXTMAX, &H::getPEXTMAX),
        spaceVar(&H::getLIMMIN, &H::getPLIMMIN),
        spaceVar(&H::getLIMMAX, &H::getPLIMMAX),
        spaceVar(&H::getLIMCHECK, &H::getPLIMCHECK),
        spaceVar(&H::getINSBASE, &H::getPINSBASE),
        spaceVar(&H::getUCSORG, &H::getPUCSORG),
        spaceVar(&H::getUCSXDIR, &H::getPUCSXDIR),
        spaceVar(&H::getUCSYDIR, &H::getPUCSYDIR),
        spaceVar(&H::getUCSNAME, &H::getPUCSNAME),
        spaceVar(&H::getUCSORTHOVIEW, &H::getPUCSORTHOVIEW),
        [](PvDbDatabase& db, Sink& sink) {
            sink(pvDbActiveLayoutBlockId(db).safeOpenObject<PvDbBlockTableRecord>()->getLayoutId());
        },
        [](PvDbDatabase& db, Sink& sink) {
            const auto layout = pvDbCurrentLayoutId(db).safeOpenObject<PvDbLayout>();
            sink(layout->activeViewportId());
        },
        [](PvDbDatabase& db, Sink& sink) { sink(db.header().getCEPSNTYPE()); },
        [](PvDbDatabase& db, Sink& sink) { sink(db.getFilename().size()); },
        [](PvDbDatabase& db, Sink& sink) { sink(db.getFilename().size()); },
        [](PvDbDatabase& db, Sink& sink) { sink(db.getFilename().isEmpty()); },
        [](PvDbDatabase&, Sink& sink) { sink(pvLoginName().size()); },
        [](PvDbDatabase&, Sink& sink) { sink(pvSystemServices().systemCodePage()); },
        [](PvDbDatabase&, Sink& sink) { sink(PvTimeStamp::localNow().packedDate()); },
        [](PvDbDatabase&, Sink& sink) { sink(PvTimeStamp::localNow().packedDate()); },
        [](PvDbDatabase& db, Sink& sink) { sink(db.header().getDimlunit() + db.header().getDimfrac()); },
    };
    for (const auto frame :
         {&H::getFRAME, &H::getPDFFRAME, &H::getXCLIPFRAME, &H::getWIPEOUTFRAME, &H::getPOINTCLOUDCLIPFRAME})
        reads.push_back([frame](PvDbDatabase& db, Sink& sink) { sink((db.header().*frame)()); });
    for (const auto frame : {&H::getDWFFRAME, &H::getDGNFRAME})
        reads.push_back([frame](PvDbDatabase& db, Sink& sink) { sink((db.header().*frame)()); });
    reads.push_back([](PvDbDatabase& db, Sink& sink) { sink(db.header().getTEXTSTYLE()); });
    reads.push_back([](PvDbDatabase& db, Sink& sink) { sink(db.header().getTEXTSIZE()); });
    return reads;
}

struct Costs {
    double byName = 0;
    double typed = 0;
};

Costs measure(PvDbDatabase& database, const PvArray<PvString>& names, const std::vector<TypedRead>& typed)
{
    Costs costs;
    Sink sink;
    costs.byName = bench::timed([&] {
        for (int round = 0; round < kRounds; ++round)
            for (const PvString& name : names)
                sink(database.getSysVar(name.view())->restype());
    });
    costs.typed = bench::timed([&] {
        for (int round = 0; round < kRounds; ++round)
            for (const TypedRead& read : typed)
                read(database, sink);
    });
    if (sink.total == 0)
        std::printf(" ");
    return costs;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << kUsage;
        return 2;
    }
    return bench::reportingFailures([&] {
        pvDbInitialize(pvSystemServices());
        PvDbHostAppServices host;
        const PvDbDatabasePtr database = host.readFile(PvString::fromUtf8(argv[1]));
        const PvArray<PvString> names = pvDbSysVarNames();
        std::vector<TypedRead> typed = listedReads();
        for (TypedRead& read : computedReads())
            typed.push_back(std::move(read));
        const Costs costs = bench::fastestOf(
            kRuns, [&] { return measure(*database, names, typed); }, &Costs::byName, &Costs::typed);
        const double ratio = costs.byName / costs.typed;
        std::printf("%zu names by name %.3f ms, %zu typed reads %.3f ms, each %d times: %.2f times\n", names.size(),
                    costs.byName * 1e3, typed.size(), costs.typed * 1e3, kRounds, ratio);
        pvDbUninitialize();
        return ratio <= kMostCostByName ? 0 : 1;
    });
}
