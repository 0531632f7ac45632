#include "kernel/layout/rendering/PvGiContextForDbDatabase.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/settings/PvDbDisplayVariables.h"
#include "kernel/db/tables/layers/PvDbLayerTableRecord.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "kernel/db/tables/views/PvDbViewportTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/gi/traits/PvGiContextualColors.h"
#include "kernel/gs/PvGsView.h"
#include "kernel/layout/viewports/PvDbViewport.h"

#include <algorithm>
#include <cmath>

PV_DEFINE_CLASS(PvGiContextForDbDatabase);

namespace {

/// What a viewport that cannot be opened draws its circles with.
constexpr int kStandardCircleZoom = 100;

/// What a context answers that has no database.
constexpr int kDefaultIsolines = 4;
constexpr int kDefaultTextQuality = 50;

const PvDbHostAppServices& hostOf(const PvDbDatabase* database)
{
    return database && database->appServices() ? *database->appServices() : PvDbHostAppServices::plain();
}

/// The named object that keeps the drawing's image settings.
constexpr PvStringView kImageVariablesKey = u"ACAD_IMAGE_VARS";
constexpr std::int16_t kDraftImageQuality = 0;

} // namespace

PvGiContextForDbDatabase::PvGiContextForDbDatabase(PvDbDatabase* database, bool attach)
{
    setDatabase(database, attach);
}

PvGiContextForDbDatabase::PvGiContextForDbDatabase(const PvGiContextForDbDatabase& other)
    : PvGiDefaultContext(other), m_isPlotGeneration(other.m_isPlotGeneration), m_useGsModel(other.m_useGsModel),
      m_hatchPolygonMode(other.m_hatchPolygonMode), m_paletteBackground(other.m_paletteBackground),
      m_givesContextualColors(other.m_givesContextualColors), m_topViewMirrorsOverall(other.m_topViewMirrorsOverall),
      m_plotStyles(other.m_plotStyles)
{
    setDatabase(other.m_database, other.m_isHolderAttached);
}

PvGiContextForDbDatabase::~PvGiContextForDbDatabase()
{
    setDatabase(nullptr);
}

void PvGiContextForDbDatabase::setDatabase(PvDbDatabase* database, bool attach)
{
    if (m_database && m_isHolderAttached)
        m_database->removeReactor(&m_holder);
    m_database = database;
    m_isHolderAttached = m_database && attach;
    if (m_isHolderAttached)
        m_database->addReactor(&m_holder);
}

PvRxObject* PvGiContextForDbDatabase::database() const
{
    return m_database;
}

PvSmartPtr<PvGiDrawable> PvGiContextForDbDatabase::openDrawable(PvDbStub* id)
{
    return pvGiOpenDrawableOfDatabase(id);
}

PvDbStub* PvGiContextForDbDatabase::redirectedId(PvDbStub* id) const
{
    PvDbObjectId resolved(id);
    resolved.convertToRedirectedId();
    return resolved.stub();
}

PvDbStub* PvGiContextForDbDatabase::handleToId(std::uint64_t handle) const
{
    return m_database ? m_database->getObjectId(PvDbHandle(handle)).stub() : nullptr;
}

std::uint64_t PvGiContextForDbDatabase::idToHandle(PvDbStub* id) const
{
    return id ? id->handle().value() : 0;
}

PvLineWeight PvGiContextForDbDatabase::defaultLineWeight() const
{
    return hostOf(m_database).getLWDEFAULT();
}

double PvGiContextForDbDatabase::commonLinetypeScale() const
{
    return m_database ? m_database->header().getLTSCALE() : 1.0;
}

int PvGiContextForDbDatabase::numberOfIsolines() const
{
    return m_database ? m_database->header().getISOLINES() : kDefaultIsolines;
}

bool PvGiContextForDbDatabase::displaySilhouettes() const
{
    return m_database && m_database->header().getDISPSILH();
}

bool PvGiContextForDbDatabase::quickTextMode() const
{
    return m_database && m_database->header().getQTEXTMODE();
}

int PvGiContextForDbDatabase::textQuality() const
{
    return m_database ? m_database->header().getTEXTQLTY() : kDefaultTextQuality;
}

bool PvGiContextForDbDatabase::fillTtf() const
{
    return hostOf(m_database).getTEXTFILL();
}

PvGiTextStyle PvGiContextForDbDatabase::getDefaultTextStyle() const
{
    PvGiTextStyle style = PvGiContext::getDefaultTextStyle();
    if (m_database)
        pvGiTextStyleFromDb(m_database->getTextStyleStandardId(), style);
    return style;
}

int PvGiContextForDbDatabase::circleZoomPercent(PvDbStub* viewportId) const
{
    const PvDbObjectPtr viewport = PvDbObjectId(viewportId).openObject();
    if (const auto entity = pvCast<PvDbViewport>(viewport))
        return entity->circleSides();
    if (const auto record = pvCast<PvDbViewportTableRecord>(viewport))
        return record->circleSides();
    return kStandardCircleZoom;
}

