#include "kernel/db/entities/dimrecompute/PvRadialDimLargeRecomputor.h"

#include "kernel/db/annotation/PvDbDimensionObjectContextData.h"
#include "kernel/db/entities/curves/PvDbArc.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/dimensions/PvDbDimRoundTrip.h"
#include "kernel/db/entities/dimensions/PvDbDimension.h"
#include "kernel/db/entities/dimrecompute/PvDimPlaneMath.h"
#include "kernel/db/entities/dimrecompute/PvRadialLargeRecomputorEngine.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTableRecord.h"
#include "kernel/db/variables/PvDbVarRule.h"

#include <algorithm>

namespace {

/// DIMJOGANG's range: a jog of 0 or π would run along the dimension line and never meet it.
double jogAngleInRange(double angle)
{
    constexpr PvDbVarRule kRange = PvDbVarRule::jogAngle();
    if (!std::isfinite(angle))
        return kPvPi / 4;
    return std::clamp(angle, kRange.lower, kRange.upper);
}

} // namespace

void PvRadialDimLargeRecomputor::getDimParams(const PvDbDimension& dimension,
                                              const PvDbDimensionObjectContextData* data)
{
    PvDimRecomputor::getDimParams(dimension, data);
    const auto& jogged = *pvStrictCast<PvDbRadialDimensionLarge>(&dimension);
    center = jogged.center();
    chordPoint = data ? data->defPoint() : jogged.chordPoint();
    overrideCenter = data ? data->defPoint2() : jogged.overrideCenter();
    jogPoint = data ? data->defPoint3() : jogged.jogPoint();
    jogAngle = jogAngleInRange(jogged.jogAngle());
    extArcOn = pvGetDimRadialExtArcOn(dimension);
    extArcStartAngle = pvGetDimRadialExtArcStartAngle(dimension);
    extArcEndAngle = pvGetDimRadialExtArcEndAngle(dimension);
}

void PvRadialDimLargeRecomputor::mapLengths(const LengthMap& map)
{
    PvDimRecomputor::mapLengths(map);
    center = map.world(center);
    chordPoint = map.world(chordPoint);
    overrideCenter = map.world(overrideCenter);
    jogPoint = map.world(jogPoint);
}

void PvRadialDimLargeRecomputor::calcMeasurement(const PvDbDimStyleTableRecord&)
{
    pvDimRequireFinite({center, chordPoint, overrideCenter, jogPoint, textPosition});
    measurement = center.distanceTo(chordPoint) * dimlfac;
}

PvString PvRadialDimLargeRecomputor::formatTolerance(double value, const ToleranceFormat& format) const
{
    PvString out = PvDimRecomputor::formatTolerance(value, format);
    return format.pattern.contains(u"<>") ? out : PvString(u"R") + out;
}

