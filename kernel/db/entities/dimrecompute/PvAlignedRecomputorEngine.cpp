#include "kernel/db/entities/dimrecompute/PvAlignedRecomputorEngine.h"

#include "kernel/db/entities/dimrecompute/PvDimRecomputor.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kZero = 1e-10;
/// DIMTVP at most this is none.
constexpr double kZeroTvp = 1e-5;
/// Above this DIMTVP, the text stands clear of the line.
constexpr double kTvpClearOfLine = 0.7;
/// A text direction with a horizontal part below this reads vertically.
constexpr double kVerticalText = 1e-5;
/// Lines steeper than this take horizontal text outside with a landing of their own.
constexpr double kSteepLine = kPi / 12.0;
/// How far sideways a text over the dimension line leans, as the tangent of this angle.
constexpr double kLeaderSlant = 0.291457;

bool isZero(double value)
{
    return std::abs(value) <= kZero;
}

PvGeVector3d perpendicular(const PvGeVector3d& v)
{
    return {-v.y, v.x, 0.0};
}

PvGeVector3d rotated(PvGeVector3d v, double angle)
{
    return v.rotateBy(angle, PvGeVector3d::kZAxis);
}

PvGeVector3d unit(PvGeVector3d v)
{
    v.tryNormalize();
    return v;
}

/// Where p + t·v meets q + s·w; `fallback` for parallel lines.
PvGePoint3d crossing(const PvGePoint3d& p, const PvGeVector3d& v, const PvGePoint3d& q, const PvGeVector3d& w,
                     const PvGePoint3d& fallback)
{
    PvGePoint3d result = fallback;
    PvDimRecomputor::intersectLines(result, p, q, v, w);
    return result;
}

bool segmentsCross(const PvGePoint3d& a, const PvGePoint3d& b, const PvGePoint3d& c, const PvGePoint3d& d,
                   PvGePoint3d& at)
{
    const PvGeVector3d r = b - a;
    const PvGeVector3d s = d - c;
    const double denominator = r.x * s.y - r.y * s.x;
    if (isZero(denominator))
        return false;
    const PvGeVector3d q = c - a;
    const double t = (q.x * s.y - q.y * s.x) / denominator;
    const double u = (q.x * r.y - q.y * r.x) / denominator;
    constexpr double kSlack = 1e-12;
    if (t < -kSlack || t > 1.0 + kSlack || u < -kSlack || u > 1.0 + kSlack)
        return false;
    at = a + r * t;
    return true;
}

} // namespace

// Geometry

void PvAlignedRecomputorEngine::transformPoints(const PvGeMatrix3d& matrix)
{
    dimLineStart = matrix * dimLineStart;
    dimLineEnd = matrix * dimLineEnd;
    dimLinePoint = matrix * dimLinePoint;
    elevation = dimLineStart.z;
    dimLineStart.z = dimLineEnd.z = dimLinePoint.z = 0.0;
}

PvGePoint3d PvAlignedRecomputorEngine::inLineFrame(const PvGePoint3d& point) const
{
    const PvGeVector3d offset = point - dimLineMidpoint;
    return {offset.dotProduct(dimLineDir), offset.dotProduct(perpendicular(dimLineDir)), 0.0};
}

PvGePoint3d PvAlignedRecomputorEngine::fromLineFrame(double x, double y) const
{
    return dimLineMidpoint + dimLineDir * x + perpendicular(dimLineDir) * y;
}

