/// A device for tests: it keeps what each of its views draws, in eye coordinates, with the traits it was drawn with.
#pragma once

#include "kernel/gs/PvGsDevice.h"
#include "kernel/gs/PvGsView.h"
#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"
#include "tests/kernel/gi/RecordingGeometry.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

/// What a RecordingDevice is to be like. Set these before its first update.
struct RecordingSettings {
    /// Regeneration records each drawable without a model, and the display plays what was recorded.
    bool hasMetafiles = false;
    /// The metafiles are played moved by the output transform.
    bool placesMetafiles = false;
    /// Nodes keep what it records; if not, it draws the drawables of a model as it draws the others.
    bool keepsRecordings = true;
    /// How many further vectorizers, which only record, each view lends to a regeneration on threads.
    int regenCopies = 0;
    /// The views' projections have a depth range of their own, which needs nothing of the scene, as a device with a
    /// depth buffer may have: such a view is shown as it records.
    bool hasOwnDepthRange = false;
    /// The projections of views with a depth range need the depth of the scene all the same, as those of a view in
    /// depth do: such a view regenerates before its frame is set up.
    bool needsScene = false;
    /// What each primitive of a recording in progress counts for in its size; 0 tells no size.
    std::size_t bytesPerRecordedPrimitive = 0;
};

/// How many primitives the ended metafiles that are still alive hold together, and the most they held at once.
struct HeldPrimitives {
    std::atomic<std::size_t> now = 0;
    std::atomic<std::size_t> most = 0;
    void add(std::size_t count);
    void remove(std::size_t count) { now.fetch_sub(count, std::memory_order_relaxed); }
};

struct RecordedMetafile : PvRxObject {
    std::vector<RecordedPrimitive> primitives;
    /// Where its primitives count once it has ended; null while it has not. It may outlive its view.
    std::shared_ptr<HeldPrimitives> held;
    ~RecordedMetafile() override;
};

class RecordingView : public PvGsView
{
public:
    explicit RecordingView(const RecordingSettings& settings) : settings(settings) {}

    const RecordingSettings& settings;
    /// What the displays drew, with the traits of each primitive.
    RecordingGeometry drawn;
    /// With plot styles, the effective one of each primitive that was drawn.
    std::vector<PvPsPlotStyleData> plotStyles;
    /// The material current in the vectorizer as each metafile was played.
    std::vector<PvDbStub*> playedMaterials;
    /// The errors of drawables that the vectorizers reported, on whichever thread.
    std::vector<PvString> errors;
    std::mutex errorsLock;
    /// Where the point lights were that each display handed on.
    std::vector<PvGePoint3d> pointLights;
    /// The vectorizer's render type as each metafile was played.
    std::vector<int> playedRenderTypes;
    /// How many primitives each metafile that was played held.
    std::vector<std::size_t> playedSizes;
    /// What the metafiles recorded for the view hold while they live.
    const std::shared_ptr<HeldPrimitives> held = std::make_shared<HeldPrimitives>();
    /// The view's extents as each display set up its frame, and how many metafiles had been played by then.
    std::vector<PvGeExtents3d> extentsOfFrames;
    std::vector<std::size_t> playedBeforeFrames;

    std::optional<PvGsDepthRange> depthRange() const override;
    /// A view without a depth range needs nothing of the scene for its projection.
    bool projectionNeedsScene() const override { return settings.needsScene; }

protected:
    std::unique_ptr<PvGsBaseVectorizer> createVectorizer() override;
    std::unique_ptr<PvGsBaseVectorizer> createRegenVectorizer() override;

private:
    int m_regenCopiesMade = 0;
};

/// As a drawable of a RecordingDevice's view that asks the view for those facts would.
void noteViewFacts(PvGiWorldDraw& draw, PvGiViewDependencies facts);

class RecordingDevice : public PvGsDevice, public RecordingSettings
{
public:
    RecordingDevice();

    /// A view that is added, on a device of that size. It looks down on the origin, a unit to a pixel, so that its
    /// eye coordinates are those of the world.
    RecordingView& addTopView(int width = 100, int height = 100);
    RecordingView& recordingView(std::size_t index = 0) const { return static_cast<RecordingView&>(*views()[index]); }

protected:
    PvSmartPtr<PvGsView> createViewObject() override { return pvCreate<RecordingView>(*this); }
};
