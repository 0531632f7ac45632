#include "kernel/gs/model/PvGsMtSchedule.h"

namespace {

constexpr PvStringView kReportPriority = u"priority={0} ";
constexpr PvStringView kIncompleteFormat =
    u"Incomplete MT update: %d entities are not processed. Top level nodes: %d, processed: %d. \n";

std::size_t countSingleThread(const PvGsMtNodeList& list)
{
    std::size_t count = 0;
    for (std::size_t order = 0; order < list.size(); ++order)
        count += list.isSingleThread(order) ? 1 : 0;
    return count;
}

} // namespace

std::size_t pvGsMtDistributeTopLevel(const PvGsMtNodeList& list, const PvSmartPtr<PvGsUpdateState>& root,
                                     std::span<PvGsMtQueue* const> queues)
{
    const std::size_t threads = queues.size();
    const std::size_t topLevel = list.size();
    if (threads == 0)
        return 0;
    std::size_t parts = threads;
    std::size_t firstTaker = 0;
    if (const std::size_t singleThread = countSingleThread(list); singleThread > 0) {
        const auto item = pvCreate<PvGsStNodes>(list, root, 0);
        queues[0]->insertSingleThread(item);
        if (singleThread >= topLevel / threads / 2 && threads > 1) {
            parts = threads - 1;
            firstTaker = 1;
        }
    }
    PvArray<PvSmartPtr<PvGsMtQueueItem>> runs;
    const std::size_t made = pvGsMtCutIntoRuns(list, root, 0, topLevel, parts, false, runs);
    for (std::size_t run = 0; run < made; ++run)
        queues[run + firstTaker]->insert(runs[run], false);
    const std::size_t next = made + firstTaker;
    return next < threads && !queues[next]->isEmpty() ? next + 1 : std::min(next, threads);
}

PvString pvGsMtIncompleteReport(std::size_t topLevel, std::size_t processed)
{
    return PvString(kReportPriority) + pvGsMtIncompleteWarning(topLevel, processed);
}

PvString pvGsMtIncompleteWarning(std::size_t topLevel, std::size_t processed)
{
    const auto missing = static_cast<std::int64_t>(topLevel) - static_cast<std::int64_t>(processed);
    return pvFormat(kIncompleteFormat, missing, static_cast<std::int64_t>(topLevel),
                    static_cast<std::int64_t>(processed));
}
