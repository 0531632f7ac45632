/// The regeneration of one top-level drawable in one view, and the part of it that one vectorizer runs.
#pragma once

#include "kernel/gi/PvGiFlags.h"
#include "kernel/gs/model/PvGsUpdateState.h"
#include "kernel/gs/model/PvGsViewSnapshot.h"
#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"
#include "kernel/runtime/threads/PvThreadsCounter.h"

#include <mutex>
#include <unordered_map>

class PvDbStub;
class PvGsBaseModel;
class PvGsBaseVectorizer;
class PvGsContainerNode;
class PvGsMtContext;
class PvGsNode;
class PvGsView;
struct PvGsMetafileReuseSource;

/// Made by the display pass for each root node that it updates. Holds the root state of the pass.
class PvGsUpdateContext
{
public:
    PvGsUpdateContext(PvGsNode& node, PvGsView& view);
    ~PvGsUpdateContext();
    PvGsUpdateContext(const PvGsUpdateContext&) = delete;
    PvGsUpdateContext& operator=(const PvGsUpdateContext&) = delete;

    PvGsView& view() const { return m_view; }
    PvGsNode& node() const { return m_node; }
    PvGsBaseModel& model() const;
    PvGsRootState& root() const { return *m_root; }
    /// Those of a container, which it keeps; else counted from the model's views.
    const PvGsViewportCounts& viewCounts() const { return *m_viewCounts; }
    /// Of a container that keeps its drawable's id; else null.
    PvDbStub* containerId() const { return m_containerId; }
    /// The highest local viewport number that a view shows the node in; -1 for none.
    std::int32_t lastViewport() const { return m_lastViewport; }
    /// Whether the view is the last that shows the node: what is shared among views may then be let go.
    bool isLastViewport() const { return m_isLastViewport; }
    void updateViewportFlag();

    /// That of the container during a cycle of metafile reuse; else null.
    const PvGsMetafileReuseSource* reuseSource() const { return m_reuseSource; }

    /// The context of the calling thread: that of the one thread that regenerates, or, while several do, the one
    /// that the calling thread made; null until it is made.
    PvGsThreadUpdateContext* threadContext() const;

    /// Whether the model's regeneration on several threads was taken already when this took it: then only the
    /// update that took it first enters and leaves it. False when this did not look.
    bool mtFlagWasSet() const { return m_mtFlagWasSet; }
    /// By the driver of a regeneration on several threads, as it starts and ends: the first update that took the
    /// model's regeneration has the model read the container's database from that many threads, and the update of
    /// the last view that shows the container has it read from one again.
    void setMtRegeneration(bool on, int threadCount);
    /// While it is set, each thread context is found by the thread that made it.
    bool isMultithreaded() const { return m_isMultithreaded; }
    /// The regeneration on several threads while its threads run; else null.
    PvGsMtContext* mtContext() const { return m_mtContext; }
    void setMtContext(PvGsMtContext* threads) { m_mtContext = threads; }

private:
    friend class PvGsThreadUpdateContext;

    void enter(PvGsThreadUpdateContext& thread);
    void leave(const PvGsThreadUpdateContext& thread);

    PvGsNode& m_node;
    PvGsView& m_view;
    PvGsViewportCounts m_viewCountsCopy;
    const PvGsViewportCounts* m_viewCounts = &m_viewCountsCopy;
    PvDbStub* m_containerId = nullptr;
    const PvGsMetafileReuseSource* m_reuseSource = nullptr;
    std::int32_t m_lastViewport = -1;
    bool m_isLastViewport = false;
    PvSmartPtr<PvGsRootState> m_root;
    PvGsThreadUpdateContext* m_threadContext = nullptr;
    /// Whether this update took the model's regeneration on several threads, and whether it was taken before.
    bool m_tookMtFlag = false;
    bool m_mtFlagWasSet = false;
    bool m_isMultithreaded = false;
    PvGsMtContext* m_mtContext = nullptr;
    mutable std::mutex m_threadsMutex;
    std::unordered_map<PvThreadId, PvGsThreadUpdateContext*> m_threadContexts;
};

enum class PvGsThreadUpdateFlag : std::uint32_t {
    /// That of the state last entered or returned to.
    StateMark = 0x1,
    /// The device highlights entities, and their parts, as it plays what they recorded.
    DeviceHighlights = 0x2,
};
using PvGsThreadUpdateFlags = PvFlags<PvGsThreadUpdateFlag>;

