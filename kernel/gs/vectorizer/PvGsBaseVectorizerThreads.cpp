// How a view draws a drawable of many children on several threads without the node cache: each thread draws the
// drawable with a vectorizer of its own, and of its children only those of its run, into a recording of its own.
// The recordings play in the order of the runs, and what the runs measured makes the drawable's measure.

#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"

#include "kernel/gi/PvGiIndirectEntityAccessor.h"
#include "kernel/gs/PvGsView.h"
#include "kernel/gs/model/PvGsMtContext.h"
#include "kernel/gs/model/PvGsMtServices.h"
#include "kernel/gs/vectorizer/PvGsExtAccum.h"
#include "kernel/gs/vectorizer/PvGsMetafileSequence.h"
#include "kernel/runtime/PvScopeExit.h"

#include <algorithm>

namespace {

/// A thread takes a run of at least this many children: fewer do not pay for the thread and its walk of the
/// drawable.
constexpr std::size_t kLeastChildrenPerThread = 256;

/// What a thread drew of its run.
struct RunResult {
    PvSmartPtr<PvRxObject> metafile;
    std::optional<PvGeExtents3d> extents;
    PvLineWeight maxLineweight{};
};

} // namespace

bool PvGsBaseVectorizer::drawOnThreads(const PvGiDrawable& drawable, PvSmartPtr<PvRxObject>* metafile)
{
    // Not for a run's drawable, nor while children are named or a regeneration on threads is served; only for one of
    // a drawing, whose objects can be opened on several threads.
    if (m_childRun || m_takeChild || m_threadIndex >= 0 || !pvGsThreadPool() || !drawable.isPersistent() ||
        !view().indirectEntityAccessor())
        return false;
    // A block that a live section cuts is drawn as the section's geometry map gives it, on one thread.
    if (!m_section && !isExtentsPass() && liveSectionOf(drawable))
        return false;
    const PvSmartPtr<PvGsMtServices> services = PvGsMtServices::instance();
    if (!services)
        return false;
    PvGsView& drawn = view();
    const int wanted = std::min(drawn.regenThreadCount(), pvGsProcessorCount(services->service(), drawn.device()));
    std::vector<PvGsBaseVectorizer*> vectorizers{this};
    const PvScopeExit giveBack([&] {
        for (std::size_t index = 0; index < vectorizers.size(); ++index) {
            drawn.bindVectorizer(*vectorizers[index], -1);
            if (index > 0)
                drawn.releaseVectorizer(*vectorizers[index]);
        }
    });
    while (vectorizers.size() < static_cast<std::size_t>(std::max(wanted, 1))) {
        PvGsBaseVectorizer* const copy = drawn.getVectorizer();
        if (!copy)
            break;
        vectorizers.push_back(copy);
    }
    if (vectorizers.size() <= 1)
        return false;

    // The drawing's objects are opened by several threads at once; naming the children holds them open, so that the
    // threads find them so.
    PvGiIndirectEntityAccessor& accessor = *drawn.indirectEntityAccessor();
    PvRxObject* const database = accessor.databaseOfObject(drawable.id());
    accessor.setMultithreadedAccess(database, true);
    const PvScopeExit singleAccess([&] { accessor.setMultithreadedAccess(database, false); });
    std::size_t children = 0;
    collectChildren(drawable, [&children](const PvGiDrawable&) { ++children; });
    const std::size_t parts = std::min(vectorizers.size(), children / kLeastChildrenPerThread);
    if (parts <= 1)
        return false;

    std::vector<ChildRun> runs(parts);
    for (std::size_t index = 0, first = 0; index < parts; ++index) {
        const std::size_t size = children / parts + (index < children % parts ? 1 : 0);
        runs[index].first = first;
        runs[index].end = first + size;
        first += size;
        drawn.bindVectorizer(*vectorizers[index], static_cast<int>(index));
    }
    std::vector<RunResult> results(parts);
    std::vector<KeptErrors> kept(parts);
    const RegenOrigin origin = regenOrigin();
    std::vector<std::function<void()>> jobs;
    for (std::size_t index = 0; index < parts; ++index) {
        jobs.emplace_back([&, index] {
            pvThreadsCounter().startThread();
            const PvScopeExit stopped([] { pvThreadsCounter().stopThread(); });
            PvGsBaseVectorizer& vectorizer = *vectorizers[index];
            RunResult& result = results[index];
            const auto work = [&] {
                if (metafile)
                    result.metafile = vectorizer.createMetafile();
                vectorizer.drawRun(&drawable, runs[index], result.metafile.get());
                result.extents = vectorizer.m_holderExtents->getExtents();
                result.maxLineweight = vectorizer.m_holderExtents->maxLineweight();
            };
            // The view's own vectorizer stands as it is, and warns of its run's errors as it meets them; the copies
            // stand as it stood, and keep theirs for it.
            if (index == 0) {
                work();
            } else {
                vectorizer.runAsRegenCopy(origin, [&] {
                    const PvValueScope keep(vectorizer.m_keptErrors, &kept[index]);
                    work();
                });
            }
        });
    }
    // The runs follow the drawing order: what the copies met is warned of in theirs, after the first run's, also
    // when a run ends by an exception.
    try {
        pvGsRunRegenThreads(services->service(), jobs);
    } catch (...) {
        warnKept(kept);
        throw;
    }
    warnKept(kept);

    prepareToMeasure(*m_holderExtents, metafile != nullptr);
    for (const RunResult& result : results) {
        if (result.extents)
            m_holderExtents->addMeasured(*result.extents, result.maxLineweight);
    }
    if (metafile) {
        const PvSmartPtr<PvGsMetafileSequence> sequence = pvCreate<PvGsMetafileSequence>();
        for (RunResult& result : results)
            sequence->parts.push_back(std::move(result.metafile));
        *metafile = sequence;
    }
    return true;
}
