#include "kernel/db/entities/dimrecompute/PvOrdinateDimRecomputor.h"

#include "kernel/db/annotation/PvDbDimensionObjectContextData.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/dimensions/PvDbDimension.h"
#include "kernel/db/entities/dimrecompute/PvRecomputorEngine.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTableRecord.h"
#include "kernel/runtime/PvError.h"

#include <cmath>
#include <optional>

PV_DEFINE_CLASS(PvOrdinateDimRecomputor);

namespace {

constexpr double kZeroLength = 1e-10;
/// How far beyond the box's corner the segments of the text search reach.
constexpr double kSearchReach = 1.1;

const PvDbOrdinateDimension& ordinateOf(const PvDbDimension& dimension)
{
    return *pvStrictCast<PvDbOrdinateDimension>(&dimension);
}

/// Where the segment crosses the line x = c between y0 and y1, if it does.
std::optional<PvGePoint3d> segmentCrossesVertical(PvGePoint3d a, PvGePoint3d b, double c, double y0, double y1)
{
    if (a.x > b.x)
        std::swap(a, b);
    if (!(a.x <= c && c <= b.x) || !(std::abs(b.x - a.x) > kZeroLength))
        return std::nullopt;
    const double y = a.y + (b.y - a.y) * (c - a.x) / (b.x - a.x);
    if (y < std::min(y0, y1) || y > std::max(y0, y1))
        return std::nullopt;
    return PvGePoint3d(c, y, 0.0);
}

PvGePoint3d swapped(const PvGePoint3d& point)
{
    return {point.y, point.x, point.z};
}

/// A box of that half size about the centre.
PvGeExtents3d boxAbout(const PvGePoint3d& center, double halfWidth, double halfHeight)
{
    return {{center.x - halfWidth, center.y - halfHeight, 0.0}, {center.x + halfWidth, center.y + halfHeight, 0.0}};
}

/// The turn about `center` that brings `direction` onto the X axis.
PvGeMatrix3d alignWithX(const PvGeVector3d& direction, const PvGePoint3d& center)
{
    return PvGeMatrix3d::rotation(-PvGeVector3d::kXAxis.angleTo(direction, PvGeVector3d::kZAxis), PvGeVector3d::kZAxis,
                                  center);
}

PvGeVector3d perpendicular(const PvGeVector3d& direction)
{
    return PvGeVector3d::kZAxis.crossProduct(direction);
}

} // namespace

void PvOrdinateDimRecomputor::getDimParams(const PvDbDimension& dimension, const PvDbDimensionObjectContextData* data)
{
    PvDimRecomputor::getDimParams(dimension, data);
    const PvDbOrdinateDimension& ordinate = ordinateOf(dimension);
    featureLocation = ordinate.featureLocation();
    leaderEndPoint = data ? data->defPoint2() : ordinate.leaderEndPoint();
    isXType = ordinate.isUsingXAxis();
    dimLinePoint = data ? data->defPoint() : ordinate.originPoint();
}

void PvOrdinateDimRecomputor::mapLengths(const LengthMap& map)
{
    PvDimRecomputor::mapLengths(map);
    featureLocation = map.world(featureLocation);
    leaderEndPoint = map.world(leaderEndPoint);
}

void PvOrdinateDimRecomputor::setDimParams(PvDbDimension& dimension, PvDbDimensionObjectContextData* data)
{
    PvDimRecomputor::setDimParams(dimension, data);
    auto& ordinate = const_cast<PvDbOrdinateDimension&>(ordinateOf(dimension));
    ordinate.setFeatureLocation(featureLocation);
    if (!data || data->isDefaultContextData()) {
        ordinate.setLeaderEndPoint(leaderEndPoint);
        ordinate.setOriginPoint(dimLinePoint);
    }
    if (data) {
        data->setDefPoint2(leaderEndPoint);
        data->setDefPoint(dimLinePoint);
    }
    ordinate.setUsingXAxis(isXType);
}

void PvOrdinateDimRecomputor::calcMeasurement(const PvDbDimStyleTableRecord&)
{
    const PvGeMatrix3d toPlane =
        PvGeMatrix3d::rotation(horizontalRotation, PvGeVector3d::kZAxis) * PvGeMatrix3d::worldToPlane(normal);
    const PvGeVector3d offset = toPlane * featureLocation - toPlane * dimLinePoint;
    measurement = std::abs(isXType ? offset.x : offset.y) * dimlfac;
}

