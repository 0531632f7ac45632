// How a view draws a drawable of many children on several threads without the node cache: the children are cut into
// runs, and each thread draws the drawable with a vectorizer of its own once for each run it takes, with only the
// children of that run, into a recording of the run's own. The recordings play in the order of the runs, and what the
// runs measured makes the drawable's measure. Where the view is shown as it records, the calling thread plays each
// run as soon as it and those before it have ended, while the threads draw the rest.

#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"

#include "kernel/gi/PvGiIndirectEntityAccessor.h"
#include "kernel/gs/PvGsView.h"
#include "kernel/gs/model/PvGsEntityMetafile.h"
#include "kernel/gs/model/PvGsMtContext.h"
#include "kernel/gs/model/PvGsMtServices.h"
#include "kernel/gs/vectorizer/PvGsExtAccum.h"
#include "kernel/gs/vectorizer/PvGsMetafileSequence.h"
#include "kernel/runtime/PvScopeExit.h"

#include <algorithm>
#include <atomic>

namespace {

/// A run holds at least this many children: fewer do not pay for a thread's walk of the drawable.
constexpr std::size_t kLeastChildrenPerRun = 256;
/// The children are cut into this many runs for each thread, which takes the next run not taken as it ends one: the
/// threads then end about together, though some runs cost more than others.
constexpr std::size_t kRunsPerThread = 4;

/// Where each run of `children` begins, for `parts` runs, the last ending at `children`. The runs are even; where the
/// calling thread plays them as they end, those that the threads start with grow (the k-th weighs k + 1, every later
/// run one more than the last of them): the first, which it waits for, is small, and each next one is ready about when
/// it has played those before.
std::vector<std::size_t> runStarts(std::size_t children, std::size_t parts, std::size_t threads, bool playsAsRunsEnd)
{
    std::vector<std::size_t> starts;
    if (!playsAsRunsEnd) {
        for (std::size_t index = 0, first = 0; index < parts; ++index) {
            starts.push_back(first);
            first += children / parts + (index < children % parts ? 1 : 0);
        }
        return starts;
    }
    std::vector<std::size_t> reached{0};
    for (std::size_t index = 0; index < parts; ++index)
        reached.push_back(reached.back() + std::min(index, threads) + 1);
    for (std::size_t index = 0; index < parts; ++index)
        starts.push_back(children * reached[index] / reached.back());
    return starts;
}

/// What a thread drew of its run.
struct RunResult {
    PvSmartPtr<PvRxObject> metafile;
    std::optional<PvGeExtents3d> extents;
    PvLineWeight maxLineweight{};
    PvGsNotedFaces faces;
    PvArray<PvGsNestedLight> lights;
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

    // The drawing's objects are opened by several threads at once, each thread opening those of its run.
    PvGiIndirectEntityAccessor& accessor = *drawn.indirectEntityAccessor();
    PvRxObject* const database = accessor.databaseOfObject(drawable.id());
    accessor.setMultithreadedAccess(database, true);
    const PvScopeExit singleAccess([&] { accessor.setMultithreadedAccess(database, false); });
    const std::size_t children = countChildren(drawable);
    const std::size_t parts = std::min(vectorizers.size() * kRunsPerThread, children / kLeastChildrenPerRun);
    if (parts <= 1)
        return false;
    const std::size_t threads = std::min(vectorizers.size(), parts);
    // The view's own vectorizer draws the first run as it stands; every other run is drawn by a copy that stands as it
    // stood, begun for that run alone. The first thread draws its later runs on a copy of its own, if the view lends
    // one. While the view is shown as it records, the view's own vectorizer plays the runs instead, and the first
    // thread draws all of its runs on its copy.
    const bool wantsToShow = metafile && m_showsRecordings;
    PvGsBaseVectorizer* const spare = parts > threads || wantsToShow ? drawn.getVectorizer() : nullptr;
    if (spare)
        vectorizers.push_back(spare);
    const bool showsRuns = wantsToShow && spare;

