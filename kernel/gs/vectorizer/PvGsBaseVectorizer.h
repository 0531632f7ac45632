/// The vectorizer that devices derive from: it walks the drawables of a view, to regenerate or to display them.
#pragma once

#include "kernel/gs/vectorizer/PvGsViewVectorizer.h"

#include "kernel/runtime/PvWarningHold.h"
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include <mutex>
#include <set>
#include <span>
#include <utility>
#include <vector>

class PvGiSectionGeometryMap;
class PvGsBlockNode;
class PvGsBlockReferenceNode;
class PvGsCullingMemory;
class PvGsExtAccum;
class PvGsHighlightBranch;
class PvGsMetafileRecorder;
class PvGsMetafileSequence;
struct PvGsNestedLight;
class PvGsTransformLog;

/// Told of each model transform and clip boundary that the vectorizer pushes or pops, after it did.
class PvGsGeometryStackObserver
{
public:
    virtual void pushedTransform(const PvGeMatrix3d& transform) = 0;
    virtual void poppedTransform() = 0;
    virtual void pushedClip(const PvGiClipBoundary& boundary) = 0;
    virtual void poppedClip() = 0;

protected:
    virtual ~PvGsGeometryStackObserver() = default;
};
struct PvGiDistantLightTraitsData;
struct PvGiPointLightTraitsData;
struct PvGiSectionGeometry;
struct PvGiSpotLightTraitsData;
struct PvGiWebLightTraitsData;
class PvGsBaseContext;
class PvGsContainerNode;
class SelectionReactor;
enum class PvGiSelectionMode;
class PvGsEntityMetafile;
class PvGsNestedMetafile;
enum class PvGsPlayType;
struct PvGsNestedUpdateResult;

/// What a vectorizer has in force at a nested level of a regeneration besides its traits and transforms: the path of
/// drawables down to the level, the innermost block being recorded and the pass flags. Taken where a thread went down
/// to the level, and taken on by each thread that updates a child of it there.
struct PvGsNestedOrigin {
    struct Step {
        /// Compared, never drawn: it lives on the stack of the thread that went down.
        const PvGiDrawable* drawable = nullptr;
        PvDbStub* drawableId = nullptr;
        PvGiAttributes attributes;
        PvGiMarker selectionMarker = 0;
    };
    /// From the top-level drawable down.
    std::vector<Step> path;
    PvGsBlockNode* recordingBlock = nullptr;
    PvGiVectorizerFlags flags;
};

/// A device connects its geometry to output() and takes up the effective traits in onTraitsModified; all else is
/// optional. A pass that draws is beginViewVectorization, regenerate (for a depth buffer, or in the first of two
/// phases), prepareDisplay, display, drawViewportFrame, endViewVectorization. Overrides call the base.
class PvGsBaseVectorizer : public PvGsViewVectorizer
{
public:
    explicit PvGsBaseVectorizer(PvGsView& view);
    ~PvGsBaseVectorizer() override;

    // The walks.
    /// Gives the view its extents. With `update` it also brings nodes up to date, and records the other drawables if
    /// the device has metafiles: if not, they draw once to be measured and again to be displayed.
    virtual void regenerate(bool update);
    /// The moment to set up the viewport and projection: the view's depth is known.
    virtual void prepareDisplay() {}
    /// With `update` each node is brought up to date first.
    virtual void display(bool update);
    virtual void drawViewportFrame();
    /// Where the view shows as it regenerates (showsWhileRecording), it sets up the frame first and plays each
    /// drawable as soon as it is recorded, and the runs of one drawn on threads as each ends, while the threads draw
    /// the rest.
    virtual void displayWithRegen();
    /// Tells the reactor what the area of device points takes in the view, through a selection stage at the end of
    /// the conveyor. One point picks through a box one device unit across. The drawables of a container are tested
    /// only where its index finds their boxes meeting the area. The nodes are to be up to date.
    void select(std::span<const PvGePoint2d> points, SelectionReactor& reactor, PvGiSelectionMode mode);

    /// True while no geometry reaches the device, which need not take up any traits then.
    bool isMeasuring() const { return m_isMeasuring; }
    /// True through a pass that only asks for the view's extents: the device has no frame open.
    bool isExtentsPass() const { return vectorizerFlags().has(PvGiVectorizerFlag::ExtentsPass); }
    /// Whether no model keeps anything that was recorded for this view alone.
    bool isViewFreeOfModelState() const;

