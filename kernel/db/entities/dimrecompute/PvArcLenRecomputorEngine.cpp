#include "kernel/db/entities/dimrecompute/PvArcLenRecomputorEngine.h"

#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/geometry/PvGeMatrix2d.h"
#include "kernel/geometry/curves/PvGeLine2d.h"
#include "kernel/geometry/curves/PvGeLineSeg2d.h"

namespace {

/// The symbol above the text is a flat arc whose ends lie this far from the horizontal, and its radius a factor of
/// the text's height.
constexpr double kAboveSymbolStart = 0.809784;
constexpr double kAboveSymbolEnd = 2.33181;
constexpr double kAboveSymbolRadius = 1.0875;
/// The half circle before the text, as factors of the text's height: its radius, and how far below the text's
/// middle it stands.
constexpr double kBeforeSymbolRadius = 0.8;
constexpr double kBeforeSymbolDrop = 0.4;
/// How far the symbol before the text keeps from it, as a factor of the text's height.
constexpr double kBeforeSymbolClearance = 0.2;
constexpr double kBeforeInspectionClearance = 0.7;
/// The room that an inspection text's box leaves for the symbol before it, as a factor of the text's height.
constexpr double kInspectionSymbolRoom = 0.9;

/// Of the points where a circle meets a line, the one nearer `near`, the second on a tie.
std::optional<PvGePoint3d> nearerCrossing(const PvGeCircArc2d& circle, const PvGeLine2d& line, const PvGePoint3d& near)
{
    const PvGeIntersections<PvGePoint2d> crossings = circle.intersectWith(line);
    if (crossings.empty())
        return std::nullopt;
    PvGePoint2d best = crossings[0];
    if (crossings.size() > 1 && near.convert2d().distanceTo(crossings[1]) <= near.convert2d().distanceTo(best))
        best = crossings[1];
    return PvGePoint3d(best.x, best.y, 0);
}

} // namespace

void PvArcLenRecomputorEngine::calcTextExtents(PvDbMText* text, bool force)
{
    PvAngularRecomputorEngine::calcTextExtents(text, force);
    buildArcSymbol();
}

void PvArcLenRecomputorEngine::calcInspectionExtents(PvDbMText* label, PvDbMText* rate, bool force)
{
    PvAngularRecomputorEngine::calcInspectionExtents(label, rate, force);
    buildArcSymbol();
}

void PvArcLenRecomputorEngine::calcTextBox(bool withSymbol)
{
    if (showsInspectionText())
        return PvAngularRecomputorEngine::calcTextBox();
    PvGePoint3d low = textExtents.minPoint(), high = textExtents.maxPoint();
    if (withSymbol && dimarcsym == SymbolBeforeText)
        low.x = arcSymbol.endPoint().x;
    else if (withSymbol && dimarcsym == SymbolAboveText)
        high.y = arcSymbol.startPoint().y;
    textBox.set({low.x - textGap, low.y - textGap, low.z}, {high.x + textGap, high.y + textGap, high.z});
}

void PvArcLenRecomputorEngine::buildArcSymbol()
{
    if (dimarcsym == NoSymbol)
        return;
    const double height = textHeight(false);
    const double x = textPosition.x, y = textPosition.y;
    if (dimarcsym == SymbolBeforeText) {
        const PvGePoint2d center(x - symbolEndBeforeMiddle() - kBeforeSymbolRadius * height,
                                 y - kBeforeSymbolDrop * height);
        arcSymbol.set(center, kBeforeSymbolRadius * height, 0, kPvPi);
    } else if (dimarcsym == SymbolAboveText) {
        arcSymbol.set(PvGePoint2d(x, y + height / 80), kAboveSymbolRadius * height, kAboveSymbolStart, kAboveSymbolEnd);
    } else {
        arcSymbol.set(PvGePoint2d(0, 0), 0, 0, 0);
    }
}