void PvAlignedRecomputorEngine::calcDimLineGeometry(double oblique, bool isRotated, double rotation)
{
    const PvGePoint3d p1 = dimLineStart;
    const PvGePoint3d p2 = dimLineEnd;
    const bool slanted = !isZero(oblique);
    if (!isRotated) {
        if (!p1.isEqualTo(p2)) {
            dimLineDir = p2 - p1;
            extLineDir = PvGeVector3d::kZAxis.crossProduct(dimLineDir);
            if (slanted)
                extLineDir = rotated(extLineDir, oblique - kPi / 2.0);
            dimLinePoint = crossing(p2, extLineDir, dimLinePoint, dimLineDir, dimLinePoint);
        } else {
            dimLineDir = PvGeVector3d::kXAxis;
            extLineDir = slanted ? rotated(PvGeVector3d::kYAxis, oblique - kPi / 2.0) : PvGeVector3d::kYAxis;
        }
        splitPoint2 = dimLinePoint;
        splitPoint1 = p1 + (splitPoint2 - p2);
        if (!splitPoint1.isEqualTo(p1))
            extLineDir = splitPoint1 - p1;
    } else {
        extLineDir = rotated(PvGeVector3d::kYAxis, slanted ? rotation - (kPi / 2.0 - oblique) : rotation);
        dimLineDir = rotated(PvGeVector3d::kXAxis, rotation);
        dimLinePoint = crossing(p2, extLineDir, dimLinePoint, dimLineDir, dimLinePoint);
        splitPoint1 = crossing(p1, extLineDir, dimLinePoint, dimLineDir, p1);
        splitPoint2 = dimLinePoint;
        if (!splitPoint1.isEqualTo(splitPoint2))
            dimLineDir = splitPoint2 - splitPoint1;
        if (!splitPoint1.isEqualTo(p1))
            extLineDir = splitPoint1 - p1;
    }
    arrowTip1 = splitPoint1;
    arrowTip2 = splitPoint2;
    dimLineMidpoint = {(splitPoint1.x + splitPoint2.x) / 2.0, (splitPoint1.y + splitPoint2.y) / 2.0, 0.0};
    dimLineDir = unit(dimLineDir);
    extLineDir = unit(extLineDir);
    dimLineHorizontal = dimLineDir.isCodirectionalTo(textXAxis) || dimLineDir.isCodirectionalTo(-textXAxis);
}

void PvAlignedRecomputorEngine::makeTextReadable()
{
    const double x = textDirection.dotProduct(textXAxis);
    const double y = textDirection.dotProduct(textYAxis);
    if (std::abs(x) > kVerticalText ? x < 0.0 : y < 0.0)
        textDirection.negate();
}

// Text extents

double PvAlignedRecomputorEngine::textHalfExtentAlong() const
{
    const double w = textWidth(true) / 2.0;
    const double h = textHeight(true) / 2.0;
    const double framing = textFramed ? textGap : 0.0;
    // An empty box reaches nowhere.
    if (!(w > 0.0) && !(h > 0.0))
        return framing;
    double a = textUpDirection.angleTo(textXAxis);
    if (a > kPi / 2.0)
        a = kPi - a;
    return std::hypot(w, h) * std::cos(a - std::atan2(h, w)) + framing;
}

int PvAlignedRecomputorEngine::intersectTextBoxWithLine(PvGePoint3d& first, PvGePoint3d& second,
                                                        bool useArrowTips) const
{
    const double hw = textWidth(true) / 2.0;
    const double hh = textHeight(true) / 2.0;
    const PvGePoint3d c(textPosition.x, textPosition.y, 0.0);
    const PvGeMatrix3d turn = PvGeMatrix3d::rotation(textAngle, PvGeVector3d::kZAxis, c);
    const auto corner = [&](double x, double y) { return turn * PvGePoint3d(c.x + x, c.y + y, 0.0); };
    const PvGePoint3d bottomLeft = corner(-hw, -hh);
    const PvGePoint3d topLeft = corner(-hw, hh);
    const PvGePoint3d topRight = corner(hw, hh);
    const PvGePoint3d bottomRight = corner(hw, -hh);
    const std::array<std::pair<PvGePoint3d, PvGePoint3d>, 4> edges = {
        {{bottomLeft, topLeft}, {topLeft, topRight}, {topRight, bottomRight}, {bottomRight, bottomLeft}}};
    const PvGePoint3d start = useArrowTips ? arrowTip1 : c - dimLineDir * (2.0 * hw);
    const PvGePoint3d end = useArrowTips ? arrowTip2 : c + dimLineDir * (2.0 * hw);

    std::vector<PvGePoint3d> found;
    for (const auto& [a, b] : edges) {
        PvGePoint3d at;
        if (segmentsCross(start, end, a, b, at))
            found.push_back(at);
    }
    if (!found.empty())
        first = found.front();
    if (found.size() == 2) {
        second = found[1];
    } else if (found.size() > 2) {
        const auto other = std::find_if(found.begin() + 1, found.end(),
                                        [&](const PvGePoint3d& point) { return !point.isEqualTo(found.front()); });
        if (other != found.end())
            second = *other;
    }
    return static_cast<int>(found.size());
}

