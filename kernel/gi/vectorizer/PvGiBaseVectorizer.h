/// The object that drawables draw into: it resolves their traits and sends their geometry down a conveyor.
#pragma once

#include "kernel/gi/PvGiPathNode.h"
#include "kernel/gi/PvGiTextStyle.h"
#include "kernel/gi/PvGiViewportDraw.h"
#include "kernel/gi/PvGiWorldDraw.h"
#include "kernel/gi/conveyor/PvGiConveyorContext.h"
#include "kernel/gi/conveyor/PvGiModelToViewProc.h"
#include "kernel/gi/traits/PvGiLayerTraits.h"
#include "kernel/gi/traits/PvGiMaterialTraits.h"

#include <unordered_map>

class PvError;
class PvGiSelectProc;

/// Give it a context and a destination for its output; then, for each pass, call beginViewVectorization, draw any
/// number of drawables, and call endViewVectorization. By itself it draws world geometry only. It takes no locks.
class PvGiBaseVectorizer : public PvGiWorldDraw,
                           public PvGiViewportDraw,
                           public PvGiWorldGeometry,
                           public PvGiViewportGeometry,
                           public PvGiSubEntityTraits,
                           public PvGiConveyorContext
{
public:
    PvGiBaseVectorizer();

    /// The context must outlive its use; null gives PvGiContext::dummy().
    virtual void setGiContext(PvGiContext* context);
    virtual PvGiConveyorOutput& output() { return m_modelToView; }
    /// The matrix from eye to output coordinates, not to be taken for the stack of model transforms.
    void setModelTransform(const PvGeMatrix3d& matrix) { m_modelToView.setEyeToOutputMatrix(matrix); }
    const PvGeMatrix3d& modelTransform() const { return m_modelToView.eyeToOutputMatrix(); }

    /// Forgets the layers, materials and traits of the pass before.
    virtual void beginViewVectorization();
    virtual void endViewVectorization();

    PvGiVectorizerFlags vectorizerFlags() const { return m_flags; }
    void setVectorizerFlags(PvGiVectorizerFlags flags, bool on = true) { m_flags.set(flags, on); }
    void setDrawContextFlags(PvGiDrawContextFlags flags, bool on = true) { m_drawContextFlags.set(flags, on); }
    PvGiMarker selectionMarker() const { return m_selectionMarker; }
    bool hasClipBoundary() const { return m_modelToView.hasClipBoundary(); }
    /// While a selection pass runs, the stage that tests its geometry: it is told as each drawable ends.
    void setSelectionTarget(PvGiSelectProc* stage) { m_selectionTarget = stage; }
    PvGiSelectProc* selectionTarget() const { return m_selectionTarget; }

    /// What ByBlock stands for; null outside any compound drawable.
    const PvGiSubEntityTraitsData* byBlockTraits() const { return m_byBlockTraits; }
    /// Resolves the ByBlock and ByLayer values of traits that a device plays from a recording, against `byBlock` and
    /// the layer they name; the linetype is left as it is, since what was recorded is dashed already.
    void resolveRecordedTraits(const PvGiSubEntityTraitsData* byBlock, PvGiSubEntityTraitsData& traits);
    void setByBlockTraits(const PvGiSubEntityTraitsData* traits);
    /// What the effective material says of itself; the default record for none. Each material is opened once in a
    /// pass.
    const PvGiMaterialTraitsData& effectiveMaterialTraitsData()
    {
        return materialTraitsData(effectiveTraits().material);
    }
    /// What the material says of itself, and it becomes current.
    const PvGiMaterialTraitsData& materialTraitsData(PvDbStub* id) { return findMaterial(id).traits; }
    /// Takes the record for the material in place of what the material would say, until the next pass, and makes
    /// the material current. Without `force` a material that is known already keeps its record.
    void setCachedMaterialTraits(PvDbStub* id, const PvGiMaterialTraitsData& traits, bool force = false);
    /// The material last looked up or made current; null for none.
    PvDbStub* currentMaterialId() const { return m_materialId; }
    /// Makes the material current, or none for null, with what it says of itself.
    void makeMaterialCurrent(PvDbStub* id) { findMaterial(id); }

    /// Sets every trait and the fill plane, and answers the effective traits that result.
    const PvGiSubEntityTraitsData& setEffectiveTraits(const PvGiSubEntityTraitsData& traits,
                                                      const PvGeVector3d* fillNormal = nullptr);

    // PvGiCommonDraw, PvGiViewportDraw and PvGiConveyorContext.
    PvGiRegenType regenType() const override { return PvGiRegenType::StandardDisplay; }
    bool regenAbort() const override { return m_context->regenAbort(); }
    double deviation(PvGiDeviationKind, const PvGePoint3d&) const override { return 0.0; }
    PvGiContext& context() const final { return *m_context; }
    PvGiSubEntityTraits& subEntityTraits() final { return *this; }
    PvGiGeometry& rawGeometry() final { return *this; }
    /// Without a view the eye sees the world as it is, or as `setViewlessEye` turns it: model to eye is the stack of
    /// model transforms, then that turn.
    const PvGiViewport& viewport() const override { return m_viewlessViewport; }
    /// The turn from the world to the eye of the view that is to show what this draws without one, as a check of what
    /// a picture will show draws it; the identity by default.
    void setViewlessEye(const PvGeMatrix3d& worldToEye) { m_viewlessViewport.setEye(worldToEye); }
    const PvGsView* gsView() const override { return nullptr; }
    PvGiRenderMode renderMode() const override { return PvGiRenderMode::Optimized2d; }
    PvGiDrawContextFlags drawContextFlags() const final { return m_drawContextFlags; }
    const PvGiSubEntityTraitsData& effectiveTraits() final;
    bool effectivelyVisible() final;
    void onTraitsModified() override {}
    void onTextProcessing(const PvGePoint3d&, const PvGeVector3d&, const PvGeVector3d&) override {}
    const PvGiDrawable* currentDrawable() const final { return m_path ? m_path->drawable() : nullptr; }
    const PvGiPathNode* currentPath() final;
    const PvGiDeviation& worldDeviation() const final { return *this; }
    const PvGiDeviation& modelDeviation() const final { return m_modelToView.modelDeviation(); }
    const PvGiDeviation& eyeDeviation() const final { return m_modelToView.eyeDeviation(); }

    // PvGiSubEntityTraits.
    void setSelectionMarker(PvGiMarker marker) override;

    // PvGiGeometry.
    void polyline(std::span<const PvGePoint3d> points, const PvGeVector3d* normal = nullptr,
                  PvGiMarker baseMarker = kPvGiNoMarker) override;
    void polygon(std::span<const PvGePoint3d> points) override;
    void pline(const PvGiPolyline& polyline, std::size_t firstSegment = 0, std::size_t segmentCount = 0) override;
    void worldLine(const PvGePoint3d& start, const PvGePoint3d& end) override;
    void xline(const PvGePoint3d& first, const PvGePoint3d& second) override;
    void ray(const PvGePoint3d& base, const PvGePoint3d& through) override;
    void circle(const PvGePoint3d& center, double radius, const PvGeVector3d& normal) override;
    void circle(const PvGePoint3d& first, const PvGePoint3d& second, const PvGePoint3d& third) override;
    void circularArc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                     const PvGeVector3d& startVector, double sweepAngle,
                     PvGiArcType type = PvGiArcType::Simple) override;
    void circularArc(const PvGePoint3d& start, const PvGePoint3d& through, const PvGePoint3d& end,
                     PvGiArcType type = PvGiArcType::Simple) override;
    void ellipArc(const PvGeEllipArc3d& arc, std::span<const PvGePoint3d> endPoints = {},
                  PvGiArcType type = PvGiArcType::Simple) override;
    void nurbs(const PvGeNurbCurve3d& curve) override;
    /// Throws InvalidInput when there are fewer vertices than the grid needs.
    void mesh(const PvGiMesh& mesh) override;
    void shell(const PvGiShell& shell) override;
    void text(const PvGePoint3d& position, const PvGeVector3d& normal, const PvGeVector3d& direction,
              PvStringView characters, bool raw, const PvGiTextStyle& style) override;
    void text(const PvGePoint3d& position, const PvGeVector3d& normal, const PvGeVector3d& direction, double height,
              double widthFactor, double obliquingAngle, PvStringView characters) override;
    /// A drawable nested in itself, or nested too deep, is left out and goes to reportDrawableError.
    void draw(const PvGiDrawable& drawable) override;
    void pushModelTransform(const PvGeMatrix3d& transform) override { m_modelToView.pushModelTransform(transform); }
    void popModelTransform() override { m_modelToView.popModelTransform(); }
    void pushClipBoundary(const PvGiClipBoundary& boundary) override;
    void popClipBoundary() override;
    PvGeMatrix3d getModelToWorldTransform() const override { return m_modelToView.modelToWorldMatrix(); }
    PvGeMatrix3d getWorldToModelTransform() const override { return m_modelToView.worldToModelMatrix(); }

    // PvGiWorldGeometry and PvGiViewportGeometry.
    void startAttributesSegment() override { m_flags.set(PvGiVectorizerFlag::AutomaticMarkers); }
    void polylineEye(std::span<const PvGePoint3d> points) override;
    void polygonEye(std::span<const PvGePoint3d> points) override;
    void polylineDc(std::span<const PvGePoint3d> points) override;
    void polygonDc(std::span<const PvGePoint3d> points) override;
    void rasterImageDc(const PvGiPlacedImage& image) override;
    void metafileDc(const PvGiPlacedMetafile& metafile) override;