    // The device's metafiles.
    /// Null when it has none.
    virtual PvSmartPtr<PvRxObject> createMetafile() { return nullptr; }
    /// Between these two the device's geometry goes into the metafile. The second tells whether any did.
    virtual void beginMetafile(PvRxObject&) {}
    virtual bool endMetafile(PvRxObject&) { return true; }
    virtual void playMetafile(const PvRxObject&) {}
    /// Hands what memory a metafile that has been played and is dropped took to the next one recorded, where the
    /// device can keep it.
    virtual void passRoomOn(PvRxObject& /*played*/, PvRxObject& /*next*/) {}
    /// The bytes that the metafile being recorded holds so far; 0 for a device that does not tell.
    virtual std::size_t recordedBytes() const { return 0; }
    /// Whether the nodes of a model can keep what the device draws. One that never makes metafiles draws its
    /// drawables directly: what a node recorded for it would play nothing.
    virtual bool keepsRecordings() const { return true; }
    /// The node whose metafile is being played, if any.
    const PvGsNode* playbackContext() const { return m_playbackContext; }

    // What nodes ask of the device.
    virtual bool usesPerViewMetafiles() const { return false; }
    virtual bool isSharedBlockCacheAllowed() const { return true; }
    /// Whether it wants geometry that exists only to be picked.
    virtual bool drawsSelectionGeometry() const { return false; }
    /// Whether whatever it draws within a pixel, of any kind and wherever in the pixel it lies, lights that pixel.
    virtual bool lightsAllInkInItsPixel() const { return false; }
    /// Where moreover it draws each primitive as it is given, so that each pixel shows the last drawn in it: where
    /// the pixels of its primitives begin along x and along y (see PvGiLastInkGrid).
    virtual std::optional<std::pair<PvGiPixelOffsets, PvGiPixelOffsets>> pixelOffsetsInDrawingOrder() const
    {
        return std::nullopt;
    }
    /// Whether a view that removes hidden lines draws in depth, each pixel showing the ink nearest the eye, with the
    /// pixels of pixelOffsetsInDrawingOrder.
    virtual bool testsDepthOfHiddenLines() const { return false; }
    /// Whether the device's coordinates are its pixels: its rectangle spans as many units each way as it has pixels.
    bool isDeviceInPixels() const;
    /// How far short of the edge of a pixel a coordinate may fall and still be put in the pixel beyond it, in pixels:
    /// where the device rounds with a tolerance.
    virtual double pixelEdgeTolerance() const { return 0.0; }
    /// Sets in `grid` how the device rounds at the edges of its pixels, and how far beyond what it draws it lights
    /// pixels: by default pixelEdgeTolerance, and nothing beyond.
    virtual void spreadInkOf(PvGiLastInkGrid& grid) const { grid.edgeTolerance = pixelEdgeTolerance(); }
    virtual void processMaterialNode(PvDbStub* /*materialId*/, PvGsNode*) {}
    /// The lights of a shaded view, in the world, each time it is displayed.
    virtual void addDistantLight(const PvGiDistantLightTraitsData&) {}
    virtual void addPointLight(const PvGiPointLightTraitsData&) {}
    virtual void addSpotLight(const PvGiSpotLightTraitsData&) {}
    /// A device that knows no web lights is lit by a point light there.
    virtual void addWebLight(const PvGiWebLightTraitsData& light);
    /// Lights the view by the lights that its drawables drew without the node cache, where they stand.
    void addSceneLights(std::span<const PvGsNestedLight> lights);
    /// Whether pushOutputTransform moves the metafiles played until the pop. A device that cannot records again what
    /// would have to move.
    virtual bool placesMetafiles() const { return false; }
    /// Places the metafiles of a shared block, or those recorded before the view moved. Each transform pushed applies
    /// after those below it.
    virtual void pushOutputTransform(const PvGeMatrix3d& transform, std::uint32_t flags);
    virtual void popOutputTransform(std::uint32_t flags);
    /// What the transforms pushed make together; the identity while none is.
    virtual PvGeMatrix3d outputTransform() const;
    bool hasOutputTransform() const { return !m_outputTransforms.empty(); }
    virtual void setOutputTransform(const PvGeMatrix3d&) {}
    /// Called when the walk comes to drawables of another render type.
    virtual void setRenderType(int renderType) { m_renderType = renderType; }
    int renderType() const { return m_renderType; }

