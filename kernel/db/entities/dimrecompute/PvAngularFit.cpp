// Whether an angular dimension's text and arrowheads fit between its legs, where text stands that the user did not
// place, and the legs of a two-line dimension.
#include "kernel/db/entities/dimrecompute/PvAngularRecomputorEngine.h"

#include "kernel/geometry/curves/PvGeLineSeg2d.h"

#include <utility>

namespace {

constexpr std::int16_t kAlongLeg1 = 3;
constexpr std::int16_t kAlongLeg2 = 4;
/// The legs of a two-line dimension are found from points that may lie this close to the vertex.
constexpr double kLegZero = 1e-6;

PvGeLineSeg2d segment(const PvGePoint3d& from, const PvGePoint3d& to)
{
    return PvGeLineSeg2d(from.convert2d(), to.convert2d());
}

} // namespace

void PvAngularRecomputorEngine::checkFit(bool checkText, bool checkArrows, bool withGap)
{
    arrowsFit = textAndArrowsFit = textFits = false;
    gapAngle = chordAngleOnArc(textGap);
    const double gap = withGap ? gapAngle : 0;
    calcTextBox();
    if (checkArrows) {
        if (checkText && arrow1Angle + arrow2Angle + 2 * gap < angle) {
            const PvGePoint3d inner1 = pvDimTurned(splitPoint1, gap + arrow1Angle, arcCenter);
            const PvGePoint3d inner2 = pvDimTurned(splitPoint2, -(gap + arrow2Angle), arcCenter);
            if (textBoxClearOfLines(inner1, inner2)) {
                arrowsFit = textAndArrowsFit = textFits = true;
                return;
            }
        }
        if (arrow1Angle + arrow2Angle < angle)
            arrowsFit = true;
    }
    if (checkText) {
        const PvGePoint3d inner1 = pvDimTurned(splitPoint1, gap, arcCenter);
        const PvGePoint3d inner2 = pvDimTurned(splitPoint2, -gap, arcCenter);
        if (textBoxClearOfLines(inner1, inner2))
            textFits = true;
        textWiderThanArrows = true;
    }
}

bool PvAngularRecomputorEngine::textBoxClearOfLines(const PvGePoint3d& p1, const PvGePoint3d& p2)
{
    const PvGeVector3d chord = splitPoint1 - splitPoint2;
    if (pvDimIsZero(chord.length()))
        return false;
    PvGeVector3d across = pvDimUnit(pvDimLeftNormal(chord)) * (2 * radius);
    // DIMTIH keeps the box unturned.
    const std::array<PvGePoint2d, 4> c =
        pvDimTurnedBox(textPosition, textWidth(true) / 2, textHeight(true) / 2, dimtih ? 0 : textAngle);
    const PvGeLineSeg2d diagonals[] = {PvGeLineSeg2d(c[0], c[2]), PvGeLineSeg2d(c[1], c[3])};
    // The line across each end stands for that end. An arc of more than a half turn lies on both sides of its chord,
    // and a line across the whole circle would cross the arc's middle: there each line runs out from the gap, from
    // level with the centre on.
    const auto endLine = [&](const PvGePoint3d& end) {
        if (angle <= kPvPi)
            return segment(end - across, end + across);
        if (across.dotProduct(arcMidPoint - arcCenter) > 0)
            across.negate();
        const PvGeVector3d out = pvDimUnit(across);
        return segment(end - out * out.dotProduct(end - arcCenter), end + across);
    };
    const PvGeLineSeg2d legs[] = {endLine(p1), endLine(p2)};
    for (const PvGeLineSeg2d& leg : legs) {
        for (const PvGeLineSeg2d& diagonal : diagonals) {
            if (leg.intersectWith(diagonal))
                return false;
        }
    }
    return true;
}

void PvAngularRecomputorEngine::applyAtFit(std::int16_t dimatfit, bool dimtix)
{
    textPosition = arcMidPoint;
    if (dimjust == kAlongLeg1 || dimjust == kAlongLeg2) {
        arrowsFit = textAndArrowsFit = textFits = false;
        gapAngle = chordAngleOnArc(textGap);
        calcTextBox();
        if (arrow2Angle + arrow1Angle < angle)
            arrowsFit = true;
        else
            dimLineInside = false;
        return;
    }
    checkFit(true, true, dimtad == 0);
    if (dimtix) {
        textInside = true;
        dimLineInside = arrowsFit;
    } else {
        applyFit(dimatfit);
    }
    if (hasTextRotation)
        return;
    horizontalText = (textInside && dimtih) || (!textInside && dimtoh);
    if (horizontalText) {
        textAngle = 0;
        textDirection = textXAxis;
    }
}

