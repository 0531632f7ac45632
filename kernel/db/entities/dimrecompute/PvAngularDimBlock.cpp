// The block of a dimension drawn as an arc about a vertex: leaders of moved text, extension lines, the short outer
// arcs, the dimension arc in one or two pieces, the arrowheads, the text and the definition points.
#include "kernel/db/entities/curves/PvDbArc.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/dimrecompute/PvAngularDimRecomputor.h"
#include "kernel/db/entities/dimrecompute/PvAngularRecomputorEngine.h"
#include "kernel/db/entities/dimrecompute/PvArcLenRecomputorEngine.h"
#include "kernel/db/entities/dimrecompute/PvDimPlaneMath.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTableRecord.h"

namespace {

enum TextMovement : std::int16_t { MoveDimLine = 0, AddLeader = 1, MoveTextAlone = 2 };

/// Where a two-line dimension's extension line starts: an end of its line when the arc's end lies on the line, which
/// then needs no extension line, else the nearest of the two ends and the vertex.
struct LegOrigin {
    PvGePoint3d point;
    bool needsExtensionLine = true;
};

LegOrigin legOrigin(const PvGePoint3d& arcEnd, const PvGePoint3d& preferred, const PvGePoint3d& other,
                    const PvGePoint3d& vertex)
{
    constexpr double kOnSegment = 1e-6;
    const double along = arcEnd.distanceTo(preferred) + arcEnd.distanceTo(other) - preferred.distanceTo(other);
    if (std::abs(along) <= kOnSegment)
        return {(preferred - vertex).isCodirectionalTo(arcEnd - vertex) ? preferred : other, false};
    // On a tie the later of the three.
    LegOrigin nearest{preferred, true};
    for (const PvGePoint3d* candidate : {&other, &vertex}) {
        if (arcEnd.distanceTo(*candidate) <= arcEnd.distanceTo(nearest.point))
            nearest.point = *candidate;
    }
    return nearest;
}

} // namespace

PvAngularBlockRecomputor::Build::Build(PvAngularRecomputorEngine& e, const PvGeVector3d& normal)
    : engine(e), toPlane(PvGeMatrix3d::worldToPlane(normal)), toWorld(PvGeMatrix3d::planeToWorld(normal))
{}

void PvAngularBlockRecomputor::startBuild(Build& build, const PvDbDimStyleTableRecord& style)
{
    PvAngularRecomputorEngine& engine = build.engine;
    horizontalDirections(engine.textXAxis, engine.textYAxis);
    engine.setTextParams(style.dimjust(), style.dimtad(), scaled(style, style.dimgap()));
    build.text = makeMeasurementText(style);
    if (isInspection) {
        engine.setInspectionParams(inspectionFlags & kShowLabel, inspectionFlags & kShowRate,
                                   inspectionFlags & (kFrameRound | kFrameAngular));
        makeInspectionTexts(build.label, build.rate, style);
    }
}

void PvAngularBlockRecomputor::moveArcThroughText(Build& build, const PvDbDimStyleTableRecord& style,
                                                  PvGePoint3d& arcPointOut) const
{
    if (!userTextPosition || style.dimtmove() != MoveDimLine)
        return;
    PvAngularRecomputorEngine& engine = build.engine;
    engine.textPosition = pvDimFlat(textPosition);
    engine.arcPointFromText();
    arcPointOut = build.toWorld * PvGePoint3d(engine.arcPoint.x, engine.arcPoint.y, textPosition.z);
}

void PvAngularBlockRecomputor::setUpArrows(PvAngularRecomputorEngine& engine,
                                           const PvDbDimStyleTableRecord& style) const
{
    const double size = scaled(style, style.dimasz());
    const double size1 = arrowTakesNoSpace(style.arrowBlockId(0)) ? 0 : size;
    const double size2 = arrowTakesNoSpace(style.arrowBlockId(1)) ? 0 : size;
    engine.setArrowParams(size1, size2, size, flipArrow1, flipArrow2);
}

