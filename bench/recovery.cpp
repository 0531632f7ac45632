/// What a recovery costs: reading a drawing with audit information, which takes the recovering loader and audits the
/// whole drawing afterwards, against its normal read; and the check of block references for cycles, at REFERENCES and
/// twice as many. Measure with the release preset:
///
///     bench-recovery DRAWING [REFERENCES]
///
/// DRAWING is an R13 to R2000 DWG file; REFERENCES is 100,000 unless given. The recovery may cost twice the normal
/// read, and twice the references at most 2.5 times the check. Each is measured five times, and the fastest run counts.

#include "app/host/ApplicationHost.h"
#include "bench/BenchSupport.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/audit/PvDbBlockCycleAudit.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/db/tables/PvDbBlockTable.h"
#include "kernel/runtime/streams/PvMemoryStream.h"

#include <cstdio>
#include <iterator>
#include <string>

namespace {

constexpr std::string_view kUsage = "usage: bench-recovery DRAWING [REFERENCES]\n";
constexpr int kDefaultReferences = 100'000;
/// Each block of the generated chain holds this many references to the next.
constexpr int kReferencesPerBlock = 10;
constexpr double kMostReadsPerRecovery = 2.0;
constexpr double kMostGrowthForTwice = 2.5;
constexpr int kRuns = 5;

PvSmartPtr<PvStreamBuf> memoryFile(const std::string& bytes)
{
    const auto file = pvCreate<PvMemoryStream>();
    file->putBytes(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    file->rewind();
    return file;
}

struct ReadCosts {
    double read = 0;
    double recovery = 0;
};

ReadCosts measureRead(PvDbHostAppServices& host, const std::string& bytes)
{
    ReadCosts costs;
    costs.read = bench::timed([&] { pvDbReadFile(*pvCreate<PvDbDatabase>(&host), memoryFile(bytes)); });
    costs.recovery = bench::timed([&] {
        PvDbAuditInfo audit;
        audit.setFixErrors(true);
        pvDbReadFile(*pvCreate<PvDbDatabase>(&host), memoryFile(bytes), &audit);
    });
    return costs;
}

struct CheckCost {
    double check = 0;
};

/// A chain of blocks, each holding its references to the next, reached from model space.
CheckCost measureCheck(PvDbHostAppServices& host, int references)
{
    const PvDbDatabasePtr drawing = pvCreate<PvDbDatabase>(&host);
    drawing->initialize();
    auto table = drawing->getBlockTableId().safeOpenObject<PvDbBlockTable>(PvDbOpenMode::Write);
    PvDbObjectId outer = drawing->getModelSpaceId();
    for (int block = 0; block * kReferencesPerBlock < references; ++block) {
        const auto inner = pvCreate<PvDbBlockTableRecord>();
        inner->setName(PvString::fromUtf8("B" + std::to_string(block)));
        const PvDbObjectId innerId = table->add(inner.get());
        const auto owner = outer.safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
        for (int i = 0; i < kReferencesPerBlock; ++i) {
            const auto reference = pvCreate<PvDbBlockReference>();
            reference->setBlockTableRecord(innerId);
            owner->appendEntity(reference);
        }
        outer = innerId;
    }
    table.reset();
    PvDbAuditInfo audit;
    return {bench::timed([&] { pvDbAuditBlockReferenceCycles(*drawing, audit); })};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::cerr << kUsage;
        return 2;
    }
    const std::optional<int> argument = bench::countArgument(argc - 1, argv + 1, kDefaultReferences);
    if (!argument || *argument < kReferencesPerBlock) {
        std::cerr << kUsage;
        return 2;
    }
    return bench::reportingFailures([&] {
        std::ifstream in(argv[1], std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        if (!in && bytes.empty())
            throw std::runtime_error(std::string("cannot read ") + argv[1]);
        ApplicationHost host;
        const ReadCosts read = bench::fastestOf(
            kRuns, [&] { return measureRead(host, bytes); }, &ReadCosts::read, &ReadCosts::recovery);
        const int references = *argument;
        const CheckCost once = bench::fastestOf(
            kRuns, [&] { return measureCheck(host, references); }, &CheckCost::check);
        const CheckCost twice = bench::fastestOf(
            kRuns, [&] { return measureCheck(host, 2 * references); }, &CheckCost::check);
        const double readsPerRecovery = read.recovery / read.read;
        const double growth = twice.check / once.check;
        std::printf("read %.3f s, recovery %.3f s: %.2f reads\n", read.read, read.recovery, readsPerRecovery);
        std::printf("cycle check of %d references %.3f s, of %d %.3f s: %.2f times\n", references, once.check,
                    2 * references, twice.check, growth);
        return readsPerRecovery <= kMostReadsPerRecovery && growth <= kMostGrowthForTwice ? 0 : 1;
    });
}