protected:
    /// Clears the traits that do not carry over from one drawable to the next, and lets the drawable set its own.
    virtual PvGiAttributes setDrawableAttributes(const PvGiDrawable& drawable);
    /// True when world drawing was all that the drawable needed.
    virtual bool doDraw(PvGiAttributes attributes, const PvGiDrawable& drawable);
    bool needDraw(PvGiAttributes attributes);
    /// Leaves behind what drawing a child of the drawable at the head of the path would, where the child sets these
    /// attributes, and its traits only those that the next drawable sets again, and then draws nothing: its marker,
    /// the traits that it resets, and what its attributes tell the next drawable and the parent.
    void passOverChild(PvGiAttributes attributes);
    /// Throws the error. A view passes it to its host instead, and the rest is drawn.
    virtual void reportDrawableError(PvDbStub* drawableId, const PvError& error);

    /// Resolves the ByBlock and ByLayer values of `traits`, except the linetype, and notes the state of their layer.
    virtual void affectTraits(const PvGiSubEntityTraitsData* byBlock, PvGiSubEntityTraitsData& traits);
    /// The traits of the layer that affectTraits last used.
    const PvGiLayerTraitsData& layerTraitsData() const { return m_layer->traits; }
    /// An override calls this one. Calling it makes the next effectiveTraits work them out anew.
    void onTraitsChanged(PvGiTraitFlags traits) override { m_changedTraits.set(traits); }
    virtual void onSelectionMarkerChanged() {}

    /// What precedes every primitive; false when it is not to be emitted.
    bool beginPrimitive();

    PvGiModelToViewProc& modelToView() { return m_modelToView; }
    const PvGiModelToViewProc& modelToView() const { return m_modelToView; }
    /// The ways into the model-to-view stage, which lead nowhere while everything is clipped out.
    PvGiConveyorConnector& modelConnector() { return m_modelConnector; }
    PvGiConveyorConnector& eyeConnector() { return m_eyeConnector; }
    /// Where primitives in model coordinates go: the model connector, or the start of a branch that rejoins it or the
    /// eye connector. A view chooses in onTraitsModified.
    void setModelPath(PvGiConveyorOutput& path) { m_modelPath = &path; }
    PvGiConveyorGeometry& modelGeometry() const { return m_modelPath->destGeometry(); }
    /// For pushing a PvGiPathNode around geometry that no drawable draws.
    PvGiPathNode*& pathHead() { return m_path; }
    const PvGiPathNode* pathHead() const { return m_path; }