double PvAlignedRecomputorEngine::textExtentAlongDimLine()
{
    if (!cachedTextExtentValid) {
        calcTextBox();
        PvGePoint3d first;
        PvGePoint3d second;
        cachedTextExtent = intersectTextBoxWithLine(first, second, false) == 2 ? first.distanceTo(second) : 0.0;
        cachedTextExtentValid = true;
    }
    return cachedTextExtent;
}

double PvAlignedRecomputorEngine::textExtentAlongXAxis()
{
    const PvGeVector3d along = dimLineDir;
    dimLineDir = PvGeVector3d::kXAxis;
    const double extent = textExtentAlongDimLine();
    dimLineDir = along;
    return extent;
}

double PvAlignedRecomputorEngine::halfWidthForRotation(bool alongX)
{
    if (!hasTextRotation)
        return textWidth(true) / 2.0;
    return (alongX ? textExtentAlongXAxis() : textExtentAlongDimLine()) / 2.0;
}

// Fit

void PvAlignedRecomputorEngine::checkFit(bool withText, bool withArrows, bool withGap)
{
    const double room = splitPoint1.distanceTo(splitPoint2);
    calcTextBox();
    const double width = textWidth(true);
    const double gap = withGap ? textGap : 0.0;
    if (withArrows) {
        if (withText) {
            const double along = hasTextRotation ? textExtentAlongDimLine() : width;
            if (room > along + arrowSize1 + arrowSize2 + 2.0 * gap)
                textAndArrowsFit = true;
            else
                textAndArrowsFitInside = false;
        }
        if (room >= arrowSize1 + arrowSize2 + 2.0 * textGap)
            arrowsFit = true;
    }
    if (withText) {
        const double along = hasTextRotation ? textBoxExtentAlongLine() : width;
        if (along < room) {
            textFits = true;
            textWiderThanArrows = along >= 2.0 * arrowFitSize + 2.0 * textGap;
        }
    }
}

void PvAlignedRecomputorEngine::fitTextAndArrows(int fit, bool dimtix)
{
    if (dimtih && !dimLineHorizontal && dimjust < 3)
        hasTextRotation = true;
    if (dimjust >= 3) {
        calcTextBox();
        if (splitPoint1.distanceTo(splitPoint2) >= arrowSize1 + arrowSize2 + 2.0 * textGap)
            arrowsFit = true;
        if (!arrowsFit)
            dimLineInside = false;
        return;
    }
    bool inLine = true;
    if (dimtad == 0 && std::abs(dimtvp) > kZeroTvp && dimtvp > kTvpClearOfLine)
        inLine = false;
    if (dimtad == 2 || dimtad == 3 || ((dimtad == 1 || dimtad == 4) && !hasTextRotation))
        inLine = false;
    const bool turned = !isZero(textAngle) || (dimtad < 2 && dimtih && !dimLineHorizontal);
    if (inLine || (turned && dimtvp <= kTvpClearOfLine)) {
        checkFit(true, true, true);
    } else {
        checkFit(true, true, false);
        textAndArrowsFit = arrowsFit && textFits;
    }
    if (dimtix) {
        textInside = true;
        dimLineInside = textAndArrowsFit;
    } else {
        applyFit(fit);
    }
    if (isZero(textAngle)) {
        const bool horizontal = textInside ? dimtih : dimtoh;
        if (horizontal)
            horizontalText = true;
        else
            hasTextRotation = false;
    }
}

// Text at its default position

void PvAlignedRecomputorEngine::placeText(int dimtmove, double dimexe)
{
    textExtentAlongDimLine();
    if (textInside) {
        placeTextInside(dimexe);
        bool applies = true;
        if (dimtad == 0) {
            applies = std::abs(dimtvp) > kZeroTvp && (dimLineHorizontal || !hasTextRotation);
        } else {
            if (hasTextRotation)
                applies = horizontalText;
            if ((dimtad == 1 || dimtad == 4) && horizontalText)
                applies = applies && !hasTextRotation;
        }
        if (applies)
            offsetTextVertically();
        if (dimjust > 2)
            textInside = false;
        else if (dimtad == 0)
            clipAtText = dimtvp <= kTvpClearOfLine;
        else
            clipAtText = hasTextRotation && !applies;
    } else {
        clipAtText = false;
        if (dimjust < 3 && (dimtmove == 1 || dimtmove == 2)) {
            moveTextOverDimLine(dimtmove, dimexe);
            if (horizontalText)
                textDirection = textXAxis;
            return;
        }
        placeTextOutside();
    }
    requestedTextPosition = textPosition;
}

