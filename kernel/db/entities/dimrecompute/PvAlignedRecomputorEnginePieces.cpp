// The linear engine's text that the user placed, the pieces of the dimension line, the jog symbol and the second
// line of a split text.
#include "kernel/db/entities/dimrecompute/PvAlignedRecomputorEngine.h"
#include "kernel/db/entities/dimrecompute/PvDimRecomputor.h"
#include "kernel/db/entities/text/PvDbMText.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kZero = 1e-10;

bool isZero(double value)
{
    return std::abs(value) <= kZero;
}

PvGeVector3d perpendicular(const PvGeVector3d& v)
{
    return {-v.y, v.x, 0.0};
}

PvGeVector3d unit(PvGeVector3d v)
{
    v.tryNormalize();
    return v;
}

} // namespace

void PvAlignedRecomputorEngine::retestArrows()
{
    calcTextBox();
    if (splitPoint1.distanceTo(splitPoint2) >= arrowSize1 + arrowSize2 + 2.0 * textGap)
        arrowsFit = true;
    dimLineInside = arrowsFit;
}

void PvAlignedRecomputorEngine::moveDimLineThrough(const PvGePoint3d& point)
{
    PvDimRecomputor::intersectLines(splitPoint1, dimLineStart, point, extLineDir, dimLineDir);
    PvDimRecomputor::intersectLines(splitPoint2, dimLineEnd, point, extLineDir, dimLineDir);
    arrowTip1 = splitPoint1;
    arrowTip2 = splitPoint2;
}

void PvAlignedRecomputorEngine::decideGapForInsideText(double tx, double ty, double a, double b, double half)
{
    const double hh = textHeight(true) / 2.0;
    const bool clearsArrows = !(tx < a + arrowSize1 + half || tx > b - arrowSize2 - half);
    if (std::abs(ty) - hh < -kZero) {
        // The text overlaps the line.
        clipAtText = true;
        splitCount = 2;
        if (!clearsArrows) {
            dimLineInside = false;
            clipAtText = false;
            splitCount = 1;
        }
        return;
    }
    clipAtText = false;
    splitCount = 1;
    if (horizontalText || hasTextRotation) {
        if (!clearsArrows) {
            dimLineInside = false;
        } else {
            dimLineInside = true;
            clipAtText = true;
            splitCount = 2;
        }
    }
}

// DIMTMOVE 0: the dimension line follows the text.

void PvAlignedRecomputorEngine::moveDimLineWithText(double fitSize)
{
    calcTextBox();
    PvGePoint3d p = textPosition;
    requestedTextPosition = p;
    textDirection = dimLineDir;
    classifyUserText();
    if (horizontalText)
        textDirection = textXAxis;
    else
        makeTextReadable();
    textDirection = unit(textDirection);
    moveDimLineThroughText(p);
    p = requestedTextPosition;
    if (!hasTextRotation && dimtad != 0 && !fixedTextSize) {
        calcTextOffsetDirection();
        textPosition += textUpDirection * (dimtad == 4 ? -verticalTextOffset() : verticalTextOffset());
        clipAtText = false;
        splitCount = 1;
    }
    if (textInside)
        return;
    const double half = halfWidthForRotation(true);
    const bool alongLine = textDirection.isParallelTo(dimLineDir) || !horizontalText;
    const bool slopedAndTurned = !dimLineHorizontal && hasTextRotation;
    const bool nearerFirst = arrowTip1.distanceTo(p) < arrowTip2.distanceTo(p);
    const PvGePoint3d& nearer = nearerFirst ? arrowTip1 : arrowTip2;
    if (alongLine && !slopedAndTurned) {
        hasLanding = true;
        landingStart = nearer;
        const bool centred = dimtad == 0 || hasTextRotation;
        const double toEdge = nearerFirst == centred ? half : -half;
        landingEnd = p + dimLineDir * toEdge;
        return;
    }
    hasLeader = true;
    leaderEnd = nearer;
    if (dimtad == 0 || hasTextRotation) {
        const double side = leaderEnd.x - p.x <= 0.0 ? -1.0 : 1.0;
        leaderStart = p + textXAxis * (side * half);
        leaderBend = leaderStart + textXAxis * (side * fitSize);
    } else {
        const double d = half - textGap;
        if (p.x - leaderEnd.x <= 0.0) {
            leaderStart = p - textXAxis * d;
            leaderBend = p + textXAxis * half;
        } else {
            leaderStart = p + textXAxis * d;
            leaderBend = p - textXAxis * half;
        }
    }
}