void PvAngularBlockRecomputor::orientText(Build& build) const
{
    const PvAngularRecomputorEngine& engine = build.engine;
    build.text->setDirection(pvDimIsZero(textRotation) ? engine.textDirection
                                                       : pvDimTurned(engine.textXAxis, textRotation));
    build.text->setLocation(engine.textPosition);
}

void PvAngularBlockRecomputor::placeDefaultText(Build& build, const PvDbDimStyleTableRecord& style)
{
    PvAngularRecomputorEngine& engine = build.engine;
    if (!build.text) {
        engine.checkFit(false, true, false);
        engine.dimLineInside = engine.arrowsFit;
        engine.textInside = true;
        engine.clipAtText = false;
        return;
    }
    PvDbMText& text = *build.text;
    engine.textPosition = engine.arcMidPoint;
    text.setDirection(pvDimUnit(pvDimLeftNormal(engine.bisector)));
    text.setLocation(engine.arcMidPoint);
    engine.textAngle = text.rotation();
    engine.calcTextExtents(build.text.get(), false);
    if (isInspection)
        engine.calcInspectionExtents(build.label.get(), build.rate.get(), true);
    if (!pvDimIsZero(textRotation)) {
        text.setDirection(pvDimTurned(engine.textXAxis, textRotation));
        engine.textAngle = text.rotation();
        engine.hasTextRotation = true;
    }
    engine.applyAtFit(style.dimatfit(), style.dimtix());
    engine.placeTextInDefaultPosition(style.dimtmove(), scaled(style, style.dimexe()));
    orientText(build);
    textPosition = {engine.textPosition.x, engine.textPosition.y, textPosition.z};
}

void PvAngularBlockRecomputor::placeUserText(Build& build, const PvDbDimStyleTableRecord& style)
{
    PvAngularRecomputorEngine& engine = build.engine;
    engine.textPosition = pvDimFlat(textPosition);
    engine.userPositioned = true;
    if (!build.arcLength)
        engine.textInside = false;
    engine.hasTextRotation = !pvDimIsZero(textRotation);
    if (engine.hasTextRotation && build.text) {
        build.text->setDirection(pvDimTurned(engine.textXAxis, textRotation));
        engine.textAngle = build.text->rotation();
    }
    if (build.text) {
        engine.calcTextExtents(build.text.get(), false);
        if (isInspection)
            engine.calcInspectionExtents(build.label.get(), build.rate.get(), true);
    }
    engine.applyTextMovement(style.dimtmove(), scaled(style, style.dimasz()), scaled(style, style.dimexe()));
    if (build.arcLength) {
        if (build.text) {
            if (!pvDimIsZero(textRotation))
                engine.textDirection = pvDimTurned(engine.textXAxis, textRotation);
            build.text->setDirection(engine.textDirection);
            build.text->setLocation(engine.textPosition);
        }
        build.arcLength->checkTextAgainstArrows();
        return;
    }
    // Whether the arrowheads fit decides where they go: a fit test of nothing would find that they never do, and
    // the arc would vanish under every text that the user placed.
    engine.checkFit(false, true, true);
    if (!engine.arrowsFit)
        engine.clipAtText = false;
    engine.dimLineInside = engine.arrowsFit;
    if (build.text)
        orientText(build);
}

void PvAngularBlockRecomputor::placeText(Build& build, const PvDbDimStyleTableRecord& style,
                                         PvDbEntityPtrArray& entities)
{
    PvAngularRecomputorEngine& engine = build.engine;
    setUpArrows(engine, style);
    engine.dimtih = style.dimtih();
    engine.dimtoh = style.dimtoh();
    engine.dimtvp = style.dimtvp();
    if (userTextPosition)
        placeUserText(build, style);
    else
        placeDefaultText(build, style);
    if (engine.hasLeader) {
        entities.push_back(makeDimLine(engine.leaderStart, engine.leaderBend, style));
        entities.push_back(makeDimLine(engine.leaderBend, engine.arcMidPoint, style));
    }
    if (engine.hasLanding)
        entities.push_back(makeDimLine(engine.landingStart, engine.landingEnd, style));
    if (build.text) {
        engine.calcTextExtents(build.text.get(), true);
        engine.textAngle = build.text->rotation();
    } else {
        engine.clipAtText = false;
    }
    engine.splitArcAroundText();
}

