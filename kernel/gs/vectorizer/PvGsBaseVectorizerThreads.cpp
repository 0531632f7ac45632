// How a view draws a drawable of many children on several threads without the node cache: the children are cut into
// runs, and each thread draws the drawable with a vectorizer of its own once for each run it takes, with only the
// children of that run, into a recording of the run's own. The recordings play in the order of the runs, and what the
// runs measured makes the drawable's measure. Where the view is shown as it records, the calling thread plays each
// run's recording in pieces as they come, those of the first run not yet played, while the threads draw the rest; a
// run that grows large ends early and gives the rest of its children back as a run of its own, and a thread waits to
// draw ahead of the run playing while much is held unplayed: the threads hold about what one thread would, times their
// number. Where the scene is measured before it is shown, what the runs record counts against what it may hold. Each
// run holds the warnings that it gives, and they are given on from the calling thread in the order of the runs, each
// run's as it has played, so that the log reads as one thread's.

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
#include <condition_variable>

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
    /// Of a recording: its boxes, each placed in the world on its own.
    std::optional<PvGeExtents3d> worldExtents;
    /// Of what meets the view's depth window, where the run measured it.
    std::optional<PvGiEyeDepth> depthAcross;
    PvLineWeight maxLineweight{};
    PvGsNotedFaces faces;
    PvArray<PvGsNestedLight> lights;
};

} // namespace

/// The runs of a drawable drawn on threads, in the order that they play, and what becomes of their recordings.
class PvGsBaseVectorizer::RunsInPieces
{
public:
    /// Kept whole until all runs have ended; shown in pieces as they grow; or, while the scene is measured, counted
    /// in pieces against what it may hold, and dropped past it.
    enum class Use { Kept, Shown, Measured };
    /// A shown run ends before its next child once it recorded this many bytes: what a thread draws ahead of the run
    /// playing is held until that one has played.
    static constexpr std::size_t kLargestRunAhead = 2 * kLargestRecordingShown;
    /// A thread takes no run after the one playing while the runs hold this many bytes for each thread, handed over
    /// and not yet played: room for two runs ahead, so that the threads draw on while the calling thread plays.
    static constexpr std::size_t kLargestUnplayedPerThread = 2 * kLargestRunAhead;

    struct Run {
        ChildRun children;
        RunResult result;
        /// What it warned of, until it is given on in its turn.
        PvHeldWarnings warnings;
        /// What it handed over and has not played yet, with the bytes of each.
        std::deque<std::pair<PvSmartPtr<PvRxObject>, std::size_t>> pieces;
        bool isTaken = false;
        bool isEnded = false;
    };

    RunsInPieces(Use use, std::size_t threads, const SceneRecording* scene)
        : use(use), m_threads(threads), m_sceneHeldBefore(scene ? scene->heldBytes : 0),
          m_isSceneDropped(scene && scene->isDropped)
    {}

    const Use use;

    void add(std::size_t first, std::size_t end)
    {
        m_order.push_back(&m_runs.emplace_back());
        m_order.back()->children.first = first;
        m_order.back()->children.end = end;
    }
    /// The runs in the order that they play.
    const std::vector<Run*>& order() const { return m_order; }

    /// The run that a thread starts with, if no other took it, or the first not taken in the order of play; null
    /// once every run has been taken (and, while the runs are shown, has ended), or the runs are abandoned. While the
    /// runs are shown it waits as long as a run still drawn may give children back, and before it draws ahead of the
    /// run playing while the runs hold too much unplayed.
    Run* take(std::optional<std::size_t> startsWith = std::nullopt)
    {
        std::unique_lock lock(m_lock);
        if (startsWith && *startsWith < m_runs.size() && !m_runs[*startsWith].isTaken)
            return taken(m_runs[*startsWith]);
        for (;;) {
            if (m_isAbandoned)
                return nullptr;
            const auto untaken = std::ranges::find_if(m_order, [](const Run* run) { return !run->isTaken; });
            const bool isAhead = untaken - m_order.begin() > static_cast<std::ptrdiff_t>(m_played);
            if (untaken != m_order.end() &&
                !(use == Use::Shown && isAhead && m_unplayed > m_threads * kLargestUnplayedPerThread))
                return taken(**untaken);
            if (untaken == m_order.end() &&
                (use != Use::Shown || std::ranges::all_of(m_order, [](const Run* run) { return run->isEnded; })))
                return nullptr;
            m_changed.wait(lock);
        }
    }