    // What nodes ask of the vectorizer.
    /// That of the node being updated or displayed, or null.
    PvGsModel* currentModel() const { return m_model; }
    /// What the model transforms pushed so far make, without noting that the drawing depends on it.
    const PvGeMatrix3d& currentModelToWorld() const { return modelToView().modelToWorldMatrix(); }
    /// Receives what a node draws while it is regenerated.
    PvGsExtAccum& nodeExtents() { return *m_nodeExtents; }
    void playMetafileInContext(const PvRxObject& metafile, const PvGsNode* node);

    // What nodes of the cache have the vectorizer do.
    /// Draws the drawable into metafiles by layer, and measures it in the world. Its errors go to the host.
    PvSmartPtr<PvGsEntityMetafile> recordNode(const PvGiDrawable& drawable);
    using ChildSink = std::function<void(const PvGiDrawable&)>;
    /// Lets the container draw only so far as to hand each drawable that it holds to `take`, undrawn.
    void collectChildren(const PvGiDrawable& container, const ChildSink& take);
    /// How many children the container holds, counted as it walks them: those that it asks for are not opened.
    std::size_t countChildren(const PvGiDrawable& container);
    /// Plays the metafile into eye space as `worldToEye` gives it, moved there when it was recorded in another.
    /// Answers whether any part played.
    bool playRecording(const PvGsEntityMetafile& metafile, const PvGeMatrix3d& worldToEye, PvGsNode& node,
                       PvGsPlayType playType, PvGsBaseContext* nestedHandler);
    /// Where a metafile played now is to go: the view's world-to-eye matrix, or inside the metafile being played
    /// the one that it was recorded with, times the placement of the nested graphics being played.
    const PvGeMatrix3d& playbackWorldToEye() const;
    /// While one lives, nested metafiles play as the world is seen through `worldToEye`.
    class [[nodiscard]] PlaybackPlacement
    {
    public:
        PlaybackPlacement(PvGsBaseVectorizer& vectorizer, const PvGeMatrix3d& worldToEye);
        PlaybackPlacement(const PlaybackPlacement&) = delete;
        PlaybackPlacement& operator=(const PlaybackPlacement&) = delete;
        ~PlaybackPlacement() { m_vectorizer.m_playbackWorldToEye = m_before; }

    private:
        PvGsBaseVectorizer& m_vectorizer;
        const PvGeMatrix3d m_worldToEye;
        const PvGeMatrix3d* const m_before;
    };

    // What the nodes of block references have the vectorizer do while it records them.
    /// Puts in the metafile being recorded the entry that plays the node's nested graphics.
    void addNestedContent(PvGsBlockReferenceNode& node);
    /// What is drawn from now on is recorded again, on the layer, after nested graphics were recorded elsewhere.
    void resumeRecording(PvDbStub* layerId);
    /// What the device draws from now on, while a node is recorded, goes into a metafile of its own, on the same layer
    /// and in the same material: for a device whose metafile would hold it less exactly than a new one.
    void recordInAnotherPart();
    /// Nested graphics recorded or kept elsewhere reach where the metafile being recorded measures and what it
    /// depends on.
    void addNestedResult(const PvGsNestedUpdateResult& result);
    /// Whether a block that a recording draws now may play a definition that references share: not while clipped,
    /// sectioned, highlighted or measured only, nor on a device that cannot place metafiles or share blocks, nor in a
    /// view far from the world's origin (isViewFarForSharedBlocks).
    bool maySharePlacedBlocks() const;
    /// Whether the view lies so far from the world's origin that a definition, which records the block at the origin
    /// in the view's eye, would hold its graphics at the view's distance and lose the digits of their size: there each
    /// reference records its own.
    bool isViewFarForSharedBlocks() const;
    /// Whether a clip boundary is pushed.
    bool isClipping() const { return m_clipDepth != 0; }

    bool isHighlighted() const { return vectorizerFlags().has(PvGiVectorizerFlag::Highlighted); }
    void setHighlighted(bool on) { setVectorizerFlags(PvGiVectorizerFlag::Highlighted, on); }
    PvGsHighlightBranch* highlightBranch() const;
    void setHighlightBranch(PvGsHighlightBranch* branch);
    /// The child of that branch which stands for the drawable being drawn, or null.
    PvGsHighlightBranch* currentHighlightBranch() const;

