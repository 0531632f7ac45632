/// One picture on a device: a camera, the drawables that it sees, and the passes that draw them.
#pragma once

#include "kernel/geometry/PvGeBoundBlock3d.h"
#include "kernel/gi/PvGiContext.h"
#include "kernel/gi/PvGiDeviation.h"
#include "kernel/gs/PvGsCamera.h"
#include "kernel/gs/PvGsClientViewInfo.h"
#include "kernel/gs/PvGsLineweights.h"
#include "kernel/gs/culling/PvGsCullingVolume.h"
#include "kernel/gs/properties/PvGsProperties.h"

#include <atomic>
#include <memory>
#include <optional>

class PvGiIndirectEntityAccessor;
class PvGiPathNode;
class PvGiRasterImage;
class PvGiVisualStyle;
class PvRxIterator;
class PvGsBaseVectorizer;
class SelectionReactor;
enum class PvGiSelectionMode;
class PvGsDevice;
class PvGsLocalIds;
class PvGsModel;
class PvGsModule;
class PvGsMtContext;
class PvGsViewportProperties;

/// A drawable of a view. One that lives in a database is held by its id, and opened whenever it is drawn.
struct PvGsDrawableHolder {
    PvDbStub* persistentId = nullptr;
    PvSmartPtr<PvGiDrawable> transientDrawable;
    /// Null for a drawable that is drawn without a cache.
    PvSmartPtr<PvGsModel> model;
    PvGsNode* rootNode = nullptr;
    /// Without a model: what the regeneration recorded, until the next display has played it.
    PvSmartPtr<PvRxObject> metafile;
    PvGeExtents3d extents;
};

/// PvGsDevice::createView makes them. A device derives its own to override createVectorizer and, if it has a depth
/// buffer, depthRange. A view takes no locks.
class PvGsView : public PvRxObject, public PvGsCamera
{
    PV_DECLARE_CLASS(PvGsView, PvRxObject);

    enum class ClearColor {
        Transparent = 0,
        DeviceBackground = 1,
        Default = 2,
    };

    struct Border {
        PvColorRef color = 0;
        int width = 0; ///< In pixels.
    };

    PvGsView();
    ~PvGsView() override;

    // Where it belongs.
    /// Null once the device is gone.
    PvGsDevice* device() const { return m_device; }
    /// That of the device that made the view; null for one made without a module.
    const PvGsModule* graphicsModule() const;
    /// Its `viewportId` is the view's number, whoever chose it.
    const PvGsClientViewInfo& clientViewInfo() const { return m_clientInfo; }
    std::int32_t viewportNumber() const { return m_clientInfo.viewportId; }
    /// Once the drawing that holds the viewport object goes, the view no longer asks for it.
    void forgetViewportObject() { m_clientInfo.viewportObjectId = nullptr; }
    bool intersectsDevice() const;
    /// The threads that the view would regenerate on: 1 unless its device regenerates on several, then its
    /// "MaxRegenThreads", or 4 when it has no such setting.
    int regenThreadCount() const;
    /// Further vectorizers that regenerate for the view's own on other threads, each bound to the index of its
    /// thread. Null when the view can give no more.
    PvGsBaseVectorizer* getVectorizer();
    void releaseVectorizer(PvGsBaseVectorizer& vectorizer);
    /// -1 unbinds.
    void bindVectorizer(PvGsBaseVectorizer& vectorizer, int threadIndex);
    /// The work of one thread of the context, on a vectorizer that the view gave: prepared as the context's first
    /// vectorizer stands.
    void runRegenThread(PvGsBaseVectorizer& vectorizer, PvGsMtContext& context);

    /// PvGiContext::dummy() when none was set.
    PvGiContext& userGiContext() const;
    void setUserGiContext(PvGiContext* context);
    /// The one that the context offers, if any.
    PvGiIndirectEntityAccessor* indirectEntityAccessor() const { return m_accessor; }

    // How it draws.
    PvGiRenderMode mode() const { return m_mode; }
    /// Wireframe becomes the flat mode while the context generates a plot: a plot is never in Wireframe mode, but in
    /// Optimized2d. A device may draw fewer modes.
    void setMode(PvGiRenderMode mode);
    /// The mode that the view draws in when asked for `mode`, by the rules of setMode.
    PvGiRenderMode drawnMode(PvGiRenderMode mode) const;
    PvGiRegenType regenType() const;