    /// Hands a piece of a shown run over to be played.
    void handOver(RunInPieces& drawn, PvSmartPtr<PvRxObject> piece, std::size_t bytes);
    /// Gives the children of the run from `from` on back as a run of their own that plays right after it.
    void giveBack(Run& run, std::size_t from)
    {
        const std::lock_guard lock(m_lock);
        Run& rest = m_runs.emplace_back();
        rest.children.first = from;
        rest.children.end = run.children.end;
        m_order.insert(std::ranges::find(m_order, &run) + 1, &rest);
        m_changed.notify_all();
    }
    /// After the run was drawn, with the bytes of its last recording: a shown run hands it over to play.
    void end(Run& run, std::size_t lastBytes)
    {
        {
            const std::lock_guard lock(m_lock);
            run.isEnded = true;
            if (use == Use::Shown && run.result.metafile) {
                run.pieces.emplace_back(std::move(run.result.metafile), lastBytes);
                m_unplayed += lastBytes;
            }
            if (m_isSceneDropped.load(std::memory_order_acquire))
                run.result.metafile = nullptr;
            m_changed.notify_all();
        }
        if (use == Use::Shown)
            pvGsWakeRegenCaller();
    }
    /// Ends every wait: no further run is taken.
    void abandon()
    {
        const std::lock_guard lock(m_lock);
        m_isAbandoned = true;
        m_changed.notify_all();
    }

    /// On the calling thread: plays what the runs handed over, in order, as far as it has come, and gives on the
    /// warnings of each run that has played; what fails to play or to be told goes to `failure`, and the runs are
    /// abandoned.
    void playReady(PvGsBaseVectorizer& player, std::exception_ptr& failure)
    {
        for (;;) {
            std::pair<PvSmartPtr<PvRxObject>, std::size_t> piece;
            Run* played = nullptr;
            {
                const std::lock_guard lock(m_lock);
                if (m_isAbandoned || m_played == m_order.size())
                    return;
                Run& run = *m_order[m_played];
                if (run.pieces.empty()) {
                    if (!run.isEnded)
                        return;
                    ++m_played;
                    m_changed.notify_all();
                    played = &run;
                } else {
                    piece = std::move(run.pieces.front());
                    run.pieces.pop_front();
                }
            }
            try {
                // The run has ended: its thread no longer touches its warnings.
                if (played) {
                    played->warnings.giveOn();
                    continue;
                }
                player.playMetafile(*piece.first);
            } catch (...) {
                failure = std::current_exception();
                abandon();
                return;
            }
            piece.first = nullptr;
            const std::lock_guard lock(m_lock);
            m_unplayed -= piece.second;
            m_changed.notify_all();
        }
    }

    /// While the scene is measured: counts what the run's recording, of that many bytes, grew by since it was last
    /// counted, once by a piece or at its end, and tells whether the scene is dropped, as it is once the runs and the
    /// drawables before them hold more than kLargestSceneHeld. Dropping it drops what the ended runs recorded.
    bool countsSceneDropped(RunInPieces& drawn, std::size_t bytes, bool isLast);
    bool isSceneDropped() const { return m_isSceneDropped.load(std::memory_order_acquire); }
    std::size_t sceneBytes() const { return m_sceneBytes.load(std::memory_order_acquire); }

private:
    Run* taken(Run& run)
    {
        run.isTaken = true;
        return &run;
    }

    const std::size_t m_threads;
    const std::size_t m_sceneHeldBefore;
    std::mutex m_lock;
    std::condition_variable m_changed;
    /// Where each run lives, in the order that it was made.
    std::deque<Run> m_runs;
    std::vector<Run*> m_order;
    /// The place in the order of the first run not wholly played.
    std::size_t m_played = 0;
    /// The bytes of the pieces handed over and not yet played.
    std::size_t m_unplayed = 0;
    bool m_isAbandoned = false;
    std::atomic<std::size_t> m_sceneBytes = 0;
    std::atomic<bool> m_isSceneDropped;
};