void PvOrdinateDimRecomputor::segmentBoxIntersections(const PvGePoint3d& start, const PvGePoint3d& end,
                                                      const PvGeExtents3d& box, std::vector<PvGePoint3d>& points)
{
    const PvGePoint3d& lo = box.minPoint();
    const PvGePoint3d& hi = box.maxPoint();
    for (const double x : {lo.x, hi.x}) {
        if (const auto point = segmentCrossesVertical(start, end, x, lo.y, hi.y))
            points.push_back(*point);
    }
    for (const double y : {lo.y, hi.y}) {
        if (const auto point = segmentCrossesVertical(swapped(start), swapped(end), y, lo.x, hi.x))
            points.push_back(swapped(*point));
    }
}

void PvOrdinateDimRecomputor::buildDimBlock(PvDbEntityPtrArray& entities, const PvDbDimStyleTableRecord& style)
{
    const double signedGap = scaled(style, style.dimgap());
    const PvGeMatrix3d toPlane = PvGeMatrix3d::worldToPlane(normal);
    PvGePoint3d leaderEnd = toPlane * leaderEndPoint;
    PvGePoint3d feature = toPlane * featureLocation;
    PvGePoint3d origin = toPlane * dimLinePoint;
    const double elevation = leaderEnd.z;
    leaderEnd.z = feature.z = origin.z = 0.0;

    PvGeVector3d textX;
    PvGeVector3d textY;
    horizontalDirections(textX, textY);
    PvGeVector3d toFeature = isXType ? textY : textX;
    const bool followsText = userTextPosition && style.dimtmove() != 2;
    const PvGePoint3d textAt = followsText ? PvGePoint3d(textPosition.x, textPosition.y, 0.0) : leaderEnd;
    const double side = (textAt - feature).dotProduct(toFeature);
    if (side > 0.0 || (userTextPosition && std::abs(side) <= kZeroLength))
        toFeature.negate();

    const int dimtad = style.dimtad();
    const double jog = 2.0 * scaled(style, style.dimasz());
    const bool textAbove = dimtad >= 1 && std::abs(textRotation) <= kZeroLength;

    PvRecomputorEngine engine;
    engine.setTextParams(style.dimjust(), dimtad, signedGap);
    const double gap = std::abs(signedGap);
    const PvSmartPtr<PvDbMText> text = makeMeasurementText(style);
    engine.textPosition = {textPosition.x, textPosition.y, 0.0};
    engine.calcTextExtents(text.get(), false);
    PvSmartPtr<PvDbMText> label;
    PvSmartPtr<PvDbMText> rate;
    if (isInspection) {
        engine.setInspectionParams(inspectionFlags & kShowLabel, inspectionFlags & kShowRate,
                                   inspectionFlags & (kFrameRound | kFrameAngular));
        if (text) {
            makeInspectionTexts(label, rate, style);
            engine.calcInspectionExtents(label.get(), rate.get(), true);
        }
    }

    PvGeVector3d textDirection = !isXType || std::abs(textRotation) > kZeroLength ? textX : textY;
    textDirection.rotateBy(textRotation, PvGeVector3d::kZAxis);
    const PvGeVector3d up = perpendicular(textDirection) * (dimtad == 4 ? -1.0 : 1.0);
    const double textHeight = engine.textHeight(true);
    const double halfWidth = engine.textWidth(false) / 2.0 + gap;
    const double lift = textHeight / 2.0 + (engine.textFramed ? gap : 0.0);

    if (text) {
        if (!userTextPosition) {
            // The box's edge touches the leader's end, on the side away from the feature.
            const PvGeMatrix3d turn = alignWithX(textDirection, leaderEnd);
            const PvGeExtents3d box = boxAbout(leaderEnd, halfWidth, textHeight / 2.0);
            const double reach = kSearchReach * leaderEnd.distanceTo(box.maxPoint());
            std::vector<PvGePoint3d> crossings;
            segmentBoxIntersections(leaderEnd, leaderEnd + (turn * toFeature) * reach, box, crossings);
            if (crossings.size() == 1) {
                const PvGePoint3d edge = turn.inverse() * crossings.front();
                const PvGePoint3d placed = leaderEnd + (leaderEnd - edge);
                textPosition = {placed.x, placed.y, elevation};
            }
            if (textAbove)
                textPosition += up * lift;
        }
        text->setLocation({textPosition.x, textPosition.y, 0.0});
        text->setDirection(textDirection);
        engine.textPosition = textPosition;
        engine.textDirection = textDirection;
    }

    // A text that the user placed draws the leader's end after it; without a text, the end stays where it is.
    if (followsText && text) {
        const PvGePoint3d center = text->location();
        const PvGeMatrix3d turn = alignWithX(text->direction(), center);
        const PvGeExtents3d box = boxAbout(center, halfWidth, textHeight / 2.0);
        const double reach = kSearchReach * center.distanceTo(box.maxPoint());
        const PvGeVector3d along = turn * toFeature;
        std::vector<PvGePoint3d> crossings;
        segmentBoxIntersections(center - along * reach, center + along * reach, box, crossings);
        // A box of no size has no edge to meet: the leader keeps its end.
        if (!crossings.empty()) {
            const PvGeMatrix3d back = turn.inverse();
            PvGePoint3d nearest = back * crossings.front();
            for (const PvGePoint3d& crossing : crossings) {
                const PvGePoint3d candidate = back * crossing;
                if (candidate.distanceTo(feature) < nearest.distanceTo(feature))
                    nearest = candidate;
            }
            leaderEnd = nearest;
            if (textAbove)
                leaderEnd -= perpendicular(textDirection) * lift;
            leaderEndPoint = PvGeMatrix3d::planeToWorld(normal) * PvGePoint3d(leaderEnd.x, leaderEnd.y, elevation);
        }
    }

    // The leader in the frame where it runs along X from its end towards the feature.
    const PvGeMatrix3d frame = alignWithX(toFeature, leaderEnd);
    const PvGeMatrix3d back = frame.inverse();
    PvGePoint3d end = frame * leaderEnd;
    const PvGePoint3d featureInFrame = frame * feature;
    const PvGePoint3d jogStart = end + PvGeVector3d(jog, 0.0, 0.0);
    PvGePoint3d jogEnd(jogStart.x, jogStart.y + (featureInFrame.y - end.y), jogStart.z);
    jogEnd.x += jog;
    if (featureInFrame.x - jogEnd.x < jog)
        jogEnd.x = featureInFrame.x - jog;
    if (textAbove)
        end.x -= (text ? engine.textWidth(false) : 0.0) + gap;

    const double exo = scaled(style, style.dimexo());
    const auto addLine = [&](const PvGePoint3d& from, const PvGePoint3d& to) {
        auto line = pvCreate<PvDbLine>(back * from, back * to);
        line->setColor(style.dimclre());
        line->setLineWeight(style.dimlwe());
        line->setLinetype(extLine2LinetypeId);
        line->setLinetypeScale(linetypeScale);
        line->setTransparency(transparency);
        entities.push_back(line);
    };
    const PvGePoint3d fromFeature = featureInFrame - PvGeVector3d(exo, 0.0, 0.0);
    if (std::abs(jogStart.y - jogEnd.y) <= kZeroLength && std::abs(jogStart.y - end.y) <= kZeroLength) {
        addLine(fromFeature, end);
    } else {
        const bool fixedLength = dimfxlon && std::abs(jogEnd.x - featureInFrame.x) > exo + fixedExtLineLength;
        addLine(fixedLength ? jogEnd + PvGeVector3d(fixedExtLineLength, 0.0, 0.0) : fromFeature, jogEnd);
        addLine(jogEnd, jogStart);
        addLine(jogStart, end);
    }

    if (!isInspection) {
        if (text) {
            entities.push_back(text);
            makeTextBox(style, *text, entities);
        }
    } else {
        appendInspectionTexts(style, engine, textDirection, text, label, rate, entities);
    }

    makeDefinitionPoint(feature, entities);
    makeDefinitionPoint(leaderEnd, entities);
    makeDefinitionPoint(origin, entities);
}