void PvAlignedRecomputorEngine::classifyUserText()
{
    const PvGePoint3d t = inLineFrame(textPosition);
    const double a = inLineFrame(arrowTip1).x;
    const double b = inLineFrame(arrowTip2).x;
    textInside = a < t.x && t.x < b;
    if (!hasTextRotation && ((dimtih && textInside) || (dimtoh && !textInside)))
        horizontalText = true;
    dimLineHorizontal = dimLineDir.isCodirectionalTo(textXAxis) || dimLineDir.isCodirectionalTo(-textXAxis);
    if (!textInside || (!hasTextRotation && dimtad != 0 && (!horizontalText || dimtad > 1 || dimLineHorizontal))) {
        if (dimatfit < 2)
            dimLineInside = textInside;
        else
            retestArrows();
        clipAtText = false;
        splitCount = 1;
        return;
    }
    const double half = horizontalText || hasTextRotation ? textExtentAlongDimLine() / 2.0 : textWidth(true) / 2.0;
    if (a + arrowSize1 + half <= t.x && t.x <= b - arrowSize2 - half) {
        clipAtText = true;
        splitCount = 2;
    } else {
        dimLineInside = false;
    }
}

void PvAlignedRecomputorEngine::moveDimLineThroughText(const PvGePoint3d& p)
{
    if (textInside || (!horizontalText && !hasTextRotation)) {
        moveDimLineThrough(p);
        requestedTextPosition = p;
        if (textInside)
            return;
    }
    const double half = halfWidthForRotation(true);
    const double e = dimtad == 0 ? arrowFitSize : 0.0;
    double r = dimLineInside ? arrowFitSize : 2.0 * arrowFitSize;
    if (!horizontalText && !hasTextRotation) {
        const PvGePoint3d& n = arrowTip1.distanceTo(p) < arrowTip2.distanceTo(p) ? arrowTip1 : arrowTip2;
        r += half;
        if (n.distanceTo(p) < r) {
            textPosition = requestedTextPosition = n + unit(p - n) * r;
        }
        return;
    }
    PvGePoint3d c = p;
    PvDimRecomputor::intersectLines(c, dimLineStart, p, extLineDir, dimLineDir);
    const double dx = p.x - c.x;
    const PvGeVector3d h = dx > kZero || (isZero(dx) && p.y > c.y) ? -textXAxis : textXAxis;
    const PvGePoint3d q = p + h * (e + half);
    moveDimLineThrough(q);
    const bool firstNearer = arrowTip1.distanceTo(q) < arrowTip2.distanceTo(q);
    const PvGePoint3d n = firstNearer ? arrowTip1 : arrowTip2;
    const double s = firstNearer ? -1.0 : 1.0;
    if (q.distanceTo(n) < r && !q.isEqualTo(n)) {
        const double sideways = (dimLineHorizontal ? 0.0 : e) + half;
        requestedTextPosition = n + unit(dimLineDir) * (r * s);
        requestedTextPosition += (p.x - n.x <= 0.0 ? -textXAxis : textXAxis) * sideways;
        textPosition = requestedTextPosition;
    }
}

// DIMTMOVE 1: the text moves, and a leader joins it to the dimension line.

void PvAlignedRecomputorEngine::moveTextAddLeader(double, double dimexe)
{
    const PvGePoint3d p = textPosition;
    textDirection = unit(dimLineDir);
    const bool bent = classifyLeaderText(dimexe);
    clipAtText = false;
    splitCount = 1;
    if (bent || hasLanding) {
        makeTextReadable();
        return;
    }
    double offset = 0.0;
    bool mayClip = false;
    if (!horizontalText) {
        if (!hasTextRotation) {
            makeTextReadable();
            offset = verticalTextOffset();
            calcTextOffsetDirection();
            if (hasLeader)
                textPosition += leaderDirection * (textWidth(false) / 2.0);
            textPosition += textUpDirection * verticalTextOffset();
            mayClip = textInside && dimtad == 0;
        }
    } else {
        textDirection = textXAxis;
        calcTextOffsetDirection();
        if (hasLeader)
            textPosition += leaderDirection * (textWidth(false) / 2.0);
        offset = verticalTextOffset();
        textPosition += textUpDirection * offset;
        mayClip = textInside && dimtad <= 1;
    }
    if (mayClip && isZero(offset)) {
        clipAtText = true;
        splitCount = 2;
    }
    if (hasLeader)
        setLeaderPoints(p, leaderDirection);
}