    const PvGsLineweights& lineweights() const { return m_lineweights; }
    /// Pixels for each hundredth of a millimetre. Drops the table.
    void setLineweightToDcScale(double scale);
    /// Pixels for each standard lineweight.
    void setLineweightEnum(std::span<const std::uint8_t> table);

    double linetypeScaleMultiplier() const { return m_linetypeScale; }
    double alternateLinetypeScaleMultiplier() const { return m_alternateLinetypeScale; }
    void setLinetypeScaleMultiplier(double factor);
    void setAlternateLinetypeScaleMultiplier(double factor);

    /// Half a pixel at a world point, and for circles less as the context's circle zoom percent grows.
    double computeDeviation(PvGiDeviationKind kind, const PvGePoint3d& point) const;
    /// The deviations at the target, which a recording that asked for one holds for.
    PvGiDeviationTable deviationsAtTarget() const;

    // None of these invalidates.
    const Border& viewportBorder() const { return m_border; }
    void setViewportBorderProperties(PvColorRef color, int width) { m_border = {color, width}; }
    bool isViewportBorderVisible() const { return m_isBorderVisible; }
    void setViewportBorderVisibility(bool on) { m_isBorderVisible = on; }
    ClearColor clearColor() const { return m_clearColor; }
    void setClearColor(ClearColor color) { m_clearColor = color; }
    bool isVisible() const { return m_isVisible; }
    void show() { m_isVisible = true; }
    void hide() { m_isVisible = false; }

    // What it draws.
    /// Does not invalidate.
    void add(PvGiDrawable& drawable, PvGsModel* model = nullptr);
    /// Takes out the one added last; false when the view does not hold it.
    bool erase(PvGiDrawable& drawable);
    /// Moves the drawable that draws through `model` to just before `next`, which draws through it too, each found
    /// from the end of the list; nothing when either is missing or it stands there already.
    void placeBefore(const PvGiDrawable& drawable, const PvGiDrawable& next, const PvGsModel* model);
    void eraseAll();
    const PvArray<PvGsDrawableHolder>& drawables() const { return m_drawables; }
    /// Null when the id does not open.
    PvSmartPtr<PvGiDrawable> holderDrawable(const PvGsDrawableHolder& holder) const;

    void freezeLayer(PvDbStub* layerId);
    void thawLayer(PvDbStub* layerId);
    void clearFrozenLayers();
    /// In the order of their ids.
    const PvArray<PvDbStub*>& frozenLayers() const { return m_frozenLayers; }
    bool isLayerVisible(PvDbStub* layerId) const;

    /// The box of the drawables in eye space, layers that are off included; nothing when it is empty or a point.
    /// Draws nothing on the device. The texts and shapes of a linetype lie beyond what it dashes, and count where the
    /// view shows its pattern, or where a picture of `picturePixels` whose field is fitted to the box would: the
    /// drawables are measured again then, their patterns judged as that picture judges them, as any picture that
    /// holds the box judges them too fine where it does. The view's own pixels where none are given.
    std::optional<PvGeBoundBlock3d> viewExtents(std::optional<PvGeVector2d> picturePixels = std::nullopt);
    /// While viewExtents measures again for the picture that it fits, the length below which that picture shows a
    /// pattern too fine to see, in place of the viewport's (PvGiViewport::linetypeDetailLength).
    std::optional<double> fittedDetailLength() const { return m_fittedDetailLength; }
    /// The longest that the screen showed the pattern of a linetype with texts or shapes which a vectorizer of the
    /// view left solid as too fine (PvGiLinetyper::longestSymbolPatternLeftSolid), for the measure under way. Each of
    /// the pass's vectorizers tells it as it ends, on its own thread.
    void noteSymbolPatternLeftSolid(double shown);
    /// Whether what viewExtents measured last, in the view's render mode, holds a face that does not face the eye
    /// square on (PvGsExtAccum::noteFacesTurnedFrom): one that may hide what lies behind it.
    bool measuredTurnedFace() const { return m_hasTurnedFace; }
    /// Whether it measured, in perspective, the sides of a thickness along the line of sight: they may hide what lies
    /// behind them where the perspective shows the depth of what it measured (showsDepthWithin), at a size of the
    /// picture that the measure does not know. Told only where it measured no turned face: past one, which may hide
    /// what lies behind it in any case, the measure looks no more for either.
    bool measuredSidesAlongEye() const { return m_hasSidesAlongEye; }

