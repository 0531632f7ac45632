#include "kernel/db/entities/dimrecompute/PvArcDimRecomputor.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/entities/curves/PvDbArc.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/dimensions/PvDbDimension.h"
#include "kernel/db/entities/dimrecompute/PvArcLenRecomputorEngine.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"

namespace {

/// The background scale codes that tell a text to extend its box over the symbol before it or above it, in metric
/// drawings and in the others.
struct SymbolBackground {
    double metric;
    double imperial;
};
constexpr SymbolBackground kBackgroundBeforeText{-1.1, -1.25};
constexpr SymbolBackground kBackgroundAboveText{-2.2, -2.5};

} // namespace

void PvArcDimRecomputor::getDimParams(const PvDbDimension& dimension, const PvDbDimensionObjectContextData* data)
{
    PvDimRecomputor::getDimParams(dimension, data);
    const auto& arc = *pvStrictCast<PvDbArcDimension>(&dimension);
    arcPoint = data ? data->defPoint() : arc.arcPoint();
    xLine1Point = arc.xLine1Point();
    xLine2Point = arc.xLine2Point();
    centerPoint = arc.centerPoint();
    partialArc = arc.isPartial();
    arcStartParameter = arc.arcStartParam();
    arcEndParameter = arc.arcEndParam();
    withLeader = arc.hasLeader();
    dimarcsym = arc.arcSymbolType();
}

void PvArcDimRecomputor::mapLengths(const LengthMap& map)
{
    PvDimRecomputor::mapLengths(map);
    arcPoint = map.world(arcPoint);
    xLine1Point = map.world(xLine1Point);
    xLine2Point = map.world(xLine2Point);
    centerPoint = map.world(centerPoint);
}

void PvArcDimRecomputor::setDimParams(PvDbDimension& dimension, PvDbDimensionObjectContextData* data)
{
    PvDimRecomputor::setDimParams(dimension, data);
    writeArcPoint(*pvStrictCast<PvDbArcDimension>(&dimension), data, arcPoint);
}

void PvArcDimRecomputor::calcMeasurement(const PvDbDimStyleTableRecord&)
{
    pvDimRequireFinite({xLine1Point, xLine2Point, centerPoint, arcPoint, textPosition});
    PvArcLenRecomputorEngine engine;
    engine.vertex = centerPoint;
    engine.arcPoint = arcPoint;
    engine.dimLineStart = xLine1Point;
    engine.dimLineEnd = xLine2Point;
    engine.transformPoints(PvGeMatrix3d::worldToPlane(normal));
    measurement = engine.measureAngle() * dimlfac;
}

void PvArcDimRecomputor::setSymbolBackground(PvDbMText& text) const
{
    if (dimtfill == 0 || (dimarcsym != PvArcLenRecomputorEngine::SymbolBeforeText &&
                          dimarcsym != PvArcLenRecomputorEngine::SymbolAboveText))
        return;
    const SymbolBackground& codes =
        dimarcsym == PvArcLenRecomputorEngine::SymbolBeforeText ? kBackgroundBeforeText : kBackgroundAboveText;
    const bool metric = database && database->header().isMetric();
    text.setBackgroundScale(metric ? codes.metric : codes.imperial);
}

void PvArcDimRecomputor::appendArcSymbol(PvArcLenRecomputorEngine& engine, const PvDbMText& text,
                                         const PvDbDimStyleTableRecord& style, PvDbEntityPtrArray& entities) const
{
    engine.placeArcSymbol(text);
    const PvGeCircArc2d& symbol = engine.arcSymbol;
    auto arc = pvCreate<PvDbArc>();
    arc->setLineWeight(style.dimlwd());
    arc->setColor(text.color());
    arc->setTransparency(transparency);
    arc->setCenter({symbol.center().x, symbol.center().y, engine.arcCenter.z});
    arc->setRadius(symbol.radius());
    arc->setAngles(pvDimArcAngle(symbol.xAxisStartAng()), pvDimArcAngle(symbol.xAxisEndAng()));
    entities.push_back(arc);
}