bool PvAlignedRecomputorEngine::classifyLeaderText(double dimexe)
{
    const PvGePoint3d t = inLineFrame(textPosition);
    const double a = inLineFrame(arrowTip1).x;
    const double b = inLineFrame(arrowTip2).x;
    const double hh = textHeight(true) / 2.0;
    const double hw = textWidth(true) / 2.0;
    leaderDirection = textDirection;
    textMovedAway = false;
    const bool far = std::abs(t.y) - dimexe - hh > 0.0;
    const bool between = a < t.x && t.x < b;
    if (!between) {
        const bool sameSide = (t.x < 0.0) == (a < 0.0);
        textMovedAway =
            sameSide ? std::abs(t.x - a) > 2.0 * arrowFitSize + hw : std::abs(t.x - b) > 2.0 * arrowFitSize + hw;
    }
    textInside = between && !far;
    if (!hasTextRotation && ((dimtih && textInside) || (dimtoh && !textInside)))
        horizontalText = true;
    const auto horizontalLeader = [&] { return dimLineMidpoint.x <= textPosition.x ? textXAxis : -textXAxis; };
    if (horizontalText) {
        textDirection = textXAxis;
        leaderDirection = horizontalLeader();
    }
    const auto landing = [&] {
        if (t.x + hw + arrowFitSize < a)
            setLandingToText(arrowTip1, (t.x + hw) - a);
        else if (t.x - hw - arrowFitSize > b)
            setLandingToText(arrowTip2, (t.x - hw) - b);
    };

    if (textInside) {
        hasLeader = false;
        decideGapForInsideText(t.x, t.y, a, b, hw);
        return false;
    }
    const bool alongLine = !horizontalText && !hasTextRotation;
    if (alongLine && !far) {
        hasLeader = false;
        textPosition -= perpendicular(dimLineDir) * t.y;
        landing();
        retestArrows();
        return false;
    }
    if (alongLine) {
        hasLeader = true;
        leaderDirection = unit(dimLineDir) * (t.x < 0.0 ? -1.0 : 1.0);
        retestArrows();
        return false;
    }
    if (between) {
        hasLeader = true;
        retestArrows();
        return false;
    }
    bool bent = false;
    if (dimLineDir.isCodirectionalTo(textXAxis) || dimLineDir.isCodirectionalTo(-textXAxis)) {
        if (!far)
            landing();
        else
            hasLeader = true;
    } else {
        PvGePoint3d x = textPosition;
        PvDimRecomputor::intersectLines(x, textPosition, dimLineMidpoint, textXAxis, dimLineDir);
        const double xl = inLineFrame(x).x;
        if (a < xl && xl < b) {
            hasLeader = true;
            leaderDirection = horizontalLeader();
        } else if ((t.x > 0.0 && xl < 0.0) || (t.x < 0.0 && xl > 0.0)) {
            hasLeader = true;
        } else {
            // Two thirds of the far tip's x: a text higher than that over the line gets a leader without a bend.
            const double at = xl <= a ? 2.0 * b / 3.0 : 2.0 * a / 3.0;
            const bool crosses = !isZero(t.x);
            const double y = crosses ? t.y * at / t.x : 0.0;
            if (!crosses || std::abs(t.y) <= std::abs(y) + std::abs(a)) {
                leaderDirection = unit(textPosition - x);
                setLeaderWithBend(xl <= a ? arrowTip1 : arrowTip2, x);
                bent = true;
            } else {
                hasLeader = true;
            }
        }
    }
    retestArrows();
    return bent;
}

void PvAlignedRecomputorEngine::setLandingToText(const PvGePoint3d& point, double length)
{
    hasLanding = true;
    landingStart = point;
    landingEnd = point + dimLineDir * length;
    makeTextReadable();
    if (dimtad == 0)
        return;
    PvGeVector3d v = unit(perpendicular(textDirection));
    if (dimtad == 1 && v.angleTo(PvGeVector3d::kYAxis) > std::numbers::pi / 2.0)
        v.negate();
    const double hh = textHeight(true) / 2.0;
    textPosition += v * (hh + (textFramed ? textGap : 0.0));
    landingEnd += dimLineDir * (length < 0.0 ? -textWidth(true) : textWidth(true));
}

