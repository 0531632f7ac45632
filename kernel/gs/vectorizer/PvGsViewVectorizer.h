/// The vectorizer that draws for a view: through its camera, in its render mode, and with its plot styles.
#pragma once

#include "kernel/gi/conveyor/PvGiConveyorEmbranchment.h"
#include "kernel/gi/conveyor/PvGiXform.h"
#include "kernel/gi/linetypes/PvGiLinetypeRedir.h"
#include "kernel/gi/vectorizer/PvGiBaseVectorizer.h"
#include "kernel/gs/PvGsView.h"
#include "kernel/gs/vectorizer/PvGsViewport.h"

/// Its output is in eye space unless a device gives it another matrix with setModelTransform. Geometry with a linetype
/// is dashed on its way, in eye space. Devices derive from PvGsBaseVectorizer.
class PvGsViewVectorizer : public PvGiBaseVectorizer
{
public:
    explicit PvGsViewVectorizer(PvGsView& view);

    PvGsView& view() const { return m_view; }
    /// Where a device connects its geometry.
    PvGiConveyorOutput& output() final { return m_branch; }
    /// From the current model space to device units.
    const PvGeMatrix3d& objectToDeviceMatrix() const;

    /// What was asked about the view since this was last set. A cache sets it before a drawable, and reads it after.
    PvGiViewDependencies viewDependencies() const { return m_viewport.dependencies(); }
    void setViewDependencies(PvGiViewDependencies facts) { m_viewport.setDependencies(facts); }
    /// How many times the traits took a linetype that writes texts or shapes, and whether the current one does: what
    /// they write may reach far beyond a drawable's extents, in this view or in another that dashes it.
    std::size_t symbolLinetypesTaken() const { return m_symbolLinetypesTaken; }
    bool writesLinetypeSymbols() const { return m_writesLinetypeSymbols; }

    bool arePlotStylesActive() const { return vectorizerFlags().has(PvGiVectorizerFlag::PlotStylesActive); }
    /// The plot style of the effective traits. Only the 2D mode has any but the default.
    const PvPsPlotStyleData& plotStyleData() { return plotStyleData(effectiveTraits()); }
    /// The same with the colour, lineweight and fill that it leaves to the entity filled in, and the colour as it is
    /// to be drawn. Throws InvalidIndex when the device's palette lacks a colour.
    PvPsPlotStyleData effectivePlotStyle() { return effectivePlotStyle(effectiveTraits()); }
    /// Those of traits that were effective once, as a device plays them again.
    const PvPsPlotStyleData& plotStyleData(const PvGiSubEntityTraitsData& traits);
    PvPsPlotStyleData effectivePlotStyle(const PvGiSubEntityTraitsData& traits);

    void beginViewVectorization() override;
    /// Tells the view of the patterns with texts or shapes that it left solid as too fine.
    void endViewVectorization() override;

    PvGiRegenType regenType() const override;
    double deviation(PvGiDeviationKind kind, const PvGePoint3d& near) const override;
    /// The view's rectangle on the device.
    std::optional<PvGiShownWindow> peekShownWindow() const override;
    void followShownWindow() const override;
    const PvGiViewport& viewport() const final { return m_viewport; }
    const PvGsView* gsView() const final { return &m_view; }
    PvDbStub* viewportObjectId() const final;
    bool isValidId(std::int32_t viewportNumber) const final;
    PvGiRenderMode renderMode() const override;
    PvGiRenderModeFlags renderModeFlags() const final;
    void setFillType(PvGiFillType type) override;
    /// Whether the drawable asked for the fill that holds now, as the flat mode fills it: a solid, a wide polyline, a
    /// hatch. The fill that the view's mode gives every drawable, as the hidden-line mode fills every face, is not
    /// asked for.
    bool isFillAsked() const { return m_isFillAsked; }
    void onTraitsModified() override;

    /// Both draw the part of the line that lies in the view.
    void xline(const PvGePoint3d& first, const PvGePoint3d& second) override;
    void ray(const PvGePoint3d& base, const PvGePoint3d& through) override;
    void setExtents(const PvGeExtents3d& extents) override;
    void pushModelTransform(const PvGeMatrix3d& transform) override;
    void popModelTransform() override;
    PvGeMatrix3d getModelToWorldTransform() const override;
    PvGeMatrix3d getWorldToModelTransform() const override;
    /// Follows no place: a recording that asks for it holds for every reference of the scale it was recorded for.
    double modelToWorldScaleInPlane(const PvGeVector3d& normal) const override;

protected:
    PvGiAttributes setDrawableAttributes(const PvGiDrawable& drawable) override;
    void affectTraits(const PvGiSubEntityTraitsData* byBlock, PvGiSubEntityTraitsData& traits) override;