/// A run being drawn in pieces, and what of its recording was handed over or counted so far.
struct PvGsBaseVectorizer::RunInPieces {
    RunsInPieces& runs;
    RunsInPieces::Run& run;
    /// Shown: the bytes of its pieces handed over. Measured: those of its recording counted.
    std::size_t countedBytes = 0;
    /// Those of its last recording, as it ended.
    std::size_t lastBytes = 0;
};

void PvGsBaseVectorizer::RunsInPieces::handOver(RunInPieces& drawn, PvSmartPtr<PvRxObject> piece, std::size_t bytes)
{
    {
        const std::lock_guard lock(m_lock);
        drawn.run.pieces.emplace_back(std::move(piece), bytes);
        m_unplayed += bytes;
    }
    drawn.countedBytes += bytes;
    pvGsWakeRegenCaller();
}

bool PvGsBaseVectorizer::RunsInPieces::countsSceneDropped(RunInPieces& drawn, std::size_t bytes, bool isLast)
{
    if (m_isSceneDropped.load(std::memory_order_acquire))
        return true;
    // The recording grows in one piece until the scene is dropped.
    const std::size_t grown = bytes - std::min(bytes, drawn.countedBytes);
    if (!isLast && grown < kLargestRecordingShown)
        return false;
    drawn.countedBytes = bytes;
    const std::size_t counted = m_sceneBytes.fetch_add(grown, std::memory_order_acq_rel) + grown;
    if (m_sceneHeldBefore + counted <= kLargestSceneHeld)
        return false;
    const std::lock_guard lock(m_lock);
    m_isSceneDropped.store(true, std::memory_order_release);
    for (Run& run : m_runs) {
        if (run.isEnded)
            run.result.metafile = nullptr;
    }
    return true;
}

bool PvGsBaseVectorizer::endsRunPiece(std::size_t bytes, bool isLast)
{
    RunInPieces& drawn = *m_runInPieces;
    if (isLast)
        drawn.lastBytes = bytes;
    return drawn.runs.use == RunsInPieces::Use::Shown ? !isLast : drawn.runs.countsSceneDropped(drawn, bytes, isLast);
}

void PvGsBaseVectorizer::handOverRunPiece(PvSmartPtr<PvRxObject>& piece, std::size_t bytes)
{
    if (m_runInPieces->runs.use == RunsInPieces::Use::Shown)
        m_runInPieces->runs.handOver(*m_runInPieces, std::move(piece), bytes);
}