    std::vector<ChildRun> runs(parts);
    const std::vector<std::size_t> starts = runStarts(children, parts, threads, showsRuns);
    for (std::size_t index = 0; index < parts; ++index) {
        runs[index].first = starts[index];
        runs[index].end = index + 1 < parts ? starts[index + 1] : children;
    }
    for (std::size_t index = 0; index < threads; ++index)
        drawn.bindVectorizer(*vectorizers[index], static_cast<int>(index));
    if (spare)
        drawn.bindVectorizer(*spare, 0);
    std::vector<RunResult> results(parts);
    std::vector<KeptErrors> kept(parts);
    const std::unique_ptr<std::atomic<bool>[]> ended = std::make_unique<std::atomic<bool>[]>(parts);
    const RegenOrigin origin = regenOrigin();
    // Each run gathers the lights that it meets, and they join those met before in the runs' order.
    PvArray<PvGsNestedLight>* const gatheredLights = m_sceneLights;
    const auto drawOneRun = [&](PvGsBaseVectorizer& vectorizer, std::size_t run) {
        RunResult& result = results[run];
        if (metafile)
            result.metafile = vectorizer.createMetafile();
        const PvValueScope gathering(vectorizer.m_sceneLights, gatheredLights ? &result.lights : nullptr);
        vectorizer.drawRun(&drawable, runs[run], result.metafile.get());
        result.extents = vectorizer.m_holderExtents->getExtents();
        result.maxLineweight = vectorizer.m_holderExtents->maxLineweight();
        result.faces = vectorizer.m_holderExtents->notedFaces();
        if (showsRuns) {
            ended[run].store(true, std::memory_order_release);
            pvGsWakeRegenCaller();
        }
    };
    // Thread k starts with run k; the rest go to whichever thread ends one first.
    std::atomic<std::size_t> nextRun = threads;
    std::vector<std::function<void()>> jobs;
    for (std::size_t index = 0; index < threads; ++index) {
        jobs.emplace_back([&, index] {
            pvThreadsCounter().startThread();
            const PvScopeExit stopped([] { pvThreadsCounter().stopThread(); });
            PvGsBaseVectorizer* const copy = index == 0 ? spare : vectorizers[index];
            std::size_t run = index;
            if (run == 0 && !showsRuns) {
                // It warns of its run's errors as it meets them.
                drawOneRun(*this, run);
                if (!copy)
                    return;
                run = nextRun.fetch_add(1, std::memory_order_relaxed);
            }
            // The copies keep the errors of their runs for the first thread to warn of in the runs' order.
            for (; run < parts; run = nextRun.fetch_add(1, std::memory_order_relaxed)) {
                copy->runAsRegenCopy(origin, [&] {
                    const PvValueScope keep(copy->m_keptErrors, &kept[run]);
                    drawOneRun(*copy, run);
                });
            }
        });
    }
    // Each run that has ended plays once those before it have, and lets go of its recording.
    std::size_t played = 0;
    std::exception_ptr playFailure;
    const auto playEnded = [&] {
        for (; !playFailure && played < parts && ended[played].load(std::memory_order_acquire); ++played) {
            try {
                if (const PvSmartPtr<PvRxObject> recording = std::move(results[played].metafile))
                    playMetafile(*recording);
            } catch (...) {
                playFailure = std::current_exception();
            }
        }
    };
    // The runs follow the drawing order: what the copies met is warned of in theirs, after the first run's, also
    // when a run ends by an exception.
    try {
        pvGsRunRegenThreads(services->service(), jobs, {}, showsRuns ? std::function<void()>(playEnded) : nullptr);
    } catch (...) {
        warnKept(kept);
        throw;
    }
    warnKept(kept);
    if (playFailure)
        std::rethrow_exception(playFailure);

    if (metafile)
        prepareToMeasure(*m_holderExtents, true);
    else
        prepareToMeasureView(*m_holderExtents);
    for (const RunResult& result : results) {
        if (result.extents)
            m_holderExtents->addMeasured(*result.extents, result.maxLineweight, result.faces);
        if (gatheredLights)
            gatheredLights->append(result.lights);
    }
    if (metafile) {
        const PvSmartPtr<PvGsMetafileSequence> sequence = pvCreate<PvGsMetafileSequence>();
        // What has played is not left to play.
        for (RunResult& result : results) {
            if (result.metafile)
                sequence->parts.push_back(std::move(result.metafile));
        }
        *metafile = sequence;
    }
    return true;
}

PvGsNestedOrigin PvGsBaseVectorizer::nestedOrigin() const
{
    PvGsNestedOrigin origin{.recordingBlock = m_recordingBlock, .flags = vectorizerFlags()};
    for (const PvGiPathNode* step = pathHead(); step; step = step->parent())
        origin.path.push_back({step->drawable(), step->drawableId(), step->attributes(), step->selectionMarker()});
    std::reverse(origin.path.begin(), origin.path.end());
    return origin;
}

PvGsBaseVectorizer::NestedOriginScope::NestedOriginScope(PvGsBaseVectorizer& vectorizer, const PvGsNestedOrigin& origin)
    : m_vectorizer(vectorizer), m_savedPath(vectorizer.pathHead()), m_savedBlock(vectorizer.m_recordingBlock),
      m_savedFlags(vectorizer.vectorizerFlags())
{
    PvGiPathNode*& head = vectorizer.pathHead();
    head = nullptr;
    for (const PvGsNestedOrigin::Step& step : origin.path) {
        PvGiPathNode& node = m_path.emplace_back(head, step.drawable, step.drawableId);
        node.setAttributes(step.attributes);
        node.setSelectionMarker(step.selectionMarker);
    }
    vectorizer.m_recordingBlock = origin.recordingBlock;
    vectorizer.setVectorizerFlags(vectorizer.vectorizerFlags(), false);
    vectorizer.setVectorizerFlags(origin.flags);
}

PvGsBaseVectorizer::NestedOriginScope::~NestedOriginScope()
{
    // Each node gives the head back to the one before it.
    while (!m_path.empty())
        m_path.pop_back();
    m_vectorizer.pathHead() = m_savedPath;
    m_vectorizer.m_recordingBlock = m_savedBlock;
    m_vectorizer.setVectorizerFlags(m_vectorizer.vectorizerFlags(), false);
    m_vectorizer.setVectorizerFlags(m_savedFlags);
}