    void noteDependency(PvGiViewDependencies facts) const { m_viewport.note(facts); }
    /// Receives a copy of all that goes to output().
    PvGiConveyorOutput& branchOutput() { return m_branch.secondOutput(); }
    /// To be called when the view's projection has changed within a pass.
    void forgetObjectToDevice() { m_objectToDevice.reset(); }
    /// The device's geometry, which draws eye space into the picture: the linetypers sample their curves finely where
    /// that geometry's sampling window says they may show (PvGiLinetyper::followPictureOf).
    void dashFollowsPictureOf(const PvGiGeometrySimplifier* picture)
    {
        m_linetyper.followPictureOf(picture);
        m_modelLinetyper.followPictureOf(picture);
    }
    /// The device's geometry, for which a text that output() draws as geometry itself, as it does while a copy of its
    /// geometry is measured, is drawn in place of its characters where it shows so on its pixels; none while what
    /// leaves output() is recorded to be decided as it plays.
    void textsShowOnPixelsOf(const PvGiGeometrySimplifier* picture) { m_branch.drawTextsFor(picture); }
    /// In place of every plot style's own, in millimetres.
    void overridePlotLineweight(std::optional<double> lineweight) { m_plotLineweight = lineweight; }

private:
    /// What a plot style is looked up by: a colour index or a name. Neither stands for the default style.
    struct PlotStyleKey {
        int colorIndex = -1;
        PvDbStub* name = nullptr;

        bool operator==(const PlotStyleKey&) const = default;
    };

    void setUpDeviation();
    /// Makes the linetyper ready for `traits`, and the linetype in them the one that it will draw.
    void resolveLinetype(const PvGiSubEntityTraitsData* byBlock, PvGiSubEntityTraitsData& traits);
    void onModelTransformChanged();
    /// Places the stages that dash under the current model transform, unless they are placed already.
    void placeLinetypeStages();
    /// That of the view's perspective (PvGiScreenStretch), 0 in a parallel view.
    double perspectiveDepthFactor() const;
    /// The linetyper that dashes under the current model transform.
    PvGiLinetypeRedir& activeLinetyper() { return dashesInModel() ? m_modelLinetyper : m_linetyper; }
    /// Whether patterns are laid in the model's own space, as the current model transform stretches it unequally:
    /// worked out when first asked for under each transform.
    bool dashesInModel() const;
    double planeStretch() const;
    bool facesViewer(const PvGeVector3d& modelNormal) const;
    void drawEndlessLine(const PvGePoint3d& base, const PvGePoint3d& through, double firstParameter);
    PlotStyleKey plotStyleKey(const PvGiSubEntityTraitsData& traits) const;

    PvGsView& m_view;
    PvGsViewport m_viewport;
    PvGiConveyorEmbranchment m_branch;
    /// Model geometry with a linetype goes this way: to eye space, through the linetyper, and into the eye connector.
    PvGiConveyorConnector m_linetypeEntry;
    PvGiXform m_toEye;
    PvGiLinetypeRedir m_linetyper;
    /// Or, in a block that stretches its space more one way than another, this way: through a linetyper in the
    /// block's own space, whose dashes the block then stretches as it stretches their lines, and to eye space. That
    /// space is scaled alike every way by the block's stretch of its plane, so that the pattern and the lines of its
    /// plane have the sizes that they have in the world: a block drawn a billionth of a unit across is dashed as well.
    class DashSpaceDeviation final : public PvGiDeviation
    {
    public:
        explicit DashSpaceDeviation(const PvGiDeviation& model) : m_model(model) {}
        void setScale(double scale) { m_scale = scale; }
        double deviation(PvGiDeviationKind kind, const PvGePoint3d& near) const override;

    private:
        const PvGiDeviation& m_model;
        double m_scale = 1.0;
    };
    PvGiConveyorConnector m_modelLinetypeEntry;
    PvGiXform m_toDashSpace;
    PvGiLinetypeRedir m_modelLinetyper;
    PvGiXform m_dashesToEye;
    DashSpaceDeviation m_dashSpaceDeviation;
    mutable std::optional<bool> m_dashesInModel;
    /// How much the current transform stretches its plane; see planeStretch().
    mutable std::optional<double> m_planeStretch;
    bool m_linetypeStagesPlaced = false;
    /// The model path runs through the stages that dash.
    bool m_modelPathDashes = false;
    bool m_isDashing = false;
    bool m_writesLinetypeSymbols = false;
    bool m_isFillAsked = false;
    std::size_t m_symbolLinetypesTaken = 0;
    mutable std::optional<PvGeMatrix3d> m_objectToDevice;

    /// The deviations at the target.
    PvGiDeviationTable m_deviations{};

    PvGiContext::PlotStyleType m_plotStyleType = PvGiContext::PlotStyleType::None;
    PlotStyleKey m_plotStyleKey;
    PvPsPlotStyleData m_plotStyle;
    std::optional<double> m_plotLineweight;
};