void PvAngularRecomputorEngine::placeTextInDefaultPosition(std::int16_t dimtmove, double offset)
{
    if (textInside) {
        placeTextDefault(offset);
        const PvGeVector3d chord = dimLineStart - dimLineEnd;
        const bool chordAlongText = chord.isCodirectionalTo(textXAxis) || chord.isCodirectionalTo(-textXAxis);
        const bool offsetByDimtad =
            !textIsTurned() || dimjust > 2 || (horizontalText && (dimtad > 1 || (dimtad == 1 && chordAlongText)));
        if (offsetByDimtad)
            offsetTextByDimtad();
        if (dimjust > 2)
            textInside = false;
    } else {
        clipAtText = false;
        if (dimjust < kAlongLeg1 && (dimtmove == 1 || dimtmove == 2)) {
            placeTextBeyondArcMiddle(dimtmove);
            textInside = true;
        } else if (dimLineInside) {
            placeTextBeyondArrow();
        } else {
            placeTextBeyondTwoArrows();
        }
    }
    if (horizontalText)
        textDirection = textXAxis;
}

void PvAngularRecomputorEngine::placeTextBeyondArcMiddle(std::int16_t dimtmove)
{
    const double arrow = arrowFitSize;
    const double width = textWidth(false), height = textHeight(false);
    const auto readAcrossBisector = [this] {
        textDirection = pvDimUnit(bisector.crossProduct(PvGeVector3d::kZAxis));
        flipTextDirection();
    };
    if (dimtmove == 2) {
        textPosition = arcMidPoint + 2 * arrow * bisector;
        if (!textIsTurned())
            readAcrossBisector();
        return;
    }
    if (dimtmove != 1)
        return;
    const PvGePoint3d anchor = vertex + (2 * arrow + radius) * bisector;
    textPosition = anchor;
    if (!horizontalText) {
        landingStart = arcMidPoint;
        landingEnd = anchor;
        hasLanding = true;
        if (!hasTextRotation)
            readAcrossBisector();
        textPosition += (height / 2 + textGap) * bisector;
        return;
    }
    // A horizontal text: the leader bends into a landing along the drawing's horizontal.
    leaderBend = anchor;
    hasLeader = true;
    const PvGeVector3d across = bisector.x < 0 ? -textXAxis : textXAxis;
    if (dimtad != 0) {
        const double gap = textGap;
        textPosition = anchor + (width / 2 + gap) * across;
        leaderStart = anchor + (width + gap) * across;
        if (textFramed)
            textGap *= 2;
        const bool below = dimtad == 2 && extLine1Distance >= radius;
        textPosition += (height / 2 + gap) * (below ? -textYAxis : textYAxis);
    } else {
        // A text that reads on from the landing's end starts clear of it with what it draws before itself.
        const double lead = across.dotProduct(textXAxis) > 0 ? leadBeforeText() : 0;
        leaderStart = anchor + arrow * across;
        textPosition = leaderStart + (lead + width / 2 + textGap) * across;
    }
}

void Pv2LineAngularRecomputorEngine::computeLegsFromLines()
{
    const auto isZero = [](const PvGeVector3d& v, double tolerance) { return v.length() <= tolerance; };
    arcCenter = vertex;
    extLine1Dir = dimLineStart - vertex;
    if (isZero(extLine1Dir, kLegZero))
        extLine1Dir = splitPoint1 - vertex;
    extLine2Dir = dimLineEnd - vertex;
    if (isZero(extLine2Dir, kLegZero))
        extLine2Dir = splitPoint2 - vertex;
    const PvGeVector3d toArcPoint = arcPoint - vertex;
    const double throughArcPoint =
        pvDimAngleBetween(extLine1Dir, toArcPoint) + pvDimAngleBetween(toArcPoint, extLine2Dir);
    if (std::abs(throughArcPoint - pvDimAngleBetween(extLine1Dir, extLine2Dir)) > kLegZero) {
        std::swap(dimLineStart, dimLineEnd);
        std::swap(splitPoint1, splitPoint2);
        std::swap(extLine1Dir, extLine2Dir);
        std::swap(startAngle, endAngle);
        std::swap(extLine1Needed, extLine2Needed);
        legsSwapped = true;
    }
    angle = pvDimAngleBetween(extLine1Dir, extLine2Dir);
    PvGeVector3d middle = pvDimUnit(extLine1Dir) + pvDimUnit(extLine2Dir);
    if (middle.isZeroLength()) {
        middle = dimLineStart - dimLineEnd;
        if (middle.isZeroLength())
            middle = splitPoint1 - splitPoint2;
        middle = pvDimLeftNormal(middle);
    }
    middle.tryNormalize();
    arcMidPoint = arcCenter + radius * middle;
    arrowTip1 = splitPoint1;
    arrowTip2 = splitPoint2;
    extLine1Distance = radius / 2;
    extLine1Dir.tryNormalize();
    extLine2Dir.tryNormalize();
    bisector = arcMidPoint.isEqualTo(arcCenter) ? -(extLine2Dir + extLine1Dir) : arcMidPoint - arcCenter;
    bisector.tryNormalize();
}
