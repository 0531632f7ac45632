#include "kernel/db/entities/dimrecompute/PvRadialDimRecomputor.h"

#include "kernel/db/annotation/PvDbDimensionObjectContextData.h"
#include "kernel/db/entities/curves/PvDbArc.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/dimensions/PvDbDimRoundTrip.h"
#include "kernel/db/entities/dimensions/PvDbDimension.h"
#include "kernel/db/entities/dimrecompute/PvDimPlaneMath.h"
#include "kernel/db/entities/dimrecompute/PvRadialRecomputorEngine.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTableRecord.h"

namespace {

enum TextMovement : std::int16_t { MoveDimLine = 0, AddLeader = 1, MoveTextAlone = 2 };

/// The diameter's sign and the radius's letter.
constexpr PvStringView kDiameterPrefix = u"%%c";
constexpr PvStringView kRadiusPrefix = u"R";

} // namespace

// Reading and writing the dimension

void PvRadialDimRecomputor::getDimParams(const PvDbDimension& dimension, const PvDbDimensionObjectContextData* data)
{
    PvDimRecomputor::getDimParams(dimension, data);
    const PvDbRadialDimension& radial = ofKind(const_cast<PvDbDimension&>(dimension));
    chordPoint = data ? data->defPoint() : radial.chordPoint();
    leaderLength = radial.leaderLength();
    dimLinePoint = radial.definitionPoint();
    extArcOn = pvGetDimRadialExtArcOn(dimension);
    extArcStartAngle = pvGetDimRadialExtArcStartAngle(dimension);
    extArcEndAngle = pvGetDimRadialExtArcEndAngle(dimension);
}

void PvRadialDimRecomputor::mapLengths(const LengthMap& map)
{
    PvDimRecomputor::mapLengths(map);
    chordPoint = map.world(chordPoint);
    leaderLength = map.length(leaderLength);
}

void PvRadialDimRecomputor::setDimParams(PvDbDimension& dimension, PvDbDimensionObjectContextData* data)
{
    PvDimRecomputor::setDimParams(dimension, data);
    PvDbRadialDimension& radial = ofKind(dimension);
    if (!textPlacedByBuild)
        return;
    radial.markTextUserPositioned();
    radial.setLeaderLength(leaderLength);
}

PvDbRadialDimension& PvRadialDimRecomputor::ofKind(PvDbDimension& dimension) const
{
    return *pvStrictCast<PvDbRadialDimension>(&dimension);
}

void PvDiametricDimRecomputor::getDimParams(const PvDbDimension& dimension, const PvDbDimensionObjectContextData* data)
{
    PvRadialDimRecomputor::getDimParams(dimension, data);
    const auto& diametric = *pvStrictCast<PvDbDiametricDimension>(&dimension);
    dimLinePoint = data ? data->defPoint2() : diametric.farChordPoint();
}

PvDbRadialDimension& PvDiametricDimRecomputor::ofKind(PvDbDimension& dimension) const
{
    return *pvStrictCast<PvDbDiametricDimension>(&dimension);
}

void PvRadialDimRecomputor::calcMeasurement(const PvDbDimStyleTableRecord&)
{
    pvDimRequireFinite({dimLinePoint, chordPoint, textPosition});
    measurement = dimLinePoint.distanceTo(chordPoint) * dimlfac;
}

PvString PvRadialDimRecomputor::formatTolerance(double value, const ToleranceFormat& format) const
{
    PvString out = PvDimRecomputor::formatTolerance(value, format);
    if (format.pattern.contains(u"<>") || format.pattern.contains(u"[]"))
        return out;
    return PvString(isDiametric() ? kDiameterPrefix : kRadiusPrefix) + out;
}

// The block

void PvRadialDimRecomputor::appendTick(const PvGePoint3d& tip, const PvGeVector3d& direction, double halfLength,
                                       const PvDbDimStyleTableRecord& style, PvDbEntityPtrArray& entities) const
{
    const PvGeVector3d across = pvDimTurned(direction, kPvPi / 4);
    entities.push_back(makeDimLine(tip + halfLength * across, tip - halfLength * across, style));
}