    // Its models.
    bool hasCachedDrawables() const { return m_modelDrawableCount > 0; }
    /// The number by which a model knows this view; the viewport number for no model.
    std::int32_t localViewportId(PvGsModel* model);
    /// Whether the other view is to use this one's cached graphics.
    bool sharesViewportNumber(const PvGsView& other) const;
    void invalidateCachedViewportGeometry();
    /// Drops the cached graphics that depend on any of these facts.
    void invalidateModelsForView(PvGiViewDependencies changed);
    /// The model destroyed the node, which the view drew as the root of a drawable: the next update asks for another.
    void forgetRootNode(const PvGsNode& node);

    // Bringing it up to date.
    bool isValid() const;
    void invalidate() final;
    void invalidate(const PvGsDCRect& area);
    /// The area of a box in the world, widened for lines of that weight.
    void invalidateExtents(const PvGeExtents3d& extents, PvLineWeight weight = PvLineWeight::W000);
    /// The area of a drawable of the view, or of one directly inside such a drawable, as far as a model knows it.
    void invalidatePath(const PvGiPathNode& path);
    /// The invalid rectangles of the device, cut to this view.
    PvArray<PvGsDCRect> viewInvalidRects() const;
    /// Regenerates and displays in one pass, if the view is invalid.
    virtual void update();
    /// Brings the nodes up to date, and tells the reactor what the area of device points takes in the view.
    void select(std::span<const PvGePoint2d> points, SelectionReactor& reactor, PvGiSelectionMode mode);

    // Its scene.
    /// Brings the copies of what the viewport object names up to date, making the root the first time; false while
    /// the view has none. Devices call it before they draw.
    bool updateViewportProperties(PvGsPropertiesKinds mask = kPvGsAllProperties);
    /// Null until updateViewportProperties has made the root.
    PvGsViewportProperties* viewportProperties() const;
    /// Those of a kind, when the root holds some.
    PvSmartPtr<PvGsProperties> viewportPropertiesOf(PvGsPropertiesKind kind) const;
    /// These two act only where the viewport already names a background, or a visual style.
    void setBackground(PvDbStub* backgroundId);
    void setVisualStyle(PvDbStub* visualStyleId);
    /// Null when there is none.
    PvDbStub* background() const;
    PvDbStub* visualStyleId() const;
    /// The style must outlive its use. NotThatKindOfClass when the root holds visual style properties of another kind.
    void setVisualStyle(const PvGiVisualStyle& style);
    /// A copy of the view's visual style; false when it has none.
    bool visualStyle(PvGiVisualStyle& style) const;

    // What it can show.
    /// Kept while the device asks for culling volumes, and made again whenever the view comes to show another part
    /// of the world. A viewport in the overall view shows no more than the overall view does of it.
    bool hasCullingVolume() const { return m_cullingVolume.has_value(); }
    /// Without a volume every shape may be seen, and is inside.
    template <class Shape>
    bool cullingVolumeIntersectWithOpt(const Shape& shape) const
    {
        return !m_cullingVolume || m_cullingVolume->intersectWithOpt(shape);
    }
    template <class Shape>
    PvGsCullingVolume::Relation cullingVolumeIntersectWith(const Shape& shape) const
    {
        return m_cullingVolume ? m_cullingVolume->intersectWith(shape) : PvGsCullingVolume::Relation::Inside;
    }
    void cullingVolumeTransformBy(const PvGeMatrix3d& matrix)
    {
        if (m_cullingVolume)
            m_cullingVolume->transformBy(matrix);
    }
    /// Whether the volume leaves out nothing of the view's own field: false for a viewport that reaches beyond the
    /// overall view.
    bool isCullingWholeField() const { return m_isCullingWholeField; }

    // Copies.
    /// Null without a device. The copy is not yet added to it.
    PvSmartPtr<PvGsView> cloneView(bool withParameters = true, bool withDrawables = false);
    /// Gives `target` this view's camera, viewport, frozen layers and ways of drawing.
    void viewParameters(PvGsView& target) const;
    /// NotImplementedYet unless the device's view overrides it.
    virtual PvSmartPtr<PvGiRasterImage> getSnapShot(const PvGsDCRect& area);