    /// Null unless logging is on.
    const PvGsTransformLog* transformLog() const { return m_transformLog.get(); }
    void setClipTransformLogging(bool on);
    /// At most one; null for none.
    void setStackObserver(PvGsGeometryStackObserver* observer) { m_stackObserver = observer; }
    PvGsGeometryStackObserver* stackObserver() const { return m_stackObserver; }
    /// Whether, while logging was on, a block reference drew something that nests further. Asking clears it.
    bool takeNestedChange() { return std::exchange(m_hasNestedChange, false); }

    // The scene of the view.
    /// Lets the view's property objects draw the background and apply the rest; false when the view has none.
    bool displayViewportProperties(PvGsPropertiesDirectRenderOutput* directOutput,
                                   PvGsPropertiesKinds mask = kPvGsAllProperties);
    /// The visual style that the view is drawn in, which the view's property objects hand over.
    void setViewVisualStyle(const PvGiVisualStyle* style);
    /// Where a device's view takes backgrounds straight in; null to have them drawn as geometry.
    virtual PvGsPropertiesDirectRenderOutput* directRenderOutput() { return nullptr; }
    /// Brings the view's copies of its scene up to date and displays them, behind the geometry to come.
    virtual void displayViewportScene();

    /// Cuts sectionable drawables from now on; null for no section. `shared` takes them from the device's map.
    void setSection(PvGiDrawable* section, bool shared);

    // Regeneration on several threads.
    /// The index of the regeneration thread that it serves; -1 while it serves none.
    int threadIndex() const { return m_threadIndex; }
    void setThreadIndex(int index) { m_threadIndex = index; }
    /// While set, what the vectorizer records stops as at an abort: the child of the regeneration that it records
    /// waits for what another thread records, and is recorded again once that is done.
    bool isDeferred() const { return m_isDeferred; }
    void setDeferred(bool on) { m_isDeferred = on; }
    /// How the view's vectorizer stands while it updates a node of its model, taken before copies start: the root
    /// goes on working meanwhile.
    struct RegenOrigin {
        const PvGsBaseVectorizer* root = nullptr;
        PvGiVectorizerFlags flags;
        PvGsModel* model = nullptr;
    };
    RegenOrigin regenOrigin() const { return {this, vectorizerFlags(), m_model}; }
    PvGsNestedOrigin nestedOrigin() const;
    /// While it lives, the vectorizer stands as the origin gives: its path is a copy of the origin's, made for this
    /// vectorizer alone. The vectorizer is given back what it had as it ends; such scopes end in reverse order.
    class [[nodiscard]] NestedOriginScope
    {
    public:
        NestedOriginScope(PvGsBaseVectorizer& vectorizer, const PvGsNestedOrigin& origin);
        NestedOriginScope(const NestedOriginScope&) = delete;
        NestedOriginScope& operator=(const NestedOriginScope&) = delete;
        ~NestedOriginScope();

    private:
        PvGsBaseVectorizer& m_vectorizer;
        PvGiPathNode* const m_savedPath;
        PvGsBlockNode* const m_savedBlock;
        const PvGiVectorizerFlags m_savedFlags;
        /// Each links to the one before it.
        std::deque<PvGiPathNode> m_path;
    };
    /// Runs `work` on this copy of the view's vectorizer as the origin stood: the same pass flags, model and model
    /// settings. Neither the view nor the device is touched, so that copies may run on several threads.
    /// The drawables' errors that a copy warns of are those the root warned of too: neither warns twice of one.
    void runAsRegenCopy(const RegenOrigin& origin, const std::function<void()>& work);

