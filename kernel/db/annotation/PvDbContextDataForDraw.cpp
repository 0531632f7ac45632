#include "kernel/db/annotation/PvDbContextDataForDraw.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/annotation/PvDbCannoscale.h"
#include "kernel/db/annotation/PvDbContextDataManager.h"
#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/gi/PvGiViewportDraw.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"

#include <cmath>

namespace {

/// Scales are ratios; one this near 0 has no drawing units to divide by.
constexpr double kScaleTolerance = 1e-10;

/// The viewport that a draw for display draws, if any.
PvDbObjectId viewportDrawnBy(const PvGiCommonDraw& draw)
{
    if (draw.regenType() > PvGiRegenType::Explode)
        return {};
    const auto* viewportDraw = dynamic_cast<const PvGiViewportDraw*>(&draw);
    return viewportDraw ? PvDbObjectId(viewportDraw->viewportObjectId()) : PvDbObjectId();
}

/// In model space the drawing's setting; in a paper layout the layout's own.
bool showsEveryAnnotativeObject(PvDbDatabase& database)
{
    if (database.header().getTILEMODE())
        return database.header().getANNOALLVISIBLE();
    const auto layout = pvDbCurrentLayoutId(database).openObject<PvDbLayout>();
    return layout && layout->annoAllVisible();
}

bool drawsWithoutDataOfItsScale(const PvGiCommonDraw& draw, const PvDbEntity& entity, PvDbDatabase& database)
{
    return draw.regenType() > PvGiRegenType::Render || showsEveryAnnotativeObject(database) ||
           entity.isAnnoAllVisibleByXData();
}

std::optional<double> scaleOf(const PvDbObjectContextData& data)
{
    const auto* annotated = pvCast<PvDbAnnotScaleObjectContextData>(&data);
    double factor = 0.0;
    if (!annotated || annotated->getScale(factor) != PvResult::Ok)
        return std::nullopt;
    return factor;
}

} // namespace

PvDbAnnotationScalePtr pvDbAnnotationScaleForDraw(const PvGiCommonDraw* draw, PvDbDatabase& database)
{
    return pvDbAnnotationScaleOfViewport(draw ? viewportDrawnBy(*draw) : PvDbObjectId(), database);
}

PvDbAnnotationScalePtr pvDbAnnotationScaleOfViewport(PvDbObjectId viewport, PvDbDatabase& database)
{
    // A paper-space viewport records the scale it shows; model space has the drawing's current one.
    if (viewport && !database.header().getTILEMODE()) {
        if (const auto record = viewport.openObject<PvDbObject>())
            return pvDbAnnotationScaleFromXrecord(*record, kViewportAnnotationScaleKey);
    }
    return pvCast<PvDbAnnotationScale>(pvDbAnnotationScales(database).currentContext(nullptr));
}

double pvDbContextScaleRatio(const PvDbEntity& entity, const PvDbObjectContextData& data)
{
    const std::optional<double> own = scaleOf(data);
    if (!own || std::abs(*own) <= kScaleTolerance)
        return 1.0;
    const PvDbContextDataSubManager* scales =
        entity.contextDataManager() ? entity.contextDataManager()->getSubManager(kAnnotationScalesCollection) : nullptr;
    const PvDbObjectContextDataPtr standard = scales ? scales->getDefaultContextData() : nullptr;
    const std::optional<double> reference = standard ? scaleOf(*standard) : std::nullopt;
    return reference.value_or(1.0) / *own;
}

std::optional<PvDbDrawnContextData> pvDbContextDataForDraw(const PvGiCommonDraw& draw, const PvDbEntity& entity,
                                                           bool keepDefault)
{
    PvDbDatabase* database = entity.database();
    const PvDbContextDataSubManager* scales =
        entity.contextDataManager() ? entity.contextDataManager()->getSubManager(kAnnotationScalesCollection) : nullptr;
    if (!database || !scales)
        return PvDbDrawnContextData{};
    const PvDbAnnotationScalePtr scale = pvDbAnnotationScaleForDraw(&draw, *database);
    PvDbObjectContextDataPtr data = scale ? scales->getContextData(*scale) : nullptr;
    if (!data) {
        if (!drawsWithoutDataOfItsScale(draw, entity, *database))
            return std::nullopt;
        data = scales->getDefaultContextData();
    }
    if (!data || data->isDefaultContextData()) {
        const double ratio = data && keepDefault ? pvDbContextScaleRatio(entity, *data) : 1.0;
        return PvDbDrawnContextData{.scaleRatio = ratio};
    }
    const double ratio = pvDbContextScaleRatio(entity, *data);
    return PvDbDrawnContextData{.data = std::move(data), .scaleRatio = ratio};
}

bool pvDbHasAnnoPaperOrientation(const PvDbObject& object)
{
    constexpr PvStringView kPaperOrientation = u"AcadAnnoPO";
    constexpr int kXDataInteger16 = 1070;
    const PvResBufPtr data = object.xData(kPaperOrientation);
    const PvResBuf* flag = data ? data->next().get() : nullptr;
    return flag && flag->restype() == kXDataInteger16 && flag->getInt16() == 1;
}

const PvGiViewport* pvDbPaperOrientedViewport(const PvGiCommonDraw& draw, const PvDbEntity& entity)
{
    const auto* viewportDraw = dynamic_cast<const PvGiViewportDraw*>(&draw);
    if (!viewportDraw || draw.regenType() >= PvGiRegenType::Explode || !entity.isAnnotative() ||
        !pvDbHasAnnoPaperOrientation(entity))
        return nullptr;
    return &viewportDraw->viewport();
}
