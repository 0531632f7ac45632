/// The drawing context through which graphics reaches the objects and settings of a database.
#pragma once

#include "kernel/db/PvDbObjectId.h"
#include "kernel/db/reactors/PvDbDatabaseReactor.h"
#include "kernel/gi/text/PvGiDefaultContext.h"
#include "kernel/gs/PvGsClientViewInfo.h"
#include "kernel/layout/plot/PvPsPlotStyleTable.h"

#include <optional>

class PvDbDatabase;
class PvGsView;

class PvGiContextForDbDatabase : public PvGiDefaultContext
{
    PV_DECLARE_CLASS(PvGiContextForDbDatabase, PvGiDefaultContext);

public:
    /// What a hatch that fills draws: its fill; its boundary as a polygon, or a shell when it has several loops, in
    /// place of the fill; or that boundary and then the fill.
    enum class HatchPolygonMode { kFill = 0, kBoundary = 1, kBoundaryThenFill = 2 };

    /// Binds the database, which may be null, as `setDatabase` does with `attach`. A context made for a moment, to
    /// draw or measure one object, need not attach.
    explicit PvGiContextForDbDatabase(PvDbDatabase* database = nullptr, bool attach = false);
    ~PvGiContextForDbDatabase() override;
    /// Bound to the same database, attached as the other is.
    PvGiContextForDbDatabase(const PvGiContextForDbDatabase& other);
    PvGiContextForDbDatabase& operator=(const PvGiContextForDbDatabase&) = delete;

    PvRxObject* database() const override;
    /// Null once the database went, if it was bound with `attach`.
    PvDbDatabase* drawing() const { return m_database; }
    /// With `attach`, the context hears when the database goes and is then bound to none; without it, the database
    /// must outlive the context or be unbound first.
    void setDatabase(PvDbDatabase* database, bool attach = true);

    PvSmartPtr<PvGiDrawable> openDrawable(PvDbStub* id) override;
    PvDbStub* redirectedId(PvDbStub* id) const override;
    PvDbStub* handleToId(std::uint64_t handle) const override;
    std::uint64_t idToHandle(PvDbStub* id) const override;

    /// On while a picture is made for a plot or an export rather than for the screen.
    bool isPlotGeneration() const override { return m_isPlotGeneration; }
    void setPlotGeneration(bool on) { m_isPlotGeneration = on; }
    /// On when the layout helpers of the database draw through one node cache that they share.
    bool useGsModel() const { return m_useGsModel; }
    void setUseGsModel(bool on) { m_useGsModel = on; }
    HatchPolygonMode hatchPolygonMode() const { return m_hatchPolygonMode; }
    /// The colour that the screen's sheet of paper is filled with: the background that the user chose.
    PvColorRef paletteBackground() const override { return m_paletteBackground; }
    void setPaletteBackground(PvColorRef color) { m_paletteBackground = color; }
    void setHatchPolygonMode(HatchPolygonMode mode) { m_hatchPolygonMode = mode; }

    // Views that the layout helpers make may get contextual colours of their own, for the kind of view they are.
    bool givesContextualColors() const { return m_givesContextualColors; }
    /// What a new view of the viewport or tiled viewport is told, with colours of its own when the context gives them.
    PvGsClientViewInfo clientViewInfo(PvDbObjectId viewportId) const;
    /// The colours of a view that has its own follow the kind it has become: a sheet, or a view in 2D, in parallel
    /// or in perspective.
    void updateContextualColors(const PvGsView& view) const;
    /// On when the top view of a sheet, which draws what lies on the paper over its viewports, also follows the
    /// sheet's own view while the viewports are not drawn first.
    bool topViewMirrorsOverall() const { return m_topViewMirrorsOverall; }

    // What the database and its host say.
    PvLineWeight defaultLineWeight() const override;
    double commonLinetypeScale() const override;
    int numberOfIsolines() const override;
    /// DISPSILH: wireframe views add the outlines of curved faces to their isolines.
    bool displaySilhouettes() const override;
    bool quickTextMode() const override;
    int textQuality() const override;
    bool fillTtf() const override;
    /// The drawing's standard text style.
    PvGiTextStyle getDefaultTextStyle() const override;
    /// How finely the viewport's circles are drawn, which a viewport or tiled viewport keeps; 100 for any other id.
    int circleZoomPercent(PvDbStub* viewportId) const override;
    /// Draft when the drawing's image settings ask for draft quality, else high.
    ImageQuality rasterImageQuality() const override;
    /// XFADECTL: how far what lies outside a reference edited in place is faded.
    int fadePercentage() const override;

    // Plot styles, from the table that was loaded, if any.
    /// Replaces the table; nothing clears it.
    void setPlotStyleTable(std::optional<PvPsPlotStyleTable> table) { m_plotStyles = std::move(table); }
    const std::optional<PvPsPlotStyleTable>& plotStyleTable() const { return m_plotStyles; }
    PlotStyleType plotStyleType() const override;
    PvPsPlotStyleData plotStyleOfColor(int colorIndex) const override;
    PvPsPlotStyleData plotStyleOfName(PvDbStub* plotStyleNameId) const override;
    double widestPlotStyleLineweight() const override;

protected:
    /// Only a context that the application derives gives views contextual colours.
    void setGivesContextualColors(bool on) { m_givesContextualColors = on; }
    /// Only a context that the application derives has the top view follow the sheet's.
    void setTopViewMirrorsOverall(bool on) { m_topViewMirrorsOverall = on; }

private:
    /// A style's lineweight is a number into the table's own lineweights.
    PvPsPlotStyleData resolved(const PvPsPlotStyle& style) const;

    /// Tells the context when its database goes away.
    class DatabaseHolder final : public PvDbDatabaseReactor
    {
    public:
        explicit DatabaseHolder(PvGiContextForDbDatabase& context) : m_context(context) {}
        void goodbye(PvDbDatabase&) override { m_context.m_database = nullptr; }
        bool hearsObjectEvents() const override { return false; }

    private:
        PvGiContextForDbDatabase& m_context;
    };

    DatabaseHolder m_holder{*this};
    PvDbDatabase* m_database = nullptr;
    /// Whether the holder is among the database's reactors.
    bool m_isHolderAttached = false;
    bool m_isPlotGeneration = false;
    bool m_useGsModel = false;
    HatchPolygonMode m_hatchPolygonMode = HatchPolygonMode::kFill;
    PvColorRef m_paletteBackground = 0;
    bool m_givesContextualColors = false;
    bool m_topViewMirrorsOverall = false;
    std::optional<PvPsPlotStyleTable> m_plotStyles;
};

/// Opens what a drawing is drawn with by its id: a layer, a material, a style; null when it cannot be opened. A layer
/// that an older version made for one annotation scale drops out of sight as the drawing loads, and what lies on it
/// takes the layer that it stands for, where newer versions put it.
PvSmartPtr<PvGiDrawable> pvGiOpenDrawableOfDatabase(PvDbStub* id);