void PvRadialDimRecomputor::appendCenterMark(const PvRadialRecomputorEngine& engine, const PvGeVector3d& xAxis,
                                             const PvGeVector3d& yAxis, const PvDbDimStyleTableRecord& style,
                                             PvDbEntityPtrArray& entities) const
{
    const double mark = scaled(style, style.dimcen());
    if (pvDimIsZero(mark))
        return;
    const PvGePoint3d& c = engine.circleCenter;
    const auto append = [&](const PvGePoint3d& from, const PvGePoint3d& to) {
        auto line = pvCreate<PvDbLine>(from, to);
        line->setColor(style.dimclre());
        line->setLineWeight(lineWeight);
        line->setLinetype(dimLinetypeId);
        line->setLinetypeScale(linetypeScale);
        line->setTransparency(transparency);
        entities.push_back(line);
    };
    const double half = std::abs(mark);
    append(c - half * xAxis, c + half * xAxis);
    append(c - half * yAxis, c + half * yAxis);
    if (mark > 0)
        return;
    // A negative DIMCEN adds centre lines out to just beyond the circle.
    const double reach = engine.radius + half;
    append(c - 2 * half * xAxis, c - reach * xAxis);
    append(c + 2 * half * xAxis, c + reach * xAxis);
    append(c - 2 * half * yAxis, c - reach * yAxis);
    append(c + 2 * half * yAxis, c + reach * yAxis);
}

void PvRadialDimRecomputor::appendExtensionArc(PvRadialRecomputorEngine& engine, const PvDbDimStyleTableRecord& style,
                                               PvDbEntityPtrArray& entities) const
{
    if (!engine.computeExtensionArc(extArcStartAngle, extArcEndAngle, scaled(style, style.dimexe()),
                                    scaled(style, style.dimexo())))
        return;
    auto arc = pvCreate<PvDbArc>();
    arc->setCenter(engine.circleCenter);
    arc->setRadius(engine.radius);
    arc->setAngles(pvDimArcAngle(engine.extArcStart), pvDimArcAngle(engine.extArcEnd));
    arc->setColor(style.dimclre());
    arc->setLineWeight(style.dimlwd());
    arc->setLinetype(dimLinetypeId);
    arc->setLinetypeScale(linetypeScale);
    arc->setTransparency(transparency);
    entities.push_back(arc);
}