void PvAlignedRecomputorEngine::placeTextInside(double dimexe)
{
    double half = textWidth(true) / 2.0;
    int justification = dimjust;
    if ((justification == 1 || justification == 2) && !textAndArrowsFitInside)
        justification = 0;
    switch (justification) {
    case 0:
        if (std::abs(arrowSize1 - arrowSize2) > kZero)
            textPosition += dimLineDir * (isZero(arrowSize1) ? -arrowFitSize / 2.0 : arrowFitSize / 2.0);
        else
            textPosition = dimLineMidpoint;
        textDirection = dimLineDir;
        break;
    case 1:
    case 2: {
        if (hasTextRotation)
            half = textExtentAlongDimLine() / 2.0;
        const double start = oneHalfSuppressed && dimtad != 0 ? arrowFitSize : arrowFitSize + textGap;
        textPosition =
            justification == 1 ? splitPoint1 + dimLineDir * (start + half) : splitPoint2 - dimLineDir * (start + half);
        textDirection = dimLineDir;
        break;
    }
    default: {
        const bool first = justification == 3;
        PvGeVector3d along = first ? splitPoint1 - dimLineStart : splitPoint2 - dimLineEnd;
        if (along.length() <= kZero)
            along = perpendicular(dimLineDir);
        const PvGePoint3d& split = first ? splitPoint1 : splitPoint2;
        textPosition = split + unit(along) * (half + dimexe);
        textDirection = along;
        splitCount = 1;
        break;
    }
    }
    if (horizontalText)
        textDirection = textXAxis;
    else
        makeTextReadable();
    textDirection = unit(textDirection);
}

void PvAlignedRecomputorEngine::offsetTextVertically()
{
    if (hasTextRotation && isZero(textAngle) && dimtad == 1 && !dimLineDir.isCodirectionalTo(textDirection) &&
        !dimLineDir.isCodirectionalTo(-textDirection)) {
        // Horizontal text on a sloped line stays centred on it.
        clipAtText = true;
        return;
    }
    if (dimtad == 0) {
        clipAtText = true;
        if (std::abs(dimtvp) <= kZeroTvp)
            return;
        calcTextOffsetDirection();
        textPosition += textUpDirection * verticalTextOffset();
        extendExtLineUnderText();
        if (dimtvp > kTvpClearOfLine || dimjust >= 3)
            clipAtText = false;
        return;
    }
    if (dimtad > 4)
        return;
    if (hasTextRotation && !isZero(textAngle) && dimjust > 2)
        return;
    calcTextOffsetDirection();
    textPosition += textUpDirection * (dimtad == 4 ? -verticalTextOffset() : verticalTextOffset());
    clipAtText = false;
    if (!(hasTextRotation && !isZero(textAngle)))
        extendExtLineUnderText();
}

void PvAlignedRecomputorEngine::calcTextOffsetDirection()
{
    PvGeVector3d u = dimLineDir;
    if (u.isEqualTo(PvGeVector3d::kYAxis))
        u.negate();
    PvGeVector3d v = textUpDirection;
    if (dimtad == 0 && std::abs(dimtvp) > kZeroTvp) {
        if (dimjust > 2) {
            v = perpendicular(textDirection);
            if (!(textDirection.y > 0.0))
                v.negate();
        } else {
            v = perpendicular(u);
            if (v.y < 0.0 || isZero(v.y))
                v.negate();
        }
    } else if (dimtad == 1 || dimtad == 3 || dimtad == 4) {
        if (dimjust < 3 || userPositioned) {
            if (!horizontalText) {
                v = perpendicular(textDirection);
            } else if (!textInside) {
                v = textYAxis;
            } else {
                v = perpendicular(u);
                if (isZero(v.y))
                    v = -textXAxis;
                else if (v.y < 0.0)
                    v.negate();
            }
        } else {
            v = perpendicular(textDirection);
            if (textDirection.y <= 0.0)
                v.negate();
        }
    } else if (dimtad == 2) {
        v = perpendicular(u);
        if (v.dotProduct(extLineDir) < 0.0)
            v.negate();
        if (!textInside && horizontalText)
            v = textYAxis.dotProduct(v) > 0.0 ? textYAxis : -textYAxis;
        if (dimjust > 2 && !userPositioned)
            v = perpendicular(v);
    }
    textUpDirection = v;
}