    void beginViewVectorization() override;
    void endViewVectorization() override;
    bool regenAbort() const override;
    void onTraitsModified() override;
    /// A drawable that throws goes to reportDrawableError, and the rest is drawn.
    void draw(const PvGiDrawable& drawable) override;
    /// While a run is drawn, a child outside it; while children are counted, every child, counted.
    bool takesNextChild() override;
    /// While a run is drawn, the children up to its first or, past its end, all the rest.
    std::size_t childrenToPass() override;
    /// A child that this view would pass over as beyond what it shows, by the extents and attributes that the views
    /// of the update measured it by before: it is not opened, nor are its traits set.
    bool passesOver(PvDbStub* child) override;
    bool mayPassOverChildren() override;
    /// Only where the pass neither selects nor records for a cache.
    std::uint64_t pictureNumber() override;
    /// In a picture for a device that lights all ink in its pixel, in a parallel view, flat and opaque, drawn in its
    /// own order with lines no wider than a pixel: for a box that lies well within one pixel of the view, with all
    /// that the device may light beyond what it draws and what rounding may move, whatever the conventions by which a
    /// device puts pixels on its coordinates, outside any clip boundary and section.
    bool showsLastInkOnly(const PvGeExtents3d& box) override;
    /// Where showsLastInkOnly may be true, on a device that draws in the order given; the same in a view that removes
    /// hidden lines on a device that draws in depth, where it shows the nearest ink.
    std::optional<PvGiLastInkGrid> lastInkGrid() override;
    /// In a picture for a device, flat and opaque, drawn in its own order.
    bool showsRepeatsOnce() override;
    /// While the pass measures a drawable to fit the view, for a box within what it measured of it so far.
    bool addsNothingToExtents(const PvGeExtents3d& box) override;
    /// Reports the exception being handled as the drawable's error: "Unknown error" for one that is no PvError.
    void reportCurrentException(PvDbStub* drawableId);
    /// As an error of the drawable at the head of the path.
    void reportPartNotDrawn(const PvError& reason) override;
    void pushModelTransform(const PvGeMatrix3d& transform) override;
    void popModelTransform() override;
    void pushClipBoundary(const PvGiClipBoundary& boundary) override;
    void popClipBoundary() override;
    /// Model to eye while a pass measures the view along the eye's axes (measuresAlongEye); else model to world.
    PvGeMatrix3d getModelToExtentsTransform() const override;
    /// While the pass measures the view to fit it.
    bool measuresForFit() const override { return isExtentsPass() && m_isMeasuring; }

protected:
    /// Begins the pass of a copy that regenerates for `root` on another thread, which must neither draw on the
    /// device nor make its context current there: by default the pass's own beginning.
    virtual void beginRegenCopy(const PvGsBaseVectorizer& /*root*/) { beginViewVectorization(); }
    bool doDraw(PvGiAttributes attributes, const PvGiDrawable& drawable) override;
    void onSelectionMarkerChanged() override;
    /// Warns the host, once for each drawable and error.
    void reportDrawableError(PvDbStub* drawableId, const PvError& error) override;
    /// Where extents are measured while the device records.
    virtual PvGiConveyorOutput& recordingOutput() { return branchOutput(); }
    /// Whether what is drawn now is a section object's own translucent plane, live or not, or what the live section
    /// cuts away, which its settings see through: either lets what lies behind it be seen, the cut among it.
    bool isDrawingSeeThroughSection() const { return m_playingSection != nullptr || m_isDrawingSection; }

private:
    friend class PvGsMetafileRecorder;
    class CullingScope;
    class DrawableScope;
    class ModelSettingsScope;
    class NodeScope;