void PvAngularBlockRecomputor::appendDimArc(const PvAngularRecomputorEngine& engine, double startAngle, double endAngle,
                                            const PvDbDimStyleTableRecord& style, PvDbEntityPtrArray& entities) const
{
    auto arc = pvCreate<PvDbArc>();
    arc->setCenter(pvDimFlat(engine.arcCenter));
    arc->setRadius(engine.radius);
    arc->setAngles(pvDimArcAngle(startAngle), pvDimArcAngle(endAngle));
    arc->setColor(style.dimclrd());
    arc->setLineWeight(style.dimlwd());
    arc->setLinetype(dimLinetypeId);
    arc->setLinetypeScale(linetypeScale);
    arc->setTransparency(transparency);
    entities.push_back(arc);
}

void PvAngularBlockRecomputor::appendDimArc(const PvAngularRecomputorEngine& engine, const PvGeCircArc2d& arc,
                                            const PvDbDimStyleTableRecord& style, PvDbEntityPtrArray& entities) const
{
    appendDimArc(engine, arc.xAxisStartAng(), arc.xAxisStartAng() + std::abs(arc.sweep()), style, entities);
}

void PvAngularBlockRecomputor::appendArrowhead(const Build& build, int which, const PvDbDimStyleTableRecord& style,
                                               PvDbEntityPtrArray& entities) const
{
    const PvAngularRecomputorEngine& engine = build.engine;
    if (which == 0 && !build.suppressArrow1)
        makeArrowhead(engine.arrowTip1, engine.arrowDir1, entities, style, style.arrowBlockId(0));
    else if (which == 1 && !build.suppressArrow2)
        makeArrowhead(engine.arrowTip2, engine.arrowDir2, entities, style, style.arrowBlockId(1));
}

void PvAngularBlockRecomputor::appendArcsAndArrows(Build& build, const PvDbDimStyleTableRecord& style,
                                                   PvDbEntityPtrArray& entities) const
{
    PvAngularRecomputorEngine& engine = build.engine;
    build.suppressArrow1 = style.dimsd1();
    build.suppressArrow2 = style.dimsd2();
    const bool bothSuppressed = build.suppressArrow1 && build.suppressArrow2;
    build.arcSuppressed = bothSuppressed && !engine.textInside;
    engine.setArrowSides();
    engine.computeArrowDirections();
    engine.computeOuterArcs(scaled(style, style.dimasz()), style.dimsoxd());
    if (build.arcLength) {
        if (engine.hasOuterArc1)
            appendDimArc(engine, engine.outerArc1, style, entities);
        if (engine.hasOuterArc2)
            appendDimArc(engine, engine.outerArc2, style, entities);
    }
    const bool textMovedAlone = userTextPosition && style.dimtmove() == MoveTextAlone && !build.arcLength;
    if (!engine.dimLineInside && !textMovedAlone) {
        if (style.dimtofl())
            engine.splitCount = 1;
        else
            build.arcSuppressed = true;
    }
    if (style.dimtmove() == AddLeader && (engine.hasLanding || engine.hasLeader)) {
        build.arcSuppressed = false;
        engine.splitCount = 1;
    }
    engine.trimArcForArrows();
    if (!build.arcLength) {
        if (engine.hasOuterArc1 && !build.suppressArrow1)
            appendDimArc(engine, engine.outerArc1, style, entities);
        if (engine.hasOuterArc2 && !build.suppressArrow2)
            appendDimArc(engine, engine.outerArc2, style, entities);
    }
    if (!build.arcSuppressed) {
        if ((!build.suppressArrow1 && !build.suppressArrow2) || !engine.textInside) {
            if (engine.splitCount == 1) {
                if (engine.dimLineInside)
                    appendDimArc(engine, engine.arcStartAngle, engine.arcEndAngle, style, entities);
                else
                    appendDimArc(engine, engine.startAngle, engine.endAngle, style, entities);
            } else if (engine.splitCount == 2) {
                appendDimArc(engine, engine.arcStartAngle, engine.gapStartAngle, style, entities);
                appendDimArc(engine, engine.gapEndAngle, engine.arcEndAngle, style, entities);
            }
        } else {
            // One arrowhead is suppressed and the text stands on the arc: only the part at the other one is drawn.
            engine.computeTextAngles();
            const bool split = engine.splitCount == 2;
            if (!build.suppressArrow1)
                appendDimArc(engine, engine.arcStartAngle, split ? engine.textStartAngle : engine.textEndAngle, style,
                             entities);
            else if (!build.suppressArrow2)
                appendDimArc(engine, split ? engine.textEndAngle : engine.textStartAngle, engine.arcEndAngle, style,
                             entities);
        }
        if (!engine.textInside && engine.splitCount == 1 && !userTextPosition)
            build.suppressArrow1 = build.suppressArrow2 = false;
    }
    if (engine.dimLineInside || !style.dimsoxd()) {
        appendArrowhead(build, 0, style, entities);
        appendArrowhead(build, 1, style, entities);
    }
}