void PvArcDimRecomputor::appendLeader(PvArcLenRecomputorEngine& engine, const PvDbMText& text,
                                      const PvDbDimStyleTableRecord& style, PvDbEntityPtrArray& entities) const
{
    engine.calcTextBox(false);
    const PvGePoint3d low = engine.textBox.minPoint(), high = engine.textBox.maxPoint();
    const double midX = (low.x + high.x) / 2, midY = (low.y + high.y) / 2;
    const PvGePoint3d sides[] = {{low.x, midY, 0}, {midX, high.y, 0}, {high.x, midY, 0}, {midX, low.y, 0}};
    PvGePoint3d start = pvDimFlat(pvDimTurned(sides[0], text.rotation(), engine.textPosition));
    for (const PvGePoint3d& side : sides) {
        const PvGePoint3d turned = pvDimFlat(pvDimTurned(side, text.rotation(), engine.textPosition));
        if (turned.distanceTo(engine.arcCenter) < start.distanceTo(engine.arcCenter))
            start = turned;
    }
    const PvGeVector3d towardsCenter = pvDimUnit(engine.arcCenter - engine.textPosition);
    const double reach = engine.radius - engine.extLine1Distance;
    PvGePoint3d end = engine.textPosition + reach * towardsCenter;
    if (engine.splitCount == 1 && engine.textInside) {
        // A boxed text's leader starts outside its box.
        const double gap = scaled(style, style.dimgap());
        if (gap < -kPvDimZero)
            start -= gap * towardsCenter;
        end = start + reach * towardsCenter;
    }
    entities.push_back(makeDimLine(start, end, style));
    makeArrowhead1(end, pvDimUnit(start - end), entities, style);
}

void PvArcDimRecomputor::buildDimBlock(PvDbEntityPtrArray& entities, const PvDbDimStyleTableRecord& style)
{
    PvArcLenRecomputorEngine engine;
    engine.vertex = centerPoint;
    engine.arcPoint = arcPoint;
    engine.dimLineStart = xLine1Point;
    engine.dimLineEnd = xLine2Point;
    Build build(engine, normal);
    build.arcLength = &engine;
    engine.transformPoints(build.toPlane);
    startBuild(build, style);
    moveArcThroughText(build, style, arcPoint);
    engine.dimarcsym = dimarcsym;
    engine.computeArcGeometry();
    engine.computeArcAngles();
    placeText(build, style, entities);

    // A short arc's extension lines run parallel, along the bisector, where they coincide with the arc's ends.
    const bool radial = engine.spansAQuarterTurn();
    const PvGeVector3d middle = pvDimUnit(engine.arcMidPoint - engine.arcCenter);
    makeExtensionLine1(engine.dimLineStart, engine.splitPoint1, entities, style, 0,
                       radial ? engine.extLine1Dir : middle);
    makeExtensionLine2(engine.dimLineEnd, engine.splitPoint2, entities, style, 0, radial ? engine.extLine2Dir : middle);
    appendArcsAndArrows(build, style, entities);
    if (build.text && !isInspection)
        setSymbolBackground(*build.text);
    appendText(build, style, entities);
    const bool showsSymbol = dimarcsym == PvArcLenRecomputorEngine::SymbolBeforeText ||
                             dimarcsym == PvArcLenRecomputorEngine::SymbolAboveText;
    if (build.text && showsSymbol)
        appendArcSymbol(engine, *build.text, style, entities);
    // Without a text there is no side to start the leader from.
    const bool outsideTheArc = engine.spansMoreThanAQuarterTurn() && engine.extLine1Distance < engine.radius;
    if (withLeader && outsideTheArc && build.text)
        appendLeader(engine, *build.text, style, entities);
    finishBuild(build, false, arcPoint, style, entities);
    for (const PvGePoint3d& point : {engine.vertex, engine.dimLineStart, engine.dimLineEnd, engine.arcPoint})
        makeDefinitionPoint(point, entities);
}