PvGiContext::ImageQuality PvGiContextForDbDatabase::rasterImageQuality() const
{
    const auto objects = m_database ? m_database->getNamedObjectsDictionaryId().openObject<PvDbDictionary>() : nullptr;
    const auto settings =
        objects ? objects->getAt<PvDbRasterVariables>(kImageVariablesKey, PvDbOpenMode::Read) : nullptr;
    return settings && settings->imageQuality() == kDraftImageQuality ? ImageQuality::Draft : ImageQuality::High;
}

int PvGiContextForDbDatabase::fadePercentage() const
{
    return hostOf(m_database).getXFADECTL();
}

PvGiContext::PlotStyleType PvGiContextForDbDatabase::plotStyleType() const
{
    if (!m_plotStyles || !m_database)
        return PlotStyleType::None;
    // A table of the other kind serves none of the drawing's styles: the styles of a named table taken by colour
    // would give each colour whatever style stands at its number.
    const bool isByColor = m_database->header().getPSTYLEMODE();
    if (isByColor != m_plotStyles->aciTableAvailable)
        return PlotStyleType::None;
    return isByColor ? PlotStyleType::ByColor : PlotStyleType::Named;
}

PvPsPlotStyleData PvGiContextForDbDatabase::plotStyleOfColor(int colorIndex) const
{
    if (!m_plotStyles || colorIndex < 1 || static_cast<std::size_t>(colorIndex) > m_plotStyles->plotStyles().size())
        return {};
    return resolved(m_plotStyles->plotStyles()[static_cast<std::size_t>(colorIndex) - 1]);
}

PvPsPlotStyleData PvGiContextForDbDatabase::plotStyleOfName(PvDbStub* plotStyleNameId) const
{
    if (!m_plotStyles || !m_database)
        return {};
    const auto names = m_database->getPlotStyleNameDictionaryId().openObject<PvDbDictionary>();
    if (!names)
        return {};
    const PvString name = names->nameAt(PvDbObjectId(plotStyleNameId));
    const PvPsPlotStyle* style = name.isEmpty() ? nullptr : m_plotStyles->findPlotStyle(name);
    return style ? resolved(*style) : PvPsPlotStyleData{};
}

double PvGiContextForDbDatabase::widestPlotStyleLineweight() const
{
    double widest = -1.0;
    if (plotStyleType() == PlotStyleType::None)
        return widest;
    for (const PvPsPlotStyle& style : m_plotStyles->plotStyles())
        widest = std::max(widest, resolved(style).lineweight);
    return widest;
}

PvPsPlotStyleData PvGiContextForDbDatabase::resolved(const PvPsPlotStyle& style) const
{
    PvPsPlotStyleData data = style.data;
    const double index = data.lineweight - 1;
    const PvArray<double>& weights = m_plotStyles->customLineweights;
    if (index < 0)
        data.lineweight = index;
    else if (static_cast<std::size_t>(index) < weights.size())
        data.lineweight = weights[static_cast<std::size_t>(index)];
    else
        data.lineweight = -1;
    // A table's file may give a lineweight that is no number: the object's own is drawn.
    if (!std::isfinite(data.lineweight))
        data.lineweight = -1;
    return data;
}

PvGsClientViewInfo PvGiContextForDbDatabase::clientViewInfo(PvDbObjectId viewportId) const
{
    PvGsClientViewInfo info;
    info.viewportObjectId = viewportId.stub();
    info.windowId = 0;
    if (m_givesContextualColors) {
        const auto colors = pvCreate<PvGiContextualColorsImpl>();
        colors->setContextKind(PvGiContextualColorsImpl::Kind::ModelSpace2d);
        colors->setDefaults();
        info.contextualColors = colors;
    }
    return info;
}

void PvGiContextForDbDatabase::updateContextualColors(const PvGsView& view) const
{
    using Kind = PvGiContextualColorsImpl::Kind;
    // A table of the application's own, or one behind a redirector, keeps the colours that it was given.
    const auto colors = pvCast<PvGiContextualColorsImpl>(view.clientViewInfo().contextualColors);
    if (!colors)
        return;
    const PvGsClientViewInfo& info = view.clientViewInfo();
    const Kind wanted = info.flags.has(PvGsClientViewInfo::Flag::Overall) ? Kind::Layout
                        : view.mode() == PvGiRenderMode::Optimized2d      ? Kind::ModelSpace2d
                        : view.isPerspective()                            ? Kind::Perspective3d
                                                                          : Kind::Parallel3d;
    if (colors->contextKind() != wanted) {
        colors->setContextKind(wanted);
        colors->setDefaults();
    }
}

PvSmartPtr<PvGiDrawable> pvGiOpenDrawableOfDatabase(PvDbStub* id)
{
    const PvDbObjectId objectId(id);
    if (PvSmartPtr<PvGiDrawable> drawable = objectId.openObject())
        return drawable;
    const auto hidden = objectId.openObject<PvDbLayerTableRecord>(PvDbOpenMode::Read, true);
    return hidden ? hidden->layerStoodFor().openObject<PvDbLayerTableRecord>() : nullptr;
}