double PvArcLenRecomputorEngine::symbolEndBeforeMiddle() const
{
    const double height = textHeight(false);
    const double width = textWidth(false);
    const bool inspection = showsInspectionText();
    const double textLength = inspection ? width - height : width;
    const double clearance = inspection ? kBeforeInspectionClearance : kBeforeSymbolClearance;
    return textLength / 2 + clearance * height;
}

double PvArcLenRecomputorEngine::leadBeforeText() const
{
    if (dimarcsym != SymbolBeforeText)
        return 0;
    return symbolEndBeforeMiddle() + 2 * kBeforeSymbolRadius * textHeight(false) - textWidth(false) / 2;
}

void PvArcLenRecomputorEngine::placeArcSymbol(const PvDbMText& text)
{
    buildArcSymbol();
    arcSymbol.transformBy(PvGeMatrix2d::rotation(text.rotation(), textPosition.convert2d()));
}

double PvArcLenRecomputorEngine::measureAngle()
{
    orientExtensionLines();
    angle = pvDimAngleBetween(extLine1Dir, extLine2Dir);
    return angle * extLine1Distance;
}

void PvArcLenRecomputorEngine::computeLegDirections()
{
    PvGeVector3d toFirst = dimLineStart - vertex;
    PvGeVector3d toSecond = dimLineEnd - vertex;
    const PvGeVector3d toArcPoint = arcPoint - vertex;
    const auto isZero = [](const PvGeVector3d& v) { return v.length() <= kPvDimZero; };
    // The other leg, turned towards the arc point by three times its angle to it.
    const auto rebuiltFrom = [&](const PvGeVector3d& other) {
        const double aboutPlusZ = pvDimAngleBetween(other, toArcPoint);
        const double aboutMinusZ = other.angleTo(toArcPoint, -PvGeVector3d::kZAxis);
        const bool plus = aboutPlusZ <= aboutMinusZ;
        return PvGeVector3d(other).rotateBy(3 * (plus ? aboutPlusZ : aboutMinusZ),
                                            plus ? PvGeVector3d::kZAxis : -PvGeVector3d::kZAxis);
    };
    if (isZero(toFirst) && !isZero(toSecond) && !isZero(toArcPoint))
        toFirst = rebuiltFrom(toSecond);
    else if (isZero(toSecond) && !isZero(toFirst) && !isZero(toArcPoint))
        toSecond = rebuiltFrom(toFirst);
    else if (isZero(toFirst) || isZero(toSecond))
        toFirst = toSecond = PvGeVector3d::kYAxis;
    extLine1Dir = pvDimUnit(toFirst);
    extLine2Dir = pvDimUnit(toSecond);
}

void PvArcLenRecomputorEngine::computeArcGeometry()
{
    orientExtensionLines();
    angle = pvDimAngleBetween(extLine1Dir, extLine2Dir);
    PvGeVector3d middle = extLine1Dir + extLine2Dir;
    if (middle.length() <= kPvDimZero)
        middle = pvDimLeftNormal(dimLineStart - dimLineEnd);
    middle.tryNormalize();
    arcCenter = vertex;
    if (spansAQuarterTurn()) {
        splitPoint1 = arcCenter + radius * extLine1Dir;
        splitPoint2 = arcCenter + radius * extLine2Dir;
        if (angle > kPvPi)
            middle.negate();
        arcMidPoint = arcCenter + radius * middle;
    } else {
        // A short arc: both extension lines run along the bisector, out to the dimension arc.
        double shift = radius - extLine1Distance;
        if (shift < 0) {
            // The arc point lies inside the measured arc: the dimension arc is the measured one, moved along the
            // bisector until it passes through the arc point.
            const PvGeLine2d axis(vertex.convert2d(), middle.convert2d());
            if (auto center = nearerCrossing(PvGeCircArc2d(arcPoint.convert2d(), extLine1Distance), axis, vertex))
                arcCenter = *center;
            radius = extLine1Distance;
            shift = vertex.distanceTo(arcCenter);
        }
        const PvGeCircArc2d dimensionCircle(arcCenter.convert2d(), radius);
        const auto endOnCircle = [&](const PvGePoint3d& definition) {
            const PvGePoint3d guess = definition + shift * middle;
            if (guess.isEqualTo(definition))
                return guess;
            const PvGeLine2d line(definition.convert2d(), (guess - definition).convert2d());
            return nearerCrossing(dimensionCircle, line, guess).value_or(guess);
        };
        splitPoint1 = endOnCircle(dimLineStart);
        splitPoint2 = endOnCircle(dimLineEnd);
        extLine1Dir = splitPoint1 - arcCenter;
        extLine2Dir = splitPoint2 - arcCenter;
        angle = pvDimAngleBetween(extLine1Dir, extLine2Dir);
        arcMidPoint = pvDimTurned(splitPoint1, angle / 2, arcCenter);
    }
    arrowTip1 = splitPoint1;
    arrowTip2 = splitPoint2;
    extLine1Dir.tryNormalize();
    extLine2Dir.tryNormalize();
}