void PvRadialDimRecomputor::buildDimBlock(PvDbEntityPtrArray& entities, const PvDbDimStyleTableRecord& style)
{
    PvRadialRecomputorEngine engine;
    engine.dimLineStart = dimLinePoint;
    engine.dimLineEnd = chordPoint;
    engine.requestedTextPosition = pvDimFlat(textPosition);
    engine.leaderLength = leaderLength;
    engine.transformPoints(PvGeMatrix3d::worldToPlane(normal));
    PvGeVector3d xAxis, yAxis;
    horizontalDirections(xAxis, yAxis);
    engine.textXAxis = xAxis;
    engine.textYAxis = yAxis;

    const PvSmartPtr<PvDbMText> text = makeMeasurementText(style);
    engine.setTextParams(style.dimjust(), style.dimtad(), scaled(style, style.dimgap()));
    PvSmartPtr<PvDbMText> label, rate;
    if (isInspection) {
        engine.setInspectionParams(inspectionFlags & kShowLabel, inspectionFlags & kShowRate,
                                   inspectionFlags & (kFrameRound | kFrameAngular));
        makeInspectionTexts(label, rate, style);
    }
    engine.isRadial = !isDiametric();

    // Ticks take no room on the line; twice their size is what the fit tests need.
    const PvDbObjectId block1 = style.arrowBlockId(0), block2 = style.arrowBlockId(1);
    const double arrowSize = scaled(style, style.dimasz());
    const double tickSize = scaled(style, style.dimtsz());
    const bool ticks = !pvDimIsZero(tickSize);
    const auto roomOf = [&](PvDbObjectId block) {
        return (!block && ticks) || arrowTakesNoSpace(block) ? 0.0 : arrowSize;
    };
    const double fitSize = ticks && (!block1 || !block2) ? 2 * tickSize : arrowSize;
    const double tickHalfLength = tickSize / std::cos(kPvPi / 4);
    // The engine's first flip is the chord point's.
    engine.setArrowParams(roomOf(block1), roomOf(block2), fitSize, flipArrow2, flipArrow1);
    engine.dimtih = style.dimtih();
    engine.dimtoh = style.dimtoh();
    engine.dimtvp = style.dimtvp();

    engine.radialDir = engine.dimLineStart.isEqualTo(engine.dimLineEnd)
                           ? engine.textXAxis
                           : pvDimUnit(engine.dimLineEnd - engine.dimLineStart);
    engine.dimatfit = style.dimatfit();
    engine.hasTextRotation = !pvDimIsZero(textRotation);
    if (engine.hasTextRotation) {
        engine.textDirection = pvDimTurned(engine.textXAxis, textRotation);
        engine.textAngle = textRotation;
        if (text)
            text->setDirection(engine.textDirection);
    }
    if (text) {
        engine.calcTextExtents(text.get(), false);
        if (isInspection)
            engine.calcInspectionExtents(label.get(), rate.get(), true);
    }
    engine.computeCircle();
    engine.radius = engine.circleCenter.distanceTo(engine.dimLineEnd);
    engine.dimtmove = style.dimtmove();
    engine.dimtix = style.dimtix();

    const auto keepRequestedPosition = [&] {
        textPosition = {engine.requestedTextPosition.x, engine.requestedTextPosition.y, textPosition.z};
    };
    if (!pvDimIsZero(leaderLength) && !userTextPosition) {
        engine.placeTextFromLeaderLength();
        keepRequestedPosition();
        leaderLength = 0;
        textPlacedByBuild = userTextPosition = true;
    }
    if (!userTextPosition) {
        engine.fitDefault(style.dimtmove(), style.dimatfit(), style.dimtix(), style.dimtofl());
        engine.placeTextDefault();
        engine.buildDefaultDimLine(style.dimtofl());
        keepRequestedPosition();
    } else {
        engine.userPositioned = true;
        engine.placeUserText(style.dimtmove());
        if (style.dimtmove() != MoveTextAlone) {
            engine.applyTextMovement(style.dimtmove(), fitSize, scaled(style, style.dimexe()));
            engine.settleCenterArrow(style.dimtofl());
            keepRequestedPosition();
            textPlacedByBuild = true;
        }
    }
    engine.finishArrows();

    const bool linesSuppressed = (!isDiametric() && style.dimsd2()) || (style.dimsd1() && style.dimsd2());
    if (!linesSuppressed) {
        const auto appendLine = [&](bool has, const PvGePoint3d& from, const PvGePoint3d& to) {
            if (has)
                entities.push_back(makeDimLine(from, to, style));
        };
        appendLine(engine.hasLanding, engine.landingEnd, engine.landingStart);
        appendLine(engine.hasOuterLine, engine.outerLineStart, engine.outerLineEnd);
        appendLine(engine.hasFarOuterLine, engine.farOuterLineStart, engine.farOuterLineEnd);
        appendLine(engine.hasFlipLine, engine.flipLineStart, engine.flipLineEnd);
        appendLine(engine.splitCount >= 1, engine.splitPoint1, engine.dimLineStart);
        appendLine(engine.splitCount == 2, engine.splitPoint2, engine.dimLineEnd);
    }

    if (isInspection) {
        const PvGePoint3d drawnAt = engine.textPosition;
        appendInspectionTexts(style, engine, engine.textDirection, text, label, rate, entities);
        engine.textPosition = drawnAt;
    } else if (text) {
        text->setDirection(pvDimIsZero(textRotation) ? engine.textDirection
                                                     : pvDimTurned(engine.textXAxis, textRotation));
        text->setLocation(engine.textPosition);
        entities.push_back(text);
        makeTextBox(style, *text, entities);
    }

    const bool forcedInnerLine = style.dimtofl() && !engine.textInside &&
                                 ((!engine.textNearCenter && !style.dimsd1() && !engine.textFootInside) ||
                                  (isDiametric() && !linesSuppressed && engine.splitCount == 0));
    if (forcedInnerLine)
        entities.push_back(makeDimLine(engine.arrowTip2, engine.arrowTip1, style));

    if (engine.farArrowShown) {
        if (!block1 && ticks)
            appendTick(engine.arrowTip2, engine.arrowDir2, tickHalfLength, style, entities);
        else if (!(style.dimsd1() && style.dimsd2()))
            makeArrowhead(engine.arrowTip2, engine.arrowDir2, entities, style, block1);
    }
    if (!block2 && ticks)
        appendTick(engine.arrowTip1, engine.arrowDir1, tickHalfLength, style, entities);
    else if (!(isDiametric() ? style.dimsd1() && style.dimsd2() : style.dimsd2()))
        makeArrowhead(engine.arrowTip1, engine.arrowDir1, entities, style, block2);

    if (!engine.dimLineInside && !style.dimtofl())
        appendCenterMark(engine, xAxis, yAxis, style, entities);
    if (extArcOn)
        appendExtensionArc(engine, style, entities);
    if (text)
        text->setAttachmentKeepingPlace(static_cast<PvDbMText::Attachment>(textAttachment));
    makeDefinitionPoint(engine.arrowTip1, entities);
    makeDefinitionPoint(engine.arrowTip2, entities);
}