    /// The lights of the scene, from the drawing's render environment. A view that lights no scene ignores them.
    virtual void initLights(PvRxIterator& /*lights*/) {}

protected:
    /// The device's snapshot of the area, 0 outside the view's viewport, for a view whose device makes them.
    PvSmartPtr<PvGiRasterImage> deviceSnapshotInViewport(const PvGsDCRect& area);
    /// Called before the first pass, and again only for a pass that begins inside another. The view keeps the result.
    virtual std::unique_ptr<PvGsBaseVectorizer> createVectorizer();
    /// A vectorizer that can record on a thread of its own while the view's regenerates, sharing nothing with the
    /// device; none by default.
    virtual std::unique_ptr<PvGsBaseVectorizer> createRegenVectorizer();
    /// What the device draws when asked for `mode`: one that lacks a mode draws another in its place.
    virtual PvGiRenderMode supportedMode(PvGiRenderMode mode) const { return mode; }
    /// Makes the culling volume again.
    void onWorldToEyeChanged() override;

private:
    friend class PvGsBaseVectorizer;
    friend class PvGsDevice;
    friend class PvGsLocalIds;

    /// One pass of viewExtents.
    std::optional<PvGeBoundBlock3d> measureExtents();
    void addHolder(PvGsDrawableHolder holder);
    void releaseNode(PvGsDrawableHolder& holder);
    /// Found or made; null without a model.
    PvGsNode* rootNode(PvGsDrawableHolder& holder);
    PvArray<PvGsModel*> distinctModels() const;
    bool areModelsValid() const;
    std::optional<PvGeExtents3d> deviceBoxOf(const PvGeExtents3d& extents) const;

    /// Lends `work` a vectorizer, between the beginning and the end of a pass.
    template <class Work>
    void runPass(Work work, PvGiVectorizerFlags flags = {});
    void applyFrozenLayers();
    void prepareModels();
    void clearRootNodeMarks();
    void updateViewGeometry();
    void updateViewScreen();
    /// The overall view's volume carried into this view's space; false where this view has no field on the device.
    bool takeOverallCullingVolume(const PvGsView& overall);
    /// Ends a pass: one that was aborted has to be made again.
    void setDrawn(bool isComplete) { m_isInvalid = m_needsRegeneration = !isComplete; }

    PvSmartPtr<PvGsModule> m_module;
    PvGsDevice* m_device = nullptr;
    PvGsClientViewInfo m_clientInfo{.viewportId = 0};
    PvSmartPtr<PvGiContext> m_context;
    PvGiIndirectEntityAccessor* m_accessor = nullptr;

    PvGiRenderMode m_mode = PvGiRenderMode::Optimized2d;
    PvGsLineweights m_lineweights;
    double m_linetypeScale = 1.0;
    double m_alternateLinetypeScale = 1.0;
    Border m_border;
    ClearColor m_clearColor = ClearColor::Default;
    bool m_isBorderVisible = false;
    bool m_isVisible = true;

    bool m_isInvalid = true;
    bool m_needsRegeneration = false;

    PvArray<PvGsDrawableHolder> m_drawables;
    std::size_t m_modelDrawableCount = 0;
    bool m_hasTurnedFace = false;
    bool m_hasSidesAlongEye = false;
    std::atomic<double> m_symbolPatternLeftSolid = 0;
    std::optional<double> m_fittedDetailLength;
    /// While viewExtents measures again for the picture that it fits, the units across a pixel of that picture.
    std::optional<double> m_fittedPixelSize;
    /// Those that gave this view a number.
    PvArray<PvSmartPtr<PvGsLocalIds>> m_localIds;
    /// Both sorted.
    PvArray<PvDbStub*> m_frozenLayers;
    PvArray<PvDbStub*> m_frozenLayersAtLastRegen;

    PvSmartPtr<PvGsViewportProperties> m_viewportProperties;

    /// The first `m_passDepth` are in use.
    std::vector<std::unique_ptr<PvGsBaseVectorizer>> m_vectorizers;
    std::size_t m_passDepth = 0;
    struct RegenVectorizer {
        std::unique_ptr<PvGsBaseVectorizer> vectorizer;
        bool isLent = false;
    };
    std::vector<RegenVectorizer> m_regenVectorizers;

    std::optional<PvGsCullingVolume> m_cullingVolume;
    bool m_isCullingWholeField = true;
};