/// What the node updates of one vectorizer are given. It collects the extents, the largest lineweight and the view
/// facts of what was recorded since its current state was entered, and hands them to that state when it leaves it.
class PvGsThreadUpdateContext : private PvGsGeometryStackObserver
{
public:
    PvGsThreadUpdateContext(PvGsBaseVectorizer& vectorizer, PvGsUpdateContext& context);
    ~PvGsThreadUpdateContext();
    PvGsThreadUpdateContext(const PvGsThreadUpdateContext&) = delete;
    PvGsThreadUpdateContext& operator=(const PvGsThreadUpdateContext&) = delete;

    PvGsBaseVectorizer& vectorizer() const { return m_vectorizer; }
    PvGsUpdateContext& context() const { return m_context; }
    PvGsView& view() const { return m_context.view(); }
    PvGsThreadUpdateFlags flags() const { return m_flags; }
    PvGsUpdateState& current() const { return *m_current; }

    // Collected since the current state was entered.
    const PvGeExtents3d& extents() const { return m_extents; }
    PvLineWeight maxLineweight() const { return m_maxLineweight; }
    PvGiViewDependencies awareness() const { return m_awareness; }
    void accumulate(const PvGeExtents3d& extents, PvLineWeight lineweight, PvGiViewDependencies awareness);
    /// What a child updated inside a container left: its facts always; its extents unless they follow the view and
    /// it is no reference. Their largest lineweight in any case.
    void accumulateChild(const PvGsNode& child, PvGiViewDependencies childAwareness, bool insideContainer);
    /// What was collected, which starts again empty.
    struct Results {
        PvGeExtents3d extents;
        PvLineWeight maxLineweight = PvLineWeight::W000;
        PvGiViewDependencies awareness;
    };
    Results takeResults();

    /// Stores the vectorizer's traits and fill plane into the state; at the root, also its model-to-world matrix.
    void captureState(PvGsUpdateState& state);
    /// Hands what was collected to the current state and makes the given one current. `handOver` passes the stack
    /// recorder down into a child, or back up from one.
    void setCurrent(PvGsUpdateState& state, bool handOver);
    /// To the parent of the current state, undoing what it pushed.
    void leaveOne();
    /// From the ancestor down to the target, redoing what each level pushed. InvalidIndex when the target does not
    /// lie below the ancestor.
    void enterDown(PvGsUpdateState& ancestor, PvGsUpdateState& target);
    /// Leaves states up to the common ancestor and enters those down to the target.
    void switchTo(PvGsUpdateState& target);
    /// Gives the vectorizer the traits and fill plane of the current state, as a thread that starts working there
    /// takes them up.
    void takeUpCurrentState();
    /// Hands what was collected to the current state, as a thread does when it ends.
    void mergeIntoCurrent();

    /// Whether operations on the model transform and clip boundaries are recorded into the current recorder: only
    /// when several threads regenerate, since only then does a thread enter a level that another went down to.
    bool isRecording() const { return m_isRecording; }
    void setRecording(bool on);
    PvGsStackRecorder* recorder() const { return m_recorder.get(); }

private:
    // While recording, what the vectorizer pushes and pops goes to the recorder, which the next level entered with
    // a hand-over takes: the way down to it.
    void pushedTransform(const PvGeMatrix3d& transform) override;
    void poppedTransform() override;
    void pushedClip(const PvGiClipBoundary& boundary) override;
    void poppedClip() override;
    PvGsStackRecorder& recording();

    /// What the vectorizer has in force, from that of one state to that of the other: a parent, a child, or the same.
    void switchTraits(const PvGsUpdateState& from, const PvGsUpdateState& to);
    void resetCollection();

    PvGeExtents3d m_extents;
    PvLineWeight m_maxLineweight = PvLineWeight::W000;
    PvGiViewDependencies m_awareness;
    PvGsBaseVectorizer& m_vectorizer;
    PvGsUpdateContext& m_context;
    PvGsThreadUpdateFlags m_flags;
    PvSmartPtr<PvGsUpdateState> m_current;
    std::unique_ptr<PvGsStackRecorder> m_recorder;
    /// Those of the levels entered that carry an origin, innermost last.
    struct EnteredOrigin {
        const PvGsUpdateState* state;
        std::unique_ptr<PvGsBaseVectorizer::NestedOriginScope> scope;
    };
    std::vector<EnteredOrigin> m_enteredOrigins;
    bool m_isRecording = false;
    bool m_hasLiveSection = false;
};