void PvAngularBlockRecomputor::appendText(Build& build, const PvDbDimStyleTableRecord& style,
                                          PvDbEntityPtrArray& entities) const
{
    const PvAngularRecomputorEngine& engine = build.engine;
    if (isInspection) {
        makeInspectionFrame(style, build.engine, entities);
        if (build.text) {
            build.text->setLocation(engine.textPosition);
            entities.push_back(build.text);
        }
        if (build.label) {
            build.label->setLocation(engine.labelPosition);
            build.label->setDirection(engine.textDirection);
            entities.push_back(build.label);
        }
        if (build.rate) {
            build.rate->setLocation(engine.ratePosition);
            build.rate->setDirection(engine.textDirection);
            entities.push_back(build.rate);
        }
    } else if (build.text) {
        entities.push_back(build.text);
        makeTextBox(style, *build.text, entities);
    }
}

void PvAngularBlockRecomputor::finishBuild(Build& build, bool extArcOn, PvGePoint3d& arcPointOut,
                                           const PvDbDimStyleTableRecord& style, PvDbEntityPtrArray& entities) const
{
    PvAngularRecomputorEngine& engine = build.engine;
    if (userTextPosition && extArcOn && engine.computeExtensionArc(style.dimtmove()))
        appendDimArc(engine, engine.extArcStartAngle, engine.extArcEndAngle, style, entities);
    engine.finalArcPoint();
    arcPointOut = build.toWorld * PvGePoint3d(engine.arcPoint.x, engine.arcPoint.y, textPosition.z);
    if (build.text)
        build.text->setAttachmentKeepingPlace(static_cast<PvDbMText::Attachment>(textAttachment));
}

// The angular kinds

void Pv3PointAngularDimRecomputor::buildDimBlock(PvDbEntityPtrArray& entities, const PvDbDimStyleTableRecord& style)
{
    Pv3PointAngularRecomputorEngine engine;
    engine.vertex = angleVertex;
    engine.arcPoint = dimLinePoint;
    engine.dimLineStart = extLine1Point;
    engine.dimLineEnd = extLine2Point;
    Build build(engine, normal);
    engine.transformPoints(build.toPlane);
    startBuild(build, style);
    moveArcThroughText(build, style, dimLinePoint);
    engine.computeArcGeometry();
    engine.computeArcAngles();
    placeText(build, style, entities);
    makeExtensionLine1(engine.dimLineStart, engine.splitPoint1, entities, style, 0, PvGeVector3d::kYAxis);
    makeExtensionLine2(engine.dimLineEnd, engine.splitPoint2, entities, style, 0, PvGeVector3d::kYAxis);
    appendArcsAndArrows(build, style, entities);
    appendText(build, style, entities);
    finishBuild(build, extArcOn, dimLinePoint, style, entities);
    for (const PvGePoint3d& point : {engine.vertex, engine.dimLineStart, engine.dimLineEnd, engine.arcPoint})
        makeDefinitionPoint(point, entities);
}