void PvGsBaseVectorizer::endRunIfLarge(ChildRun& run)
{
    RunInPieces* const drawn = m_runInPieces;
    if (!drawn || drawn->runs.use != RunsInPieces::Use::Shown || &run != &drawn->run.children ||
        run.next <= run.first || run.next >= run.end)
        return;
    const PvSmartPtr<PvRxObject>* const recording = m_recordingShownInPieces;
    const std::size_t recorded = drawn->countedBytes + (recording && *recording ? recordedBytes() : 0);
    if (recorded <= RunsInPieces::kLargestRunAhead)
        return;
    drawn->runs.giveBack(drawn->run, run.next);
    run.end = run.next;
}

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

    using Use = RunsInPieces::Use;
    SceneRecording* const scene = metafile ? m_sceneRecording : nullptr;
    RunsInPieces runs(showsRuns ? Use::Shown : scene ? Use::Measured : Use::Kept, threads, scene);
    const std::vector<std::size_t> starts = runStarts(children, parts, threads, showsRuns);
    for (std::size_t index = 0; index < parts; ++index)
        runs.add(starts[index], index + 1 < parts ? starts[index + 1] : children);
    for (std::size_t index = 0; index < threads; ++index)
        drawn.bindVectorizer(*vectorizers[index], static_cast<int>(index));
    if (spare)
        drawn.bindVectorizer(*spare, 0);
    const RegenOrigin origin = regenOrigin();
    // Each run gathers the lights that it meets, and they join those met before in the runs' order.
    PvArray<PvGsNestedLight>* const gatheredLights = m_sceneLights;
    const auto drawOneRun = [&](PvGsBaseVectorizer& vectorizer, RunsInPieces::Run& run) {
        RunResult& result = run.result;
        if (metafile)
            result.metafile = vectorizer.createMetafile();
        const PvValueScope gathering(vectorizer.m_sceneLights, gatheredLights ? &result.lights : nullptr);
        RunInPieces inPieces{runs, run};
        const bool isInPieces = result.metafile && runs.use != Use::Kept;
        const PvValueScope drawnInPieces(vectorizer.m_runInPieces, isInPieces ? &inPieces : nullptr);
        const PvValueScope shownInPieces(vectorizer.m_recordingShownInPieces, isInPieces ? &result.metafile : nullptr);
        // The runs count what the scene holds on their own.
        const PvValueScope sceneCounted(vectorizer.m_sceneRecording, nullptr);
        {
            const PvHeldWarnings::Scope held(run.warnings);
            vectorizer.drawRun(&drawable, run.children, result.metafile.get());
        }
        result.extents = vectorizer.m_holderExtents->getExtents();
        result.worldExtents = vectorizer.m_holderExtents->worldExtents();
        result.depthAcross = vectorizer.m_holderExtents->depthAcrossWindow();
        result.maxLineweight = vectorizer.m_holderExtents->maxLineweight();
        result.faces = vectorizer.m_holderExtents->notedFaces();
        runs.end(run, inPieces.lastBytes);
    };
    // Thread k starts with run k; the rest go to whichever thread is free first.
    std::vector<std::function<void()>> jobs;
    for (std::size_t index = 0; index < threads; ++index) {
        jobs.emplace_back([&, index] {
            pvThreadsCounter().startThread();
            const PvScopeExit stopped([] { pvThreadsCounter().stopThread(); });
            const PvScopeExit failed([&] {
                if (std::uncaught_exceptions() > 0)
                    runs.abandon();
            });
            PvGsBaseVectorizer* const copy = index == 0 ? spare : vectorizers[index];
            RunsInPieces::Run* run = runs.take(index);
            if (run && index == 0 && !showsRuns) {
                drawOneRun(*this, *run);
                if (!copy)
                    return;
                run = runs.take();
            }
            for (; run; run = runs.take())
                copy->runAsRegenCopy(origin, [&] { drawOneRun(*copy, *run); });
        });
    }
    std::exception_ptr playFailure;
    const auto playReady = [&] { runs.playReady(*this, playFailure); };
    // The runs follow the drawing order: what they warned of and has not been given on as they played is given on in
    // theirs, also when a run ends by an exception.
    const auto giveOnInOrder = [&] {
        for (RunsInPieces::Run* run : runs.order())
            run->warnings.giveOn();
    };
    try {
        pvGsRunRegenThreads(services->service(), jobs, {}, showsRuns ? std::function<void()>(playReady) : nullptr);
    } catch (...) {
        try {
            giveOnInOrder();
        } catch (...) {
            // The failure of the regeneration is the one to tell of.
        }
        throw;
    }
    giveOnInOrder();
    if (playFailure)
        std::rethrow_exception(playFailure);

    if (metafile) {
        prepareToMeasure(*m_holderExtents, true);
        m_holderExtents->measureWorldBox(view().eyeToWorldMatrix() * modelTransform().inverse());
    } else {
        prepareToMeasureView(*m_holderExtents);
    }
    for (const RunsInPieces::Run* run : runs.order()) {
        const RunResult& result = run->result;
        if (result.extents && result.worldExtents)
            m_holderExtents->addMeasured(*result.extents, *result.worldExtents, {}, result.maxLineweight);
        if (result.extents)
            m_holderExtents->addMeasured(result.worldExtents ? PvGeExtents3d() : *result.extents, result.maxLineweight,
                                         result.faces);
        m_holderExtents->addDepthAcrossWindow(result.depthAcross);
        if (gatheredLights)
            gatheredLights->append(result.lights);
    }
    if (metafile) {
        const PvSmartPtr<PvGsMetafileSequence> sequence = pvCreate<PvGsMetafileSequence>();
        // What has played is not left to play, nor what measured a scene that is dropped.
        for (RunsInPieces::Run* run : runs.order()) {
            if (run->result.metafile)
                sequence->parts.push_back(std::move(run->result.metafile));
        }
        *metafile = sequence;
        if (runs.isSceneDropped() && !scene->isDropped)
            dropSceneRecordings(metafile);
        else if (scene)
            scene->heldBytes += runs.sceneBytes();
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