double PvAlignedRecomputorEngine::verticalTextOffset() const
{
    if (dimtad == 0)
        return std::abs(dimtvp) <= kZeroTvp ? 0.0 : textHeight(false) * dimtvp;
    if (!isZero(textAngle))
        return 0.0;
    const double framing = textFramed ? textGap : 0.0;
    if (!userPositioned) {
        if (horizontalText && dimjust < 3)
            return textHalfExtentAlong();
        return textHeight(true) / 2.0 + framing;
    }
    if (horizontalText && textInside) {
        if (dimtad == 1 && !dimLineHorizontal)
            return 0.0;
        return textHalfExtentAlong();
    }
    return textHeight(true) / 2.0 + framing;
}

void PvAlignedRecomputorEngine::extendExtLineUnderText()
{
    if (hasTextRotation || (dimjust != 3 && dimjust != 4))
        return;
    const bool first = dimjust == 3;
    PvGePoint3d& split = first ? splitPoint1 : splitPoint2;
    PvGeVector3d along = split - (first ? dimLineStart : dimLineEnd);
    if (along.length() <= kZero)
        along = perpendicular(dimLineDir);
    split += unit(along) * textWidth(true);
}

void PvAlignedRecomputorEngine::placeTextOutside()
{
    if (dimjust > 2)
        return;
    if (dimtoh && !dimLineHorizontal)
        placeTextOutsideHorizontal();
    else
        placeTextOutsideAligned(arrowSize1 > arrowSize2 ? arrowSize1 : arrowSize2);
}

void PvAlignedRecomputorEngine::placeTextOutsideAligned(double arrowSize)
{
    const double outside = dimLineInside ? 0.0 : arrowFitSize;
    const double half = (hasTextRotation ? textExtentAlongDimLine() : textWidth(true)) / 2.0;
    const bool beyondFirst = dimjust == 1 || textOnFirstSide;
    const PvGePoint3d base = beyondFirst ? arrowTip1 : arrowTip2;
    const PvGeVector3d direction = beyondFirst ? -dimLineDir : dimLineDir;
    textPosition = base + direction * (half + arrowFitSize + outside);
    textDirection = direction;
    makeTextReadable();

    hasLanding = true;
    if (!hasTextRotation && dimtad != 0) {
        calcTextOffsetDirection();
        offsetTextVertically();
        const bool flipped = dimjust == 1 ? flipArrow1 : flipArrow2;
        const double size = dimjust == 1 ? arrowSize1 : arrowSize2;
        const double s2 = flipped ? outside : 0.0;
        const double s1 = !flipped && !isZero(size) ? outside : 0.0;
        landingStart = base + direction * s1;
        landingEnd = landingStart + direction * (textWidth(true) + arrowFitSize + s2);
    } else {
        const PvGeVector3d outward = dimjust == 1 ? -dimLineDir : dimLineDir;
        landingStart = dimLineInside ? base : base + outward * arrowSize;
        landingEnd = landingStart + outward * arrowFitSize;
    }
}

void PvAlignedRecomputorEngine::placeTextOutsideHorizontal()
{
    double a = dimLineDir.angleTo(textXAxis);
    PvGeVector3d x = textXAxis;
    const double rest = kPi / 2.0 - a;
    if (rest < -kZero || (isZero(rest) && dimLineDir.y < 0.0)) {
        a = kPi - a;
        x = -x;
    }
    const bool steep = a > kSteepLine && !textOnFirstSide;
    double extra = steep && dimtad == 0 ? arrowFitSize : 0.0;
    double half = textWidth(true) / 2.0;
    if (!isZero(textAngle)) {
        if (steep) {
            cachedTextExtentValid = false;
            half = textExtentAlongXAxis() / 2.0;
            extra = arrowFitSize;
        } else {
            half = textExtentAlongDimLine() / 2.0;
        }
    }
    const double offset = arrowFitSize + (dimLineInside ? 0.0 : arrowFitSize);
    PvGePoint3d tailEnd;
    if (dimjust == 1) {
        textPosition = arrowTip1 - dimLineDir * offset - x * (extra + half);
        tail1Start = arrowTip1 - (dimLineInside ? PvGeVector3d() : dimLineDir * arrowSize1);
        tail1End = tail1Start - dimLineDir * arrowFitSize;
        hasTail1 = true;
        tailEnd = tail1End;
        x = -x;
    } else {
        textPosition = textOnFirstSide ? arrowTip1 - dimLineDir * offset - x * (extra + half)
                                       : arrowTip2 + dimLineDir * offset + x * (extra + half);
        tail2Start = arrowTip2 + (dimLineInside ? PvGeVector3d() : dimLineDir * arrowSize2);
        tail2End = tail2Start + dimLineDir * arrowFitSize;
        hasTail2 = true;
        tailEnd = tail2End;
    }
    if (steep) {
        hasLanding = true;
        landingStart = tailEnd;
        const double length = dimtad == 0 || !isZero(textAngle) ? arrowFitSize : textWidth(false) + textGap;
        landingEnd = tailEnd + x * length;
    }
    if (dimtad != 0 && isZero(textAngle))
        textPosition += textYAxis * (dimtad == 4 ? -verticalTextOffset() : verticalTextOffset());
}

