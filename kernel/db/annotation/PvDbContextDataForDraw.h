/// Which representation of an annotative entity a draw shows: that of the annotation scale of the viewport being
/// drawn, or of the drawing's current scale.
#pragma once

#include "kernel/db/annotation/PvDbAnnotationScale.h"
#include "kernel/db/annotation/PvDbObjectContextData.h"

#include <optional>

class PvDbEntity;
class PvDbObject;
class PvGiCommonDraw;
class PvGiViewport;

/// What an annotative entity draws with.
struct PvDbDrawnContextData {
    /// Null when the entity's own values apply: its default data, or no data at all.
    PvDbObjectContextDataPtr data;
    /// The default data's scale over that of `data`: how much larger than its own the entity's sizes draw.
    double scaleRatio = 1.0;
};

/// The annotation scale that a draw shows: for a draw of a paper-space viewport, the scale that the viewport
/// records; else the current one of the drawing. Null without either. Without a draw, the current one.
PvDbAnnotationScalePtr pvDbAnnotationScaleForDraw(const PvGiCommonDraw* draw, PvDbDatabase& database);

/// The annotation scale that a draw of the viewport shows, as above: a null viewport for a draw of none.
PvDbAnnotationScalePtr pvDbAnnotationScaleOfViewport(PvDbObjectId viewport, PvDbDatabase& database);

/// The entity's data for the scale that the draw shows. Without data for that scale it draws its own values when
/// the pass is not for display, when the layout (or model space) shows every annotative object, or when the entity
/// asks to be shown at every scale; otherwise nothing: nullopt. `keepDefault` gives the default data's ratio too.
std::optional<PvDbDrawnContextData> pvDbContextDataForDraw(const PvGiCommonDraw& draw, const PvDbEntity& entity,
                                                           bool keepDefault = false);

/// Whether the object keeps its orientation to the paper: its "AcadAnnoPO" extended data holds 1 right after the
/// application's name.
bool pvDbHasAnnoPaperOrientation(const PvDbObject& object);

/// For a draw of a paper-space viewport, an annotative object that keeps its orientation to the paper lies in the
/// plane of the viewport's screen: the viewport. Null for any other draw or object, and for a pass not for display.
const PvGiViewport* pvDbPaperOrientedViewport(const PvGiCommonDraw& draw, const PvDbEntity& entity);

/// The ratio of the default scale over this data's; 1 where either cannot be had or the data's is about 0.
double pvDbContextScaleRatio(const PvDbEntity& entity, const PvDbObjectContextData& data);