    void drawHolder(const PvGsDrawableHolder& holder);
    /// Drawn without the node cache, what a root drawable draws is cut by the live section of its block, if any;
    /// the extents of a pass that only measures are those of the whole drawables.
    void drawRoot(const PvGiDrawable& root);
    PvSmartPtr<PvGiDrawable> liveSectionOf(const PvGiDrawable& block) const;
    /// Whether the drawable is the live section, or in a hidden-line view any section object: one whose translucent
    /// plane is seen through.
    bool isSectionObject(const PvGiDrawable& drawable) const;
    /// The children of the container that `area` (in the world, or null for all of them) may take, in drawing order.
    void selectChildren(PvGsContainerNode& container, const PvGsCullingVolume* area);
    void displayUncached(PvGsDrawableHolder& holder);
    /// Whether the frame can be set up before the view regenerates, and each drawable played as it is recorded: the
    /// projection needs nothing of the scene, the device draws its whole frame afresh, no drawable is drawn through a
    /// node (which displays after all are up to date). On one thread a drawable is played in pieces as its recording
    /// grows (showLargeRecording); on several, each run as it ends.
    bool showsWhileRecording() const;
    /// Whether the view could be shown as it records, but for what its projection needs.
    bool mayShowWhileRecording() const;
    /// Whether a view whose projection needs its scene may measure the scene by recording it, before its frame is set
    /// up, and record it again to be shown as it records, where what it records grows too large to hold: in any mode,
    /// shaded too.
    bool maySceneBeRecordedAgain() const;
    /// Plays what the regeneration just recorded of the drawable, leaving the display nothing of it to play.
    void showRecorded(PvGsDrawableHolder& holder);
    /// Plays what has been recorded of the drawable being shown in pieces, if it has grown large, and goes on into a
    /// new recording: between two drawables, at any depth, so that neither a drawable of many children nor one child
    /// that nests many, as a reference to a grid of a block or to a large drawing does, is held whole.
    void showLargeRecording();
    /// While the scene is recorded to measure it: whether the recording in hand, of that many bytes, is dropped. It is
    /// once it takes what the view's recordings hold past kLargestSceneHeld, and then so are those of the view's other
    /// drawables and every recording after it.
    bool dropsSceneRecording(std::size_t bytesInHand);
    /// Drops the recordings of the view's drawables but the one in hand, to be recorded again once the frame is set up.
    void dropSceneRecordings(const PvSmartPtr<PvRxObject>* inHand);
    /// A drawable shown as it is recorded is played in pieces of about this many bytes of recording: the model space
    /// of a drawing of millions of nested references would otherwise be held whole before it plays.
    static constexpr std::size_t kLargestRecordingShown = std::size_t{4} << 20;
    /// A view whose projection needs the depth of its scene records the scene whole before its frame is set up, and
    /// plays it then, unless its recordings grow past this many bytes: it then measures the scene by recording it in
    /// pieces that it drops, and records it again in pieces that it plays (maySceneBeRecordedAgain).
    static constexpr std::size_t kLargestSceneHeld = std::size_t{256} << 20;
    /// These four answer world extents.
    PvGeExtents3d regenerateHolder(PvGsDrawableHolder& holder, bool update);
    PvGeExtents3d updateNode(PvGsDrawableHolder& holder, PvGsNode& node);
    /// Through the contexts of one update.
    void updateNode(PvGsNode& node);
    void affectTraits(const PvGiSubEntityTraitsData* byBlock, PvGiSubEntityTraitsData& traits) override;
    PvGeExtents3d record(PvGsDrawableHolder& holder);
    /// From the eye's origin, where a far view measures: see drawRun.
    PvGeExtents3d measure(const PvGsDrawableHolder& holder);
    /// A world box measured from the eye's origin.
    PvGeExtents3d fromEyeOrigin(const PvGeExtents3d& world) const;

    /// The depth of what the view shows, as a regeneration that records measures it where the projection takes the
    /// depth of the scene (PvGsCamera::setDepthInView): of each box that meets the view's depth window, from the
    /// primitives of a recording and the children of a node. One holder that it cannot measure so leaves it unknown.
    struct DepthInView {
        std::optional<PvGiEyeDepth> depth;
        bool isKnown = true;
    };
    /// The window in the eye, and the way to it from what the output receives; nothing where the view measures no
    /// depth in view.
    std::optional<PvGiDepthWindow> outputDepthWindow() const;