private:
    struct Layer {
        PvGiLayerTraitsData traits;
        PvDbStub* drawableId = nullptr; ///< Differs from the id asked for when the layer is redirected.
    };
    struct Material {
        PvGiAttributes attributes;
        PvGiMaterialTraitsData traits;
    };
    class ByBlockScope;
    /// What a drawable learns of the viewport while no view draws it: the eye is the world, or the eye that the host
    /// names (`setViewlessEye`), so that what it judges against the eye, as an image does its alignment, it judges as
    /// the view that will show it does, wherever a reference has put it.
    class ViewlessViewport final : public PvGiViewport
    {
    public:
        explicit ViewlessViewport(const PvGiModelToViewProc& modelToView) : m_modelToView(modelToView) {}
        PvGeMatrix3d getModelToEyeTransform() const override
        {
            return m_worldToEye * m_modelToView.modelToWorldMatrix();
        }
        PvGeMatrix3d getEyeToModelTransform() const override
        {
            return m_modelToView.worldToModelMatrix() * m_eyeToWorld;
        }
        PvGeMatrix3d getWorldToEyeTransform() const override { return m_worldToEye; }
        PvGeMatrix3d getEyeToWorldTransform() const override { return m_eyeToWorld; }
        void setEye(const PvGeMatrix3d& worldToEye)
        {
            m_worldToEye = worldToEye;
            m_eyeToWorld = worldToEye.tryInverse().value_or(PvGeMatrix3d());
        }

    private:
        const PvGiModelToViewProc& m_modelToView;
        PvGeMatrix3d m_worldToEye;
        PvGeMatrix3d m_eyeToWorld;
    };

    PvGiWorldGeometry& worldGeometry() final { return *this; }
    PvGiViewportGeometry& viewportGeometry() final { return *this; }

    bool isOnPath(const PvGiDrawable& drawable) const;
    void drawAtHeadOfPath(const PvGiDrawable& drawable);
    PvGiAttributes takeAttributes(const PvGiDrawable& drawable);

    void forgetLayersAndMaterials();
    void applyLayer(PvGiSubEntityTraitsData& traits);
    const Layer& findLayer(PvDbStub* id);
    PvGiAttributes classifyMaterial(PvDbStub* id) { return findMaterial(id).attributes; }
    const Material& findMaterial(PvDbStub* id);
    void resolveByBlock(const PvGiSubEntityTraitsData* byBlock, PvGiSubEntityTraitsData& traits);
    void resolveByLayer(PvGiSubEntityTraitsData& traits);

    const PvGeVector3d* extrusionAlong(const PvGeVector3d& normal);
    const PvGeVector3d* extrusionThrough(const PvGePoint3d& first, const PvGePoint3d& second, const PvGePoint3d& third);
    void emitText(PvGiText text, const PvGeVector3d& normal);
    void drawClipOutline(const PvGiClipBoundary& boundary);

    PvGiContext* m_context = &PvGiContext::dummy();
    PvGiVectorizerFlags m_flags = PvGiVectorizerFlag::WorldOnly;
    PvGiDrawContextFlags m_drawContextFlags;

    PvGiSubEntityTraitsData m_effectiveTraits;
    PvGiTraitFlags m_changedTraits = PvGiTrait::All;
    const PvGiSubEntityTraitsData* m_byBlockTraits = nullptr;
    /// A compound drawable sets traits that a plain one may not know to overwrite.
    bool m_resetTraitsNext = true;
    PvGiAttributes m_lastAttributes;

    /// Each layer and material is opened once in a pass. The one last used needs no lookup either.
    std::unordered_map<PvDbStub*, Layer> m_layers;
    PvDbStub* m_layerId = nullptr;
    const Layer* m_layer = nullptr;
    std::unordered_map<PvDbStub*, Material> m_materials;
    PvDbStub* m_materialId = nullptr;
    const Material* m_material = nullptr;

    PvGiPathNode* m_path = nullptr;
    PvGiMarker m_selectionMarker = 0;
    PvGiSelectProc* m_selectionTarget = nullptr;

    PvGiModelToViewProc m_modelToView;
    ViewlessViewport m_viewlessViewport{m_modelToView};
    PvGiConveyorConnector m_modelConnector;
    PvGiConveyorConnector m_eyeConnector;
    PvGiConveyorOutput m_deviceEntry;
    PvGiConveyorOutput* m_modelPath = &m_modelConnector;

    PvGiTextStyle m_textStyle;
    PvGeVector3d m_extrusion;
};