void PvAlignedRecomputorEngine::setLeaderWithBend(const PvGePoint3d& endPoint, const PvGePoint3d& bendPoint)
{
    leaderEnd = endPoint;
    leaderBend = leaderStart = bendPoint;
    hasLeader = true;
    const double c = bendPoint.distanceTo(textPosition);
    const double w2 = textWidth(true) / 2.0;
    const double g = arrowFitSize + w2;
    const bool rises = !hasTextRotation && dimtad != 0;
    const PvGeVector3d rise = textYAxis * (textHeight(true) / 2.0 + (textFramed ? textGap : 0.0));
    if (c < g) {
        textPosition = bendPoint + leaderDirection * g;
        if (rises) {
            leaderStart += leaderDirection * (arrowFitSize + 2.0 * w2);
            textPosition += rise;
        } else {
            leaderStart += leaderDirection * arrowFitSize;
        }
    } else if (rises) {
        leaderStart += leaderDirection * (c + w2);
        textPosition += rise;
    } else {
        leaderStart += leaderDirection * (c - w2);
    }
}

// DIMTMOVE 2: the text moves alone.

void PvAlignedRecomputorEngine::moveTextNoLeader(double dimexe)
{
    calcTextBox();
    classifyFreeText(dimexe);
    textDirection = horizontalText ? textXAxis : dimLineDir;
    if (!hasTextRotation)
        makeTextReadable();
}

void PvAlignedRecomputorEngine::classifyFreeText(double dimexe)
{
    const PvGePoint3d t = inLineFrame(textPosition);
    const double a = inLineFrame(arrowTip1).x;
    const double b = inLineFrame(arrowTip2).x;
    const double hh = textHeight(true) / 2.0;
    if (std::abs(t.y) - dimexe - hh > 0.0) {
        textInside = false;
        if (dimtoh)
            horizontalText = true;
        splitCount = 1;
        clipAtText = false;
        retestArrows();
        return;
    }
    textInside = a < t.x && t.x < b;
    if ((textInside && dimtih) || (!textInside && dimtoh))
        horizontalText = true;
    if (!textInside) {
        retestArrows();
        clipAtText = false;
        splitCount = 1;
        return;
    }
    const double half = horizontalText || hasTextRotation ? textExtentAlongDimLine() / 2.0 : textWidth(true) / 2.0;
    decideGapForInsideText(t.x, t.y, a, b, half);
    retestArrows();
}

// The pieces of the dimension line

void PvAlignedRecomputorEngine::calcArrowDirections()
{
    arrow1Inside = dimLineInside != flipArrow1;
    arrow2Inside = dimLineInside != flipArrow2;
    arrowDir1 = arrow1Inside ? dimLineDir : -dimLineDir;
    arrowDir2 = arrow2Inside ? -dimLineDir : dimLineDir;
    if (flipArrow1 && isZero(arrowSize1))
        arrowDir1.rotateBy(std::numbers::pi / 2.0, PvGeVector3d::kZAxis);
    if (flipArrow2 && isZero(arrowSize2))
        arrowDir2.rotateBy(std::numbers::pi / 2.0, PvGeVector3d::kZAxis);
}

void PvAlignedRecomputorEngine::calcLinePieces()
{
    const double e1 = arrowSize1 > 0.0 ? arrowFitSize : 0.0;
    const double e2 = arrowSize2 > 0.0 ? arrowFitSize : 0.0;
    lineStart = arrow1Inside ? arrowTip1 + dimLineDir * e1 : arrowTip1;
    const PvGePoint3d end = arrow2Inside ? arrowTip2 - dimLineDir * e2 : arrowTip2;
    if (splitCount == 2) {
        lineEnd = end;
    } else if (splitCount == 1) {
        gapStart = lineEnd = end;
        gapEnd = lineStart;
    }
}

void PvAlignedRecomputorEngine::calcTextGapPoints()
{
    if (!clipAtText) {
        splitCount = 1;
        return;
    }
    calcTextBox();
    PvGePoint3d first;
    PvGePoint3d second;
    if (intersectTextBoxWithLine(first, second, true) != 2) {
        splitCount = 1;
        return;
    }
    const bool firstIsNearer = first.distanceTo(arrowTip1) < second.distanceTo(arrowTip1);
    gapStart = firstIsNearer ? first : second;
    gapEnd = firstIsNearer ? second : first;
}