    /// The children of the drawable being drawn that are drawn: those of one run, by their order.
    struct ChildRun {
        std::size_t first = 0;
        std::size_t end = SIZE_MAX;
        /// The order of the next child.
        std::size_t next = 0;
        /// How deep the draws of the children are nested.
        int depth = 0;
        /// Whether the drawable numbers its children as it walks them (`takesNextChild`), and whether it was told to
        /// take the one it walked last; else each child is numbered as it is drawn.
        bool isWalked = false;
        bool takesWalked = false;
        bool takesNext()
        {
            const std::size_t order = next++;
            return order >= first && order < end;
        }
        /// Whether the child about to be drawn is one of the run.
        bool takesDrawn() { return isWalked ? std::exchange(takesWalked, false) : takesNext(); }
    };
    /// Draws the run of the drawable's children into `metafile`, measuring them in m_holderExtents; without a
    /// metafile it only measures them.
    void drawRun(const PvGiDrawable* drawable, ChildRun& run, PvRxObject* metafile);
    /// Draws the drawable as drawRun does, on several threads when the view regenerates on several and the drawable
    /// holds children enough: each draws a run of them into a recording of its own, and `metafile` becomes the
    /// sequence of those recordings. False, having drawn nothing, when it is to be drawn on this thread alone.
    bool drawOnThreads(const PvGiDrawable& drawable, PvSmartPtr<PvRxObject>* metafile);
    /// The runs of a drawable drawn on threads, while their recordings go in pieces to be shown or measured as they
    /// grow (drawOnThreads), and the one that this vectorizer draws.
    class RunsInPieces;
    struct RunInPieces;
    /// Whether the recording of the run being drawn, of that many bytes, ends here as a piece: where it is shown, a
    /// piece of kLargestRecordingShown bytes goes to the calling thread to play; where the scene is measured, what
    /// the runs hold counts as on one thread, and once past kLargestSceneHeld each piece is dropped. The last piece,
    /// as the run ends, is counted whole.
    bool endsRunPiece(std::size_t bytes, bool isLast = false);
    /// Takes the piece of the run that just ended, of that many bytes, to the calling thread to play; a piece that
    /// measures the scene is left, to be dropped.
    void handOverRunPiece(PvSmartPtr<PvRxObject>& piece, std::size_t bytes);
    /// Before the next child of a run that is shown: ends the run there where it recorded more than a run may hold
    /// ahead of what has played, and gives the rest back to be drawn as a run of its own, by whichever thread is free.
    void endRunIfLarge(ChildRun& run);
    void prepareToMeasure(PvGsExtAccum& accumulator, bool withLineweights);
    /// Readies the accumulator for a measure without recording, in the space that measuresAlongEye chooses, noting the
    /// faces turned from the eye.
    void prepareToMeasureView(PvGsExtAccum& accumulator);
    /// Whether a pass that only measures the view measures it along the eye's axes, where they are turned from the
    /// world's: there a world box turned into the eye reaches beyond what is round or slanting, as far as 40% further
    /// across for a circle in a view twisted by 45 degrees. Elsewhere it measures world boxes, which hold the same. A
    /// perspective keeps the world box: its fit lays the field across the middle of the box's depth, and what lies
    /// nearer the eye, which the perspective enlarges, reached beyond a box that held no more than it.
    bool measuresAlongEye() const;
    bool isIndirect(const PvGsDrawableHolder& holder) const;
    void chooseRenderType(const PvGsModel* model);
    void drawFrameOutline(std::span<const PvGePoint3d> points);

    void suppressOutput(bool on);
    void highlightByMarker();
    void takeUpInModel(const PvGiSubEntityTraitsData& traits);

    /// The node of a block that a recording draws, which learns that the recorded drawable draws it; null when
    /// nothing is being recorded.
    PvGsBlockNode* learnBlockUse(const PvGiDrawable& block);
    /// What measures a recording at the depth of nesting that it is made at, kept for the next.
    PvGsExtAccum& recordingAccumulator();

    /// Where a drawable lies against what a view that passes over drawables beyond it shows.
    enum class ViewRelation { Unknown, Beyond, Within };
    ViewRelation relationToView(PvGiAttributes attributes, const PvGiDrawable& drawable);
    /// How extents in the space of the drawable being drawn lie to the view's volume.
    ViewRelation relationToView(PvGeExtents3d box) const;
    /// Draws the drawable and, when it `notes`, tells the update's other views whether it drew alike in every viewport.
    bool drawNoting(PvGiAttributes attributes, const PvGiDrawable& drawable, bool notes);

    std::optional<bool> drawSectioned(const PvGiDrawable& drawable);
    void playSection(const PvGiSectionGeometry& geometry);
    void applySectionTransparency();

