/// What a text costs a drawing in memory and in loading: a DXF file of single-line texts and one of multiline texts,
/// each loaded into a drawing of its own. Measure with the release preset:
///
///     bench-text-footprint [COUNT]
///
/// COUNT texts of each kind, 100,000 if not given. Prints the size of each class, the heap bytes that each text adds
/// to the loaded drawing (its object, stub, contents and what the drawing keeps of it), and the fastest of three loads.
/// Fails if a load fails.

#include "bench/BenchSupport.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/entities/text/PvDbText.h"
#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/db/host/PvDwgModule.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/streams/PvMemoryStream.h"

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr std::string_view kUsage = "usage: bench-text-footprint [COUNT]\n";
constexpr int kDefaultCount = 100'000;
constexpr int kRuns = 3;

enum class Kind { Text, MText };

/// One text of the kind, the i-th of a grid of 1,000 columns, with contents of its own.
std::string entityGroups(Kind kind, int i)
{
    const std::string place =
        "10\n" + std::to_string(i % 1000 * 10) + "\n20\n" + std::to_string(i / 1000 * 5) + "\n30\n0\n40\n2.5\n";
    if (kind == Kind::Text)
        return "0\nTEXT\n100\nAcDbEntity\n8\n0\n100\nAcDbText\n" + place + "1\nRoom " + std::to_string(i) +
               "\n100\nAcDbText\n";
    return "0\nMTEXT\n100\nAcDbEntity\n8\n0\n100\nAcDbMText\n" + place + "41\n40\n71\n1\n1\nRoom {\\C1;" +
           std::to_string(i) + "}\\Pof the plan\n";
}

/// An R2000 file of `count` texts of the kind, in a stream that is ready to be read.
PvSmartPtr<PvStreamBuf> dxfFile(Kind kind, int count)
{
    std::string text = "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n0\nSECTION\n2\nENTITIES\n";
    for (int i = 0; i < count; ++i)
        text += entityGroups(kind, i);
    text += "0\nENDSEC\n0\nEOF\n";
    const auto stream = pvCreate<PvMemoryStream>();
    stream->putBytes({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    stream->rewind();
    return stream;
}

std::size_t heapInUse()
{
    return mallinfo2().uordblks;
}

struct Load {
    std::size_t heapBytes = 0;
    double seconds = 0;
};

/// The heap that the drawing holds once the file is loaded, and the time of the load. The file's own bytes are
/// made before and freed after, so that they do not count.
Load load(PvDbHostAppServices& host, Kind kind, int count)
{
    const PvSmartPtr<PvStreamBuf> file = dxfFile(kind, count);
    const std::size_t before = heapInUse();
    PvDbDatabasePtr database;
    const double seconds = bench::timed([&] { database = host.readFile(file); });
    return {heapInUse() - before, seconds};
}

/// Per text: the heap of a drawing of `count` less that of an empty one, and the fastest load of the whole file. The
/// first load of all makes what the process keeps for good, and is not counted.
void report(PvDbHostAppServices& host, Kind kind, const char* name, std::size_t size, int count)
{
    load(host, kind, 0);
    const std::size_t empty = load(host, kind, 0).heapBytes;
    Load best = load(host, kind, count);
    for (int run = 1; run < kRuns; ++run)
        best.seconds = std::min(best.seconds, load(host, kind, count).seconds);
    const double perText = (static_cast<double>(best.heapBytes) - static_cast<double>(empty)) / count;
    std::printf("%-6s sizeof %zu, heap per text %.0f bytes, %d texts load in %.3f s\n", name, size, perText, count,
                best.seconds);
}

} // namespace

int main(int argc, char** argv)
{
    const std::optional<int> count = bench::countArgument(argc, argv, kDefaultCount);
    if (!count || *count <= 0) {
        std::cerr << kUsage;
        return 2;
    }
    // Each kind is measured in a process of its own: the object pool keeps the blocks that one drawing frees for the
    // next, whose texts would then seem to cost less.
    const auto measureIn = [&](Kind kind, const char* name, std::size_t size) {
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0) {
            std::exit(bench::reportingFailures([&] {
                pvDbInitialize(pvSystemServices());
                {
                    PvDbHostAppServices host;
                    report(host, kind, name, size, *count);
                }
                pvDbUninitialize();
                return 0;
            }));
        }
        int status = 1;
        return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    const bool measured =
        measureIn(Kind::Text, "TEXT", sizeof(PvDbText)) && measureIn(Kind::MText, "MTEXT", sizeof(PvDbMText));
    return measured ? 0 : 1;
}