void PvAlignedRecomputorEngine::calcCentredTextGap()
{
    if (splitCount != 1)
        return;
    const double x = inLineFrame(textPosition).x;
    const double half = textWidth(true) / 2.0;
    gapStart = fromLineFrame(x - half, 0.0);
    gapEnd = fromLineFrame(x + half, 0.0);
}

void PvAlignedRecomputorEngine::calcDimLineTails(bool dimsoxd, double dimdle)
{
    bool s1 = isZero(arrowSize1) || flipArrow1;
    bool s2 = isZero(arrowSize2) || flipArrow2;
    const auto tail1 = [&](const PvGePoint3d& start, double length) {
        tail1Start = start;
        tail1End = start - dimLineDir * length;
        hasTail1 = true;
    };
    const auto tail2 = [&](const PvGePoint3d& start, double length) {
        tail2Start = start;
        tail2End = start + dimLineDir * length;
        hasTail2 = true;
    };
    if (dimLineInside) {
        // No tail: the line runs between the arrowheads.
    } else if (!textInside && !userPositioned) {
        if (dimjust == 0 || dimjust == 2) {
            const PvGePoint3d start = s1 ? arrowTip1 : arrowTip1 - dimLineDir * arrowFitSize;
            tail1(start, flipArrow1 ? 2.0 * arrowFitSize : arrowFitSize);
            s1 = false;
        } else if (dimjust == 1) {
            tail2(s2 ? arrowTip2 : arrowTip2 + dimLineDir * arrowFitSize, arrowFitSize);
            s1 = s2 = false;
        } else {
            if (!isZero(arrowSize1))
                tail1(arrowTip1 - dimLineDir * arrowFitSize, arrowFitSize);
            if (!isZero(arrowSize2))
                tail2(arrowTip2 + dimLineDir * arrowFitSize, arrowFitSize);
        }
    } else if (!(textInside && dimsoxd && !userPositioned)) {
        bool t1 = s1;
        bool t2 = s2;
        if (userPositioned && hasLeader) {
            if (arrowTip1.distanceTo(textPosition) <= arrowTip2.distanceTo(textPosition))
                t1 = true;
            else
                t2 = true;
        }
        if (!t1)
            tail1(arrowTip1 - dimLineDir * arrowFitSize, arrowFitSize);
        if (!t2)
            tail2(arrowTip2 + dimLineDir * arrowFitSize, arrowFitSize);
    }
    if (!isZero(dimdle)) {
        if (!textInside && dimjust < 3 && !userPositioned) {
            if ((dimjust == 0 || dimjust == 2) && s1)
                lineStart -= dimLineDir * dimdle;
        } else {
            if (s1)
                lineStart -= dimLineDir * dimdle;
            if (s2)
                lineEnd += dimLineDir * dimdle;
        }
    }
    if (flipArrow1 && !arrow1Inside && arrowSize1 > 0.0)
        tail1(arrowTip1 - dimLineDir * arrowFitSize, arrowFitSize);
    if (flipArrow2 && !arrow2Inside && arrowSize2 > 0.0)
        tail2(arrowTip2 + dimLineDir * arrowFitSize, arrowFitSize);
}

// The jog symbol