    PvGsModel* m_model = nullptr;
    const PvGsNode* m_playbackContext = nullptr;
    /// Each times those below it.
    std::vector<PvGeMatrix3d> m_outputTransforms;
    PvGsMetafileRecorder* m_recorder = nullptr;
    /// What measures the recording being made, while one is.
    PvGsExtAccum* m_recordingExtents = nullptr;
    /// One for each depth of recordings made inside others.
    std::vector<std::unique_ptr<PvGsExtAccum>> m_recordingAccumulators;
    std::size_t m_recordingDepth = 0;
    /// Null for the view's own.
    const PvGeMatrix3d* m_playbackWorldToEye = nullptr;
    /// The innermost block that a recording draws: it learns which drawables it holds.
    PvGsBlockNode* m_recordingBlock = nullptr;
    /// The node key of the drawable being recorded, which each block that it draws learns.
    const void* m_recordingUser = nullptr;
    /// Where the lights met inside blocks go, while a recording is made.
    PvArray<PvGsNestedLight>* m_nestedLights = nullptr;
    /// Where the lights met go while a shaded view records its scene without the node cache, to light it once its
    /// frame is set up; null while nothing gathers them.
    PvArray<PvGsNestedLight>* m_sceneLights = nullptr;
    /// How many clip boundaries are pushed: a clipped block is not shared.
    int m_clipDepth = 0;
    /// Where what lies within one pixel of the view, by every device's conventions, lights that pixel alone.
    bool showsLastInkOnlyInOnePixel();
    /// The same, where each pixel shows the ink nearest the eye in place of the last: in a view that removes hidden
    /// lines on a device that draws in depth.
    bool showsNearestInkOnlyInOnePixel();
    /// What the two have in common, but for the way of drawing.
    bool showsInkInOnePixel();
    /// The number of the picture that the pass draws, given by beginViewVectorization.
    std::uint64_t m_picture = 0;
    /// While a container names its drawables.
    const ChildSink* m_takeChild = nullptr;
    /// While a thread draws a run of a drawable's children.
    ChildRun* m_childRun = nullptr;
    /// While it draws one whose recording goes in pieces.
    RunInPieces* m_runInPieces = nullptr;
    /// While a container's children are counted, those that it walked.
    std::size_t* m_walkedChildren = nullptr;
    /// How deep the draw being made is nested.
    int m_drawDepth = 0;
    int m_renderType = 0;
    int m_threadIndex = -1;
    bool m_isDeferred = false;
    bool m_filtersDrawables = false;
    bool m_isMeasuring = false;
    /// While the view regenerates to be shown as it records (showsWhileRecording).
    bool m_showsRecordings = false;
    /// While a drawable is recorded to be shown at once on this thread: its recording, which is played and begun
    /// afresh between the drawables that it nests, however deep, once it holds more than kLargestRecordingShown
    /// bytes.
    PvSmartPtr<PvRxObject>* m_recordingShownInPieces = nullptr;
    /// While a view whose projection needs its scene records it before its frame is set up (maySceneBeRecordedAgain):
    /// what its recordings hold, and whether they were dropped, to be recorded again once the frame is set up.
    struct SceneRecording {
        std::size_t heldBytes = 0;
        bool isDropped = false;
    };
    SceneRecording* m_sceneRecording = nullptr;
    /// While this thread records a drawable of such a scene: the pieces of its recording so far, which play in turn.
    PvGsMetafileSequence* m_scenePieces = nullptr;
    /// While a view that passes over the drawables beyond it records (CullingScope): what it shows, widened by what
    /// a pen reaches, and what the update's views learn of the drawables.
    std::optional<PvGsCullingVolume> m_viewVolume;
    PvGsCullingMemory* m_cullingMemory = nullptr;
    /// While a drawable that lies wholly in that view draws what it nests, which needs no test.
    bool m_isWhollyInView = false;
    /// How many drawables asked for a viewport draw so far.
    std::size_t m_viewportDraws = 0;

    std::unique_ptr<PvGsExtAccum> m_nodeExtents;
    std::unique_ptr<PvGsExtAccum> m_holderExtents;
    /// Of the regeneration that records, while it measures the depth in view.
    DepthInView* m_depthInView = nullptr;
    /// Where geometry went before it was suppressed; null while it is not.
    PvGiConveyorGeometry* m_suppressedOutput = nullptr;

    PvSmartPtr<PvGsHighlightBranch> m_highlightBranch;
    std::unique_ptr<PvGsTransformLog> m_transformLog;
    PvGsGeometryStackObserver* m_stackObserver = nullptr;
    bool m_hasNestedChange = false;

    PvSmartPtr<PvGiDrawable> m_section;
    PvSmartPtr<PvGiSectionGeometryMap> m_sectionMap;
    const PvGiSectionGeometry* m_playingSection = nullptr;
    bool m_isDrawingSection = false;

    /// What drawables' errors were warned of, each once for the drawable and reason: the root's own, shared by the
    /// copies that regenerate for it on other threads. A run drawn on a thread holds its warnings until the runs
    /// before it gave theirs on, so that the one warned of is the first in drawing order.
    PvWarnedOnce m_ownWarnings;
    PvWarnedOnce* m_warnings = &m_ownWarnings;
};
