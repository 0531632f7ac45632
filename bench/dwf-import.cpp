/// What a DWF import costs against reading its bytes: a package of one generated W2D sheet, at a quarter, half and the
/// whole of 1,000,000 polyline vertices and 100,000 texts, imported into a new drawing, beside inflating the sheet's
/// entry and scanning its bytes once. Measure with the release preset:
///
///     bench-dwf-import
///
/// The import should grow in step with the sheet and take at most 4 times as long as the inflation and scan. Each is
/// the fastest of a few runs, since other work on the machine only slows a run down; the two run by turns, each
/// import between two scans, so that both meet the same load. The ratios of each import to the scans on either side
/// show how far that load moved them.

#include "app/host/ApplicationHost.h"
#include "bench/BenchSupport.h"
#include "import/dwf/DwfImporter.h"
#include "import/dwf/package/DwfPackage.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"
#include "kernel/runtime/streams/PvFlatMemStream.h"
#include "tests/import/dwf/DwfPackageWriter.h"
#include "tests/import/dwf/w2d/W2dStreamWriter.h"

#include <zlib.h>

#include <iomanip>
#include <limits>
#include <vector>

namespace {

using bench::timed;

constexpr int kVertices = 1'000'000;
constexpr int kTexts = 100'000;
constexpr int kVerticesPerPolyline = 100;
constexpr double kFractions[] = {0.25, 0.5, 1.0};
/// The import may take this many times as long as inflating and scanning its bytes.
constexpr double kMostImportOverRead = 4.0;
/// Imports measured at each size, after one that is not: the first of a process sets up what later ones find.
constexpr int kRuns = 5;

/// The shortest of `kRuns` times of the work.
template <class Work>
double fastest(Work&& work)
{
    double best = timed(work);
    for (int run = 1; run < kRuns; ++run)
        best = std::min(best, timed(work));
    return best;
}

/// A sheet of polylines zigzagging across a 1,000,000-unit square, and texts in a grid over it.
std::vector<std::uint8_t> generatedSheet(double fraction)
{
    W2dStreamWriter sheet;
    const int polylines = static_cast<int>(kVertices * fraction) / kVerticesPerPolyline;
    for (int p = 0; p < polylines; ++p) {
        W2dPoints points(kVerticesPerPolyline);
        for (int v = 0; v < kVerticesPerPolyline; ++v)
            points[v] = {v * 10000 + (p % 7) * 100, (p * 37) % 1'000'000 + (v % 2) * 500};
        sheet.polyline(points);
    }
    const int texts = static_cast<int>(kTexts * fraction);
    for (int t = 0; t < texts; ++t)
        sheet.text({(t % 300) * 3300, (t / 300) * 3000}, "Room " + std::to_string(t));
    return sheet.bytes();
}

/// What reading the package's bytes costs at the least: inflating the sheet's entry and summing its bytes.
double inflateAndScan(std::span<const std::uint8_t> deflated, std::vector<std::uint8_t>& inflated)
{
    volatile std::uint32_t sum = 0;
    return timed([&] {
        z_stream z{};
        inflateInit2(&z, -MAX_WBITS);
        z.next_in = const_cast<Bytef*>(deflated.data());
        z.avail_in = static_cast<uInt>(deflated.size());
        z.next_out = inflated.data();
        z.avail_out = static_cast<uInt>(inflated.size());
        inflate(&z, Z_FINISH);
        inflateEnd(&z);
        std::uint32_t total = 0;
        for (const std::uint8_t byte : inflated)
            total += byte;
        sum = total;
    });
}

/// The package imported into a new drawing, which `drawing` then holds.
double import(ApplicationHost& host, const PvBinaryData& bytes, PvDbDatabasePtr& drawing)
{
    drawing = host.createDatabase();
    const auto importer = pvCreate<DwfImporter>();
    importer->settings().database = drawing;
    importer->settings().stream = pvCreate<PvFlatMemStream>(std::span<const std::uint8_t>(bytes));
    PvDwfImporter::Result result = PvDwfImporter::Result::Failure;
    const double time = timed([&] { result = importer->import(); });
    if (result != PvDwfImporter::Result::Success)
        throw std::runtime_error("the generated package did not import");
    return time;
}

/// The entities of a block and of the blocks that it references, where a sheet's viewports put its drawing.
std::size_t entitiesUnder(PvDbObjectId blockId)
{
    std::size_t count = 0;
    const auto block = blockId.safeOpenObject<PvDbBlockTableRecord>();
    for (auto it = block->newIterator(); !it.done(); it.step()) {
        ++count;
        if (const auto reference = it.objectId().openObject<PvDbBlockReference>())
            count += entitiesUnder(reference->blockTableRecord());
    }
    return count;
}

} // namespace

int main()
{
    return bench::reportingFailures([] {
        ApplicationHost host;
        bool withinBound = true;
        double firstImportPerByte = 0;
        std::cout << std::fixed << std::setprecision(4);
        for (const double fraction : kFractions) {
            const std::vector<std::uint8_t> w2d = generatedSheet(fraction);
            TestPackage package;
            package.sheets.push_back(
                {.title = "Generated", .layoutName = "Model", .w2d = std::string(w2d.begin(), w2d.end())});
            const PvBinaryData bytes = makeDwfPackage(package);
            const std::vector<std::uint8_t> compressed = deflated(w2d);
            std::vector<std::uint8_t> inflated(w2d.size());
            // The package's share: its directory and manifest, and the sheet's entry extracted once for both passes.
            const double extracted = fastest([&] {
                DwfPackage reader(bytes, DwfPackage::Format::Dwf6, {});
                (void)reader.read(reader.sections().front().resources.front().href);
            });

            PvDbDatabasePtr drawing;
            import(host, bytes, drawing);
            double before = inflateAndScan(compressed, inflated);
            double imported = std::numeric_limits<double>::max();
            double read = before;
            std::vector<double> ratios;
            for (int run = 0; run < kRuns; ++run) {
                const double time = import(host, bytes, drawing);
                const double after = inflateAndScan(compressed, inflated);
                ratios.push_back(time / ((before + after) / 2));
                imported = std::min(imported, time);
                read = std::min(read, after);
                before = after;
            }
            const double ratio = imported / read;

            std::size_t entities = 0;
            for (const PvDbObjectId layout : pvDbLayoutsInTabOrder(*drawing))
                entities += entitiesUnder(layout.safeOpenObject<PvDbLayout>()->getBlockTableRecordId());
            const double perByte = imported / double(w2d.size());
            if (firstImportPerByte == 0)
                firstImportPerByte = perByte;
            withinBound = withinBound && ratio <= kMostImportOverRead;
            std::cout << "sheet of " << int(kVertices * fraction) << " vertices and " << int(kTexts * fraction)
                      << " texts, " << w2d.size() / 1e6 << " MB, " << entities << " entities: import " << imported
                      << " s, inflating and scanning " << read << " s, " << ratio << " times (run by run "
                      << *std::ranges::min_element(ratios) << " to " << *std::ranges::max_element(ratios)
                      << "; extracting the sheet " << extracted << " s); " << perByte / firstImportPerByte
                      << " times the first size's cost per byte\n";
        }
        return withinBound ? 0 : 1;
    });
}