bool PvAlignedRecomputorEngine::calcJogSymbol(PvGePoint3d& jogPosition, double heightFactor,
                                              std::array<PvGePoint3d, 4>& points, PvDbMText* secondText,
                                              bool side1Blocked, bool side2Blocked)
{
    if (!textInside || !(arrow1Inside || arrow2Inside))
        return false;
    double height = textHeight(false) * heightFactor;
    PvGePoint3d c = textPosition;
    if (fixedTextSize && secondText) {
        const PvGeVector3d n = -unit(perpendicular(textDirection));
        const PvGeExtents3d second = pvDimTextBoxUnturned(secondText, secondText->location());
        const double secondHeight = second.isValidExtents() ? second.maxPoint().y - second.minPoint().y : 0.0;
        height = (2.0 * textGap + secondHeight + textHeight(false)) * heightFactor;
        c += n * (textHeight(false) / 2.0 + textGap);
    }
    PvGePoint3d pos = jogPosition;
    PvDimRecomputor::intersectLines(pos, jogPosition, dimLinePoint, perpendicular(dimLineDir), dimLineDir);
    const double length = splitPoint1.distanceTo(splitPoint2);
    double d1 = pos.distanceTo(splitPoint1);
    double d2 = pos.distanceTo(splitPoint2);
    if (!(std::abs(length - d1 - d2) <= kZero) || !(height <= length - 2.0 * arrowFitSize) ||
        !(std::min(d1, d2) >= height / 2.0 + arrowFitSize))
        return false;
    if (!(side1Blocked && side2Blocked)) {
        const bool onSecondHalf = pos.distanceTo(gapEnd) < pos.distanceTo(gapStart);
        if (onSecondHalf ? side2Blocked : side1Blocked)
            return false;
    }
    const PvGeVector3d u = dimLineDir;
    const PvGeVector3d across = perpendicular(u);
    PvGePoint3d e1;
    PvGePoint3d e2;
    const auto zigzag = [&] {
        e2 = pos + u * (height / 2.0);
        e1 = pos - u * (height / 2.0);
        points = {e2, e2 - u * (height / 3.0) - across * (height / 2.0),
                  e1 + u * (height / 3.0) + across * (height / 2.0), e1};
    };
    zigzag();
    if (splitCount == 1) {
        if (side1Blocked && side2Blocked) {
            gapStart = e1;
            gapEnd = e2;
        } else if (!side1Blocked) {
            jogGapStart = gapEnd;
            jogGapEnd = e2;
            gapEnd = e1;
        } else {
            jogGapStart = gapStart;
            jogGapEnd = e1;
            gapStart = e2;
        }
        hasJogGapLine = !(side1Blocked && side2Blocked);
    } else if (splitCount == 2) {
        bool separate = true;
        const double gapWidth = gapStart.distanceTo(gapEnd);
        if (pos.distanceTo(c) < gapWidth / 2.0 + height / 2.0) {
            // The jog would touch the text's gap: it moves to the gap's edge, which needs no piece of its own.
            pos = pos.distanceTo(c) <= gapWidth / 2.0 || d1 <= d2 ? gapStart - u * (height / 2.0)
                                                                  : gapEnd + u * (height / 2.0);
            d1 = pos.distanceTo(splitPoint1);
            d2 = pos.distanceTo(splitPoint2);
            if (std::min(d1, d2) < arrowFitSize + height / 2.0)
                return false;
            zigzag();
            separate = false;
        }
        if (pos.distanceTo(gapEnd) <= pos.distanceTo(gapStart)) {
            jogGapStart = gapEnd;
            jogGapEnd = e1;
            gapEnd = e2;
        } else {
            jogGapStart = gapStart;
            jogGapEnd = e2;
            gapStart = e1;
        }
        hasJogGapLine = separate;
    }
    jogPosition = pos;
    return true;
}

void PvAlignedRecomputorEngine::placeSecondTextLine(PvDbMText& secondText, std::vector<PvGePoint3d>& framePoints)
{
    const PvGeVector3d n = -unit(perpendicular(textDirection));
    const double h1 = textHeight(false) / 2.0;
    secondText.setDirection(PvGeVector3d::kXAxis);
    const PvGeExtents3d box = pvDimTextBoxUnturned(&secondText, secondText.location());
    const double h2 = box.isValidExtents() ? (box.maxPoint().y - box.minPoint().y) / 2.0 : 0.0;
    const double w2 = box.isValidExtents() ? box.maxPoint().x - box.minPoint().x : 0.0;
    const double d = h2 + h1;
    PvGePoint3d location = textPosition + n * (2.0 * textGap + d);
    if (hasLeader && w2 < fixedTextWidth)
        location += textDirection * ((w2 - fixedTextWidth) / 2.0);
    secondText.setLocation(location);
    secondText.setDirection(textDirection);
    if (!textFramed)
        return;
    const PvGePoint3d c = location + n * (textGap + h2);
    framePoints.resize(4);
    framePoints[0] = c - textDirection * (textWidth(true) / 2.0);
    framePoints[1] = framePoints[0] - n * (2.0 * (2.0 * textGap + d));
    framePoints[2] = framePoints[1] + textDirection * textWidth(true);
    framePoints[3] = framePoints[0] + textDirection * textWidth(true);
}