void PvRadialDimLargeRecomputor::buildDimBlock(PvDbEntityPtrArray& entities, const PvDbDimStyleTableRecord& style)
{
    // These lines take no linetype scale of the dimension's.
    const auto appendLine = [&](const PvGePoint3d& from, const PvGePoint3d& to) {
        auto line = pvCreate<PvDbLine>(from, to);
        line->setColor(style.dimclrd());
        line->setLineWeight(style.dimlwd());
        line->setLinetype(dimLinetypeId);
        line->setTransparency(transparency);
        entities.push_back(line);
    };

    PvRadialLargeRecomputorEngine engine;
    engine.center = center;
    engine.chordPoint = chordPoint;
    engine.overrideCenter = overrideCenter;
    engine.jogPoint = jogPoint;
    engine.transformPoints(PvGeMatrix3d::worldToPlane(normal));
    horizontalDirections(engine.textXAxis, engine.textYAxis);
    engine.jogAngle = jogAngle;
    engine.dimtad = style.dimtad();
    const double gap = scaled(style, style.dimgap());
    engine.textGap = std::abs(gap);
    engine.textFramed = gap < 0;

    const PvSmartPtr<PvDbMText> text = makeMeasurementText(style);
    engine.textPosition = pvDimFlat(textPosition);
    if (text)
        engine.calcTextExtents(text.get(), true);
    PvSmartPtr<PvDbMText> label, rate;
    if (isInspection) {
        engine.setInspectionParams(inspectionFlags & kShowLabel, inspectionFlags & kShowRate,
                                   inspectionFlags & (kFrameRound | kFrameAngular));
        if (text) {
            makeInspectionTexts(label, rate, style);
            engine.calcInspectionExtents(label.get(), rate.get(), true);
        }
    }
    const PvDbObjectId arrowBlock = style.arrowBlockId(0);
    engine.arrowSize1 = arrowTakesNoSpace(arrowBlock) ? 0 : scaled(style, style.dimasz());
    engine.placeJog();

    if (text) {
        const bool turned = !pvDimIsZero(textRotation);
        if (turned || style.dimtih()) {
            engine.textAngle = textRotation;
            engine.horizontalText = style.dimtih();
            engine.hasTextRotation = !style.dimtih();
        }
        engine.computeTextDirectionLarge();
        if (userTextPosition)
            engine.offsetTextLarge(style.dimtmove());
        else
            engine.placeTextDefaultLarge(style.dimtmove());
        text->setLocation(engine.textPosition);
        if (turned)
            text->setRotation(textRotation);
        else if (style.dimtih())
            text->setRotation(0);
        else
            text->setDirection(engine.textDirection);
        engine.textAngle = text->rotation();
    }
    engine.splitAtTextLarge();

    const double arrowSize = scaled(style, style.dimasz());
    if (flipArrow1 && arrowSize > 0) {
        // A flipped arrowhead points in from outside the arc, on a short line of its own.
        engine.lineDir.negate();
        appendLine(engine.chordPoint + arrowSize * engine.lineDir, engine.chordPoint + 2 * arrowSize * engine.lineDir);
        engine.arrowBase = engine.chordPoint;
    }
    appendLine(engine.overrideCenter, engine.overrideJogCorner);
    appendLine(engine.chordJogCorner, engine.overrideJogCorner);
    if (!engine.hasTextGap) {
        appendLine(engine.chordJogCorner, engine.arrowBase);
    } else if (engine.textGapCount == 2) {
        appendLine(engine.chordJogCorner, engine.textGapStart);
        appendLine(engine.textGapEnd, engine.arrowBase);
    } else {
        appendLine(engine.textGapStart, engine.textGapEnd);
    }
    makeArrowhead1(engine.chordPoint, engine.lineDir, entities, style);

    if (isInspection) {
        const PvGePoint3d drawnAt = engine.textPosition;
        appendInspectionTexts(style, engine, engine.textDirection, text, label, rate, entities);
        engine.textPosition = drawnAt;
    } else if (text) {
        entities.push_back(text);
        makeTextBox(style, *text, entities);
    }

    if (extArcOn && engine.computeExtensionArcLarge(extArcStartAngle, extArcEndAngle, scaled(style, style.dimexe()),
                                                    scaled(style, style.dimexo()))) {
        auto arc = pvCreate<PvDbArc>();
        arc->setCenter(engine.center);
        arc->setRadius(engine.center.distanceTo(engine.chordPoint));
        arc->setAngles(pvDimArcAngle(engine.extArcStart), pvDimArcAngle(engine.extArcEnd));
        arc->setColor(style.dimclre());
        arc->setLineWeight(style.dimlwe());
        arc->setLinetype(dimLinetypeId);
        arc->setLinetypeScale(linetypeScale);
        arc->setTransparency(transparency);
        entities.push_back(arc);
    }
    if (text)
        text->setAttachmentKeepingPlace(static_cast<PvDbMText::Attachment>(textAttachment));
    for (const PvGePoint3d& point : {engine.chordPoint, engine.overrideCenter, engine.jogPoint})
        makeDefinitionPoint(point, entities);
}