void PvAlignedRecomputorEngine::moveTextOverDimLine(int dimtmove, double dimexe)
{
    if (dimtmove == 2) {
        double k = 1.5 * textGap + dimexe + textHeight(false) / 2.0;
        if (extLineDir.y < 0.0)
            k += textHeight(false);
        textPosition = dimLineMidpoint + extLineDir * k;
        textDirection = dimLineDir;
        makeTextReadable();
        requestedTextPosition = textPosition;
    } else {
        const std::int16_t keptTad = dimtad;
        const bool keptRotation = hasTextRotation;
        if (!isZero(textAngle))
            dimtad = 0;
        PvGeVector3d e = extLineDir;
        PvGeVector3d s = dimLineDir;
        const bool alongLine = !hasTextRotation && !horizontalText;
        if (alongLine) {
            textDirection = dimLineDir;
            makeTextReadable();
            if (dimLineDir.x > 0.0)
                s = -dimLineDir;
        } else {
            textDirection = s = textXAxis;
            e = splitPoint2 - dimLineEnd;
            e.tryNormalize();
            if (!(e.x < -kZero))
                s = -textXAxis;
        }
        const double h = textHeight(false) / 2.0;
        double k = 0.0;
        if (fixedTextSize) {
            k = 2.5 * textGap + dimexe + secondLineHeight / 2.0 + h;
        } else if (alongLine) {
            k = 1.5 * textGap + dimexe + h;
        } else {
            k = 0.5 * textGap + dimexe + textHeight(false);
            if (s.isCodirectionalTo(-e)) {
                k += textHeight(false);
                textMovedAway = true;
            }
        }
        const double ownHeight = 2.0 * h + (fixedTextSize ? 2.0 * textGap + secondLineHeight : 0.0);
        if (alongLine ? extLineDir.y <= 0.0 : extLineDir.y < 0.0)
            k += ownHeight;
        const double slant = alongLine ? std::tan(kLeaderSlant) * k : 0.0;
        const double sideways = (dimtad == 0 ? 3.0 * textGap : textGap) + slant;
        const PvGePoint3d anchor = dimLineMidpoint + e * k - s * sideways;
        double lead = 0.0;
        if (!textInside && !(k - textGap < arrowFitSize)) {
            if (isZero(textAngle))
                hasTextRotation = false;
            setLeaderPoints(anchor, -s);
            hasLeader = true;
            lead = textWidth(false) / 2.0;
        }
        const double v = dimtad == 0 ? 0.0 : textGap + h + (textFramed ? textGap : 0.0);
        textPosition = anchor - s * lead + unit(perpendicular(textDirection)) * v;
        requestedTextPosition = textPosition + (hasLeader ? s * (textWidth(false) / 2.0) : PvGeVector3d());
        hasTextRotation = keptRotation;
        dimtad = keptTad;
    }
    textInside = true;
    clipAtText = false;
    splitCount = 1;
}

void PvAlignedRecomputorEngine::setLeaderPoints(const PvGePoint3d& point, const PvGeVector3d& direction)
{
    if (dimtad == 0 || hasTextRotation) {
        leaderStart = point - direction * textGap;
        leaderBend = leaderStart - direction * (2.0 * textGap);
    } else {
        // The landing runs under the whole text.
        leaderStart = point + direction * (textWidth(false) + textGap);
        leaderBend = point - direction * textGap;
    }
    leaderEnd = dimLineMidpoint;
}