PvGeVector3d PvArcLenRecomputorEngine::bisectorDirection() const
{
    if (spansAQuarterTurn())
        return bisector;
    const PvGeVector3d alongLine = splitPoint1 - dimLineStart;
    double between = pvDimAngleBetween(alongLine, bisector);
    if (between > kPvPi)
        between = kPvTwoPi - between;
    return between > kPvHalfPi ? -alongLine : alongLine;
}

void PvArcLenRecomputorEngine::placeTextDefault(double offset)
{
    calcTextBox(dimjust != 3 && dimjust != 4);
    double halfText = textWidth(true) / 2;
    if (dimarcsym == SymbolBeforeText && showsInspectionText())
        halfText += kInspectionSymbolRoom * textHeight(false);
    if (dimjust != 1 && dimjust != 2)
        return PvAngularRecomputorEngine::placeTextDefault(offset);
    if (hasTextRotation || horizontalText)
        halfText = textBoxExtentAlongLine() / 2;
    double turn = chordAngleOnArc(halfText) + gapTurn() + arrow2Angle;
    if (dimtad != 0 && !hasTextRotation && !horizontalText)
        turn -= chordAngleOnArc(2 * textGap);
    textPosition =
        dimjust == 1 ? pvDimTurned(splitPoint2, -turn, arcCenter) : pvDimTurned(splitPoint1, turn, arcCenter);
    textUpDirection = radialAt(textPosition);
    textDirection = pvDimUnit((textPosition - arcCenter).crossProduct(PvGeVector3d::kZAxis));
    flipTextDirection();
}

void PvArcLenRecomputorEngine::checkTextAgainstArrows()
{
    const double arrows = arrow1Angle + arrow2Angle;
    const bool lackRoom =
        !spansAQuarterTurn() ? arrows >= chordAngleOnArc(arrowTip1.distanceTo(arrowTip2)) : arrows >= angle;
    if (lackRoom && textCrossesArrowChord())
        dimLineInside = !dimLineInside;
}

bool PvArcLenRecomputorEngine::textCrossesArrowChord() const
{
    const std::array<PvGePoint2d, 4> c = textBoxCorners(textWidth(true) / 2, textHeight(true) / 2);
    const PvGeLineSeg2d chord(arrowTip1.convert2d(), arrowTip2.convert2d());
    const PvGeLineSeg2d tests[] = {PvGeLineSeg2d(c[0], c[1]), PvGeLineSeg2d(c[1], c[2]), PvGeLineSeg2d(c[2], c[3]),
                                   PvGeLineSeg2d(c[3], c[0]), PvGeLineSeg2d(c[0], c[2]), PvGeLineSeg2d(c[1], c[3])};
    for (const PvGeLineSeg2d& edge : tests) {
        if (chord.intersectWith(edge))
            return true;
    }
    return false;
}