void Pv2LineAngularDimRecomputor::appendDefinitionPoints(const std::array<PvGePoint3d, 5>& points,
                                                         PvDbEntityPtrArray& entities) const
{
    for (const PvGePoint3d& point : points)
        makeDefinitionPoint(point, entities);
}

void Pv2LineAngularDimRecomputor::buildDimBlock(PvDbEntityPtrArray& entities, const PvDbDimStyleTableRecord& style)
{
    Pv2LineAngularRecomputorEngine engine;
    Build build(engine, normal);
    const PvGePoint3d line2End = pvDimFlat(build.toPlane * dimLinePoint);
    const PvGePoint3d line2Start = pvDimFlat(build.toPlane * angleVertex);
    const PvGePoint3d line1Start = pvDimFlat(build.toPlane * extLine1Point);
    const PvGePoint3d line1End = pvDimFlat(build.toPlane * extLine2Point);
    const PvGePoint3d planeArcPoint = pvDimFlat(build.toPlane * arcPoint);

    Quadrant quadrant = calcAngleQuadrant();
    // Lines that do not meet have no angle to draw.
    if (quadrant.dir1.isZeroLength() || quadrant.dir2.isZeroLength() || !quadrant.linesMeet)
        return appendDefinitionPoints({planeArcPoint, line2Start, line1Start, line1End, line2End}, entities);
    double radius = quadrant.radius;
    if (userTextPosition && style.dimtmove() == 0)
        radius = quadrant.vertex.distanceTo(pvDimFlat(textPosition));
    if (quadrant.turns % 2 != 0)
        std::swap(quadrant.dir1, quadrant.dir2);
    // Now dir1 runs along the second line and dir2 along the first.
    const PvGePoint3d& vertex = quadrant.vertex;
    engine.startAngle = pvDimAngleOf(quadrant.dir1);
    engine.endAngle = pvDimAngleOf(quadrant.dir2);
    engine.splitPoint1 = vertex + radius * pvDimUnit(quadrant.dir1);
    engine.splitPoint2 = vertex + radius * pvDimUnit(quadrant.dir2);
    engine.radius = engine.extLine1Distance = radius;

    const LegOrigin origin1 = legOrigin(engine.splitPoint1, line2Start, line2End, vertex);
    const LegOrigin origin2 = legOrigin(engine.splitPoint2, line1End, line1Start, vertex);
    engine.dimLineStart = origin1.point;
    engine.extLine1Needed = origin1.needsExtensionLine;
    engine.dimLineEnd = origin2.point;
    engine.extLine2Needed = origin2.needsExtensionLine;

    startBuild(build, style);
    engine.arcPoint = planeArcPoint;
    engine.vertex = vertex;
    moveArcThroughText(build, style, arcPoint);
    engine.computeLegsFromLines();
    placeText(build, style, entities);
    // Swapped legs keep the style of the line that each extension line was found for.
    if (engine.extLine1Needed) {
        if (engine.legsSwapped)
            makeExtensionLine2(engine.dimLineStart, engine.splitPoint1, entities, style, 0, PvGeVector3d::kYAxis);
        else
            makeExtensionLine1(engine.dimLineStart, engine.splitPoint1, entities, style, 0, PvGeVector3d::kYAxis);
    }
    if (engine.extLine2Needed) {
        if (engine.legsSwapped)
            makeExtensionLine1(engine.dimLineEnd, engine.splitPoint2, entities, style, 0, PvGeVector3d::kYAxis);
        else
            makeExtensionLine2(engine.dimLineEnd, engine.splitPoint2, entities, style, 0, PvGeVector3d::kYAxis);
    }
    appendArcsAndArrows(build, style, entities);
    appendText(build, style, entities);
    finishBuild(build, lineExtArcOn, arcPoint, style, entities);
    appendDefinitionPoints({engine.arcPoint, line2Start, line1Start, line1End, line2End}, entities);
}
