#include "kernel/db/entities/dimrecompute/PvDimRecomputor.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/annotation/PvDbDimensionObjectContextData.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbArc.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/curves/PvDbPoint.h"
#include "kernel/db/entities/dimensions/PvDbDimRoundTrip.h"
#include "kernel/db/entities/dimensions/PvDbDimension.h"
#include "kernel/db/entities/dimrecompute/PvRecomputorEngine.h"
#include "kernel/db/entities/meshes/PvDbSolid.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/tables/PvDbSymbolTableRecord.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTableRecord.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/runtime/PvError.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

PV_DEFINE_CLASS(PvDimRecomputor, .isAbstract = true);

namespace {

constexpr double kPi = std::numbers::pi;

/// The DIMSCALE that a build takes for a negative one.
constexpr double kRefusedScaleBuildsAt = 1.0;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
/// Lengths and components at most this far from 0 are 0.
constexpr double kZeroLength = 1e-10;
/// A text rotation this small is none.
constexpr double kZeroTextRotation = 1e-5;
/// Line spacing factors outside this range fall back to single spacing.
constexpr double kMinLineSpacing = 0.25;
constexpr double kMaxLineSpacing = 4.0;
/// How far a text's background fill reaches beyond it, by the drawing's units.
constexpr double kMetricFillScale = 1.1;
constexpr double kImperialFillScale = 1.25;
/// A default arrowhead is a third as wide as it is long.
constexpr double kArrowHalfWidth = 1.0 / 6.0;

constexpr std::array<PvStringView, 6> kArrowsWithoutRoom = {u"_None",     u"_Oblique",  u"_ArchTick",
                                                            u"_DotSmall", u"_Integral", u"_Small"};

bool isZero(double value)
{
    return std::abs(value) <= kZeroLength;
}

PvGePoint3d inPlane(const PvGeVector3d& normal, const PvGePoint3d& world)
{
    return PvGeMatrix3d::worldToPlane(normal) * world;
}

} // namespace

double PvDimRecomputor::scaled(const PvDbDimStyleTableRecord& style, double length)
{
    return length * style.dimscale();
}

double PvDimRecomputor::textHeightAtOwnSize(const PvDbDimStyleTableRecord& style) const
{
    return scaled(style, style.dimtxt()) / lengthScale;
}

// Reading and writing the dimension

void PvDimRecomputor::readBuildStyle(const PvDbDimension& dimension, PvDbDimStyleTableRecord& style)
{
    dimension.getDimstyleData(style);
    if (style.dimscale() < 0.0)
        style.setDimscale(kRefusedScaleBuildsAt);
}

void PvDimRecomputor::getDimParams(const PvDbDimension& dimension, const PvDbDimensionObjectContextData* data)
{
    linetypeId = dimension.linetypeId();
    linetypeScale = dimension.linetypeScale();
    lineWeight = dimension.lineWeight();
    transparency = dimension.transparency();
    database = dimension.database();

    // Every variable as the dimension sees it, read at once.
    PvDbDimStyleTableRecord effective;
    readBuildStyle(dimension, effective);

    // A negative DIMLFAC applies to paper space only: in model space it is 1.
    const double lfac = effective.dimlfac();
    const bool inModelSpace = database && dimension.ownerId() && dimension.ownerId() == database->getModelSpaceId();
    dimlfac = inModelSpace ? (lfac < 0.0 ? 1.0 : lfac) : std::abs(lfac);

    dimtaln = dimension.getDimtaln();
    normal = dimension.normal();
    userTextPosition = data ? !data->isDefaultTextPosition() : !dimension.isUsingDefaultTextPosition();
    dimText = dimension.dimensionText();
    if (data) {
        textPosition = {data->textLocation().x, data->textLocation().y, dimension.elevation()};
        hasContextData = true;
    } else {
        textPosition = inPlane(normal, dimension.textPosition());
    }
    horizontalRotation = dimension.horizontalRotation();
    textRotation = data ? data->textRotation() : dimension.textRotation();
    if (std::abs(textRotation) <= kZeroTextRotation)
        textRotation = 0.0;
    textLineSpacingStyle = dimension.textLineSpacingStyle();
    textLineSpacingFactor = dimension.textLineSpacingFactor();
    textAttachment = dimension.textAttachment();
    dimtfill = effective.dimtfill();
    dimtfillclr = effective.dimtfillclr();
    dimfxlon = effective.dimfxlon();
    fixedExtLineLength = effective.dimscale() * effective.dimfxl();
    const auto orOwn = [this](PvDbObjectId id) { return id ? id : linetypeId; };
    dimLinetypeId = orOwn(effective.dimltype());
    extLine1LinetypeId = orOwn(effective.dimltex1());
    extLine2LinetypeId = orOwn(effective.dimltex2());
    flipArrow1 = data ? data->isArrow1Flipped() : dimension.flipArrow1();
    flipArrow2 = data ? data->isArrow2Flipped() : dimension.flipArrow2();
    isInspection = pvGetDimInspection(dimension);
    inspectionFlags = pvGetDimInspectionFlags(dimension);
    inspectionLabel = pvGetDimInspectionText1(dimension);
    inspectionRate = pvGetDimInspectionText2(dimension);
}

void PvDimRecomputor::setDimParams(PvDbDimension& dimension, PvDbDimensionObjectContextData* data)
{
    if (data) {
        data->setTextLocation(textPosition.convert2d());
        if (!data->isDefaultContextData())
            return;
    }
    dimension.setTextPosition(PvGeMatrix3d::planeToWorld(normal) * textPosition);
}

PvGePoint3d PvDimRecomputor::LengthMap::world(const PvGePoint3d& point) const
{
    return PvGePoint3d::kOrigin + ((point - PvGePoint3d::kOrigin) + before) * factor + after;
}

PvGePoint3d PvDimRecomputor::LengthMap::plane(const PvGePoint3d& point) const
{
    return PvGePoint3d::kOrigin + ((point - PvGePoint3d::kOrigin) + planeBefore) * factor + planeAfter;
}

PvGeMatrix3d PvDimRecomputor::LengthMap::planeMatrix() const
{
    return PvGeMatrix3d::translation(planeAfter) * PvGeMatrix3d::scaling(factor) *
           PvGeMatrix3d::translation(planeBefore);
}

PvDimRecomputor::LengthMap PvDimRecomputor::LengthMap::inverse() const
{
    return {.factor = 1.0 / factor,
            .before = -after,
            .after = -before,
            .planeBefore = -planeAfter,
            .planeAfter = -planeBefore};
}

void PvDimRecomputor::mapLengths(const LengthMap& map)
{
    dimLinePoint = map.world(dimLinePoint);
    textPosition = map.plane(textPosition);
    fixedExtLineLength = map.length(fixedExtLineLength);
    lengthScale *= map.factor;
}

// Geometry

void PvDimRecomputor::horizontalDirections(PvGeVector3d& xAxis, PvGeVector3d& yAxis) const
{
    xAxis = PvGeVector3d::kXAxis;
    yAxis = PvGeVector3d::kYAxis;
    xAxis.rotateBy(-horizontalRotation, PvGeVector3d::kZAxis);
    yAxis.rotateBy(-horizontalRotation, PvGeVector3d::kZAxis);
}

bool PvDimRecomputor::intersectLines(PvGePoint3d& result, const PvGePoint3d& p, const PvGePoint3d& q,
                                     const PvGeVector3d& v, const PvGeVector3d& w)
{
    // Where p + t·v crosses q + s·w, by the 2D cross products; parallel lines have none.
    const double denominator = v.x * w.y - v.y * w.x;
    const double scale = std::hypot(v.x, v.y) * std::hypot(w.x, w.y);
    if (!(std::abs(denominator) > kZeroLength * scale) || !std::isfinite(denominator))
        return false;
    const PvGeVector3d d = q - p;
    const double t = (d.x * w.y - d.y * w.x) / denominator;
    const PvGePoint3d point = p + v * t;
    if (!point.isFinite())
        return false;
    result = point;
    return true;
}

bool PvDimRecomputor::arrowTakesNoSpace(PvDbObjectId arrowBlock)
{
    if (!arrowBlock)
        return false;
    PvString name = pvDbGetSymbolName(arrowBlock);
    if (name.getLength() > 0 && name[0] == u'_')
        name = name.mid(1);
    const PvString underscored = PvString(u"_") + name;
    return std::ranges::any_of(kArrowsWithoutRoom, [&](PvStringView arrow) { return underscored.equalsNoCase(arrow); });
}

bool PvDimRecomputor::hasNonZeroComponents(const PvGeVector3d& vector)
{
    return !isZero(vector.x) && !isZero(vector.y) && !isZero(vector.z);
}

// Text

PvSmartPtr<PvDbMText> PvDimRecomputor::initTextEntity(const PvDbDimStyleTableRecord& style) const
{
    auto text = pvCreate<PvDbMText>();
    if (database)
        text->applyDatabaseDefaults(database);

    PvDbObjectId styleId = style.dimtxsty();
    if (!styleId && database)
        styleId = database->getTextStyleStandardId();
    PvSmartPtr<PvDbTextStyleTableRecord> textStyle;
    if (styleId) {
        const PvDbObjectPtr opened = styleId.safeOpenObject<PvDbObject>();
        textStyle = pvCast<PvDbTextStyleTableRecord>(opened);
        if (!textStyle && database) {
            styleId = database->getTextStyleStandardId();
            textStyle = styleId.openObject<PvDbTextStyleTableRecord>();
        }
    }
    if (textStyle)
        text->setTextStyle(styleId);

    text->setWidth(0.0);
    text->setColor(style.dimclrt(), true);
    text->setTransparency(transparency);

    double height = scaled(style, style.dimtxt());
    if (textStyle && !isZero(textStyle->textSize() * lengthScale))
        height = hasContextData ? textStyle->textSize() * style.dimscale() : textStyle->textSize() * lengthScale;
    if (height > 0.0 && std::isfinite(height))
        text->setTextHeight(height);

    text->setAttachment(PvDbMText::Attachment::MiddleCenter);
    text->setLineSpacingStyle(textLineSpacingStyle == 2 ? PvDbMText::LineSpacingStyle::Exactly
                                                        : PvDbMText::LineSpacingStyle::AtLeast);
    const bool spacingInRange = textLineSpacingFactor >= kMinLineSpacing && textLineSpacingFactor <= kMaxLineSpacing;
    text->setLineSpacingFactor(spacingInRange ? textLineSpacingFactor : 1.0);
    text->setLineWeight(lineWeight);

    if (dimtfill != 0) {
        text->setBackgroundFilled(true);
        if (dimtfill & 1)
            text->setUsesDrawingBackgroundColor(true);
        const bool metric = database && database->header().isMetric();
        text->setBackgroundScale(metric ? kMetricFillScale : kImperialFillScale);
        if (dimtfill & 2)
            text->setBackgroundColor(dimtfillclr);
    }
    return text;
}

PvSmartPtr<PvDbMText> PvDimRecomputor::makeMeasurementText(const PvDbDimStyleTableRecord& style)
{
    if (dimText == u" ")
        return nullptr;
    auto text = initTextEntity(style);
    text->setLocation({textPosition.x, textPosition.y, 0.0});
    if (const PvString contents = formatMeasurement(style); !contents.isEmpty())
        text->setContents(convertUnderlineOverline(contents));
    return text;
}

void PvDimRecomputor::makeInspectionTexts(PvSmartPtr<PvDbMText>& label, PvSmartPtr<PvDbMText>& rate,
                                          const PvDbDimStyleTableRecord& style) const
{
    if (!isInspection)
        return;
    if (inspectionFlags & kShowLabel) {
        label = initTextEntity(style);
        label->setContents(inspectionLabel);
    }
    if (inspectionFlags & kShowRate) {
        rate = initTextEntity(style);
        rate->setContents(inspectionRate);
    }
}

// Extension lines

void PvDimRecomputor::makeExtensionLine(const PvGePoint3d& origin, const PvGePoint3d& dimLinePoint,
                                        PvDbEntityPtrArray& entities, const PvDbDimStyleTableRecord& style,
                                        double extraLength, const PvGeVector3d& fallback, double oblique) const
{
    double exe = scaled(style, style.dimexe());
    double exo = scaled(style, style.dimexo());
    if (!isZero(oblique)) {
        // The offsets are measured across the dimension line, not along the slanted extension line.
        const double sine = std::abs(std::sin(oblique > kPi ? std::abs(kPi - oblique) : std::abs(oblique)));
        if (sine > kZeroLength) {
            exe /= sine;
            exo /= sine;
        }
    }
    const PvGeVector3d v = dimLinePoint - origin;
    const double length = v.length();
    PvGePoint3d start;
    PvGePoint3d end;
    if (!isZero(length)) {
        const PvGeVector3d u = v / length;
        const bool fixedLength = dimfxlon && scaled(style, style.dimexo()) + fixedExtLineLength < length;
        start = fixedLength ? dimLinePoint - u * fixedExtLineLength : origin + u * exo;
        end = dimLinePoint + u * exe;
        if (!isZero(extraLength))
            end += u * (2.0 * scaled(style, style.dimgap()) + extraLength);
    } else {
        start = origin + fallback * exo;
        end = dimLinePoint + fallback * exe;
    }
    auto line = pvCreate<PvDbLine>(start, end);
    line->setColor(style.dimclre());
    line->setLineWeight(style.dimlwe());
    line->setLinetypeScale(linetypeScale);
    line->setTransparency(transparency);
    entities.push_back(line);
}

void PvDimRecomputor::makeExtensionLine1(const PvGePoint3d& origin, const PvGePoint3d& dimLinePoint,
                                         PvDbEntityPtrArray& entities, const PvDbDimStyleTableRecord& style,
                                         double textWidth, const PvGeVector3d& fallback) const
{
    if (style.dimse1())
        return;
    // Text written along the first extension line lengthens it.
    const double extra = style.dimjust() == 3 && style.dimtad() == 1 ? textWidth : 0.0;
    makeExtensionLine(origin, dimLinePoint, entities, style, extra, fallback, 0.0);
    entities.back()->setLinetype(extLine1LinetypeId);
}

void PvDimRecomputor::makeExtensionLine2(const PvGePoint3d& origin, const PvGePoint3d& dimLinePoint,
                                         PvDbEntityPtrArray& entities, const PvDbDimStyleTableRecord& style,
                                         double textWidth, const PvGeVector3d& fallback) const
{
    if (style.dimse2())
        return;
    const double extra = style.dimjust() == 4 && style.dimtad() == 1 ? textWidth : 0.0;
    makeExtensionLine(origin, dimLinePoint, entities, style, extra, fallback, 0.0);
    entities.back()->setLinetype(extLine2LinetypeId);
}

// Arrowheads

void PvDimRecomputor::makeArrowhead(const PvGePoint3d& tip, const PvGeVector3d& direction, PvDbEntityPtrArray& entities,
                                    const PvDbDimStyleTableRecord& style, PvDbObjectId arrowBlock) const
{
    const double size = scaled(style, style.dimasz());
    if (isZero(size) || !std::isfinite(size))
        return;
    if (arrowBlock) {
        auto reference = pvCreate<PvDbBlockReference>();
        reference->setBlockTableRecord(arrowBlock);
        reference->setLineWeight(style.dimlwd());
        reference->setColor(style.dimclrd());
        reference->setScaleFactors(PvGeScale3d(size, size, size));
        reference->setPosition(tip);
        double rotation = std::atan2(-direction.y, -direction.x);
        if (rotation < 0.0)
            rotation += kTwoPi;
        reference->setRotation(rotation);
        entities.push_back(reference);
        return;
    }
    auto solid = pvCreate<PvDbSolid>();
    solid->setColor(style.dimclrd());
    solid->setTransparency(transparency);
    PvGeVector3d across = PvGeVector3d::kZAxis.crossProduct(direction);
    across.tryNormalize();
    const PvGePoint3d tail = tip + direction * size;
    solid->setPointAt(0, tail + across * (size * kArrowHalfWidth));
    solid->setPointAt(1, tail - across * (size * kArrowHalfWidth));
    solid->setPointAt(2, tip);
    solid->setPointAt(3, tip);
    entities.push_back(solid);
}

void PvDimRecomputor::makeArrowhead1(const PvGePoint3d& tip, const PvGeVector3d& direction,
                                     PvDbEntityPtrArray& entities, const PvDbDimStyleTableRecord& style) const
{
    if (!style.dimsd1())
        makeArrowhead(tip, direction, entities, style, style.arrowBlockId(0));
}

void PvDimRecomputor::makeArrowhead2(const PvGePoint3d& tip, const PvGeVector3d& direction,
                                     PvDbEntityPtrArray& entities, const PvDbDimStyleTableRecord& style) const
{
    if (!style.dimsd2())
        makeArrowhead(tip, direction, entities, style, style.arrowBlockId(1));
}

// Frames

PvSmartPtr<PvDbLine> PvDimRecomputor::makeDimLine(const PvGePoint3d& start, const PvGePoint3d& end,
                                                  const PvDbDimStyleTableRecord& style) const
{
    auto line = pvCreate<PvDbLine>(start, end);
    line->setColor(style.dimclrd());
    line->setLineWeight(style.dimlwd());
    line->setLinetype(dimLinetypeId);
    line->setLinetypeScale(linetypeScale);
    line->setTransparency(transparency);
    return line;
}

PvSmartPtr<PvDbLine> PvDimRecomputor::makeFrameLine(const PvGePoint3d& start, const PvGePoint3d& end,
                                                    const PvDbDimStyleTableRecord& style) const
{
    auto line = pvCreate<PvDbLine>(start, end);
    line->setColor(style.dimclrd());
    line->setLineWeight(style.dimlwd());
    line->setLinetype(linetypeId);
    line->setLinetypeScale(linetypeScale);
    return line;
}

void PvDimRecomputor::makeTextBox(const PvDbDimStyleTableRecord& style, PvDbMText& text,
                                  PvDbEntityPtrArray& entities) const
{
    const double gap = scaled(style, style.dimgap());
    if (!(gap < 0.0))
        return;
    const PvGeExtents3d box = pvDimTextBoxUnturned(&text, text.location());
    if (!box.isValidExtents())
        return;
    const double grow = std::abs(gap);
    const PvGePoint3d& lo = box.minPoint();
    const PvGePoint3d& hi = box.maxPoint();
    std::array<PvGePoint3d, 4> corners = {
        PvGePoint3d(lo.x - grow, lo.y - grow, lo.z), PvGePoint3d(hi.x + grow, lo.y - grow, 0.0),
        PvGePoint3d(hi.x + grow, hi.y + grow, hi.z), PvGePoint3d(lo.x - grow, hi.y + grow, 0.0)};
    const double angle = PvGeVector3d::kXAxis.angleTo(text.direction(), PvGeVector3d::kZAxis);
    for (PvGePoint3d& corner : corners)
        corner.rotateBy(angle, PvGeVector3d::kZAxis, text.location());
    for (std::size_t i = 0; i < corners.size(); ++i)
        entities.push_back(makeFrameLine(corners[i], corners[(i + 1) % corners.size()], style));
}

void PvDimRecomputor::makeInspectionFrame(const PvDbDimStyleTableRecord& style, PvRecomputorEngine& engine,
                                          PvDbEntityPtrArray& entities) const
{
    if (!isInspection)
        return;
    const PvGePoint3d p = engine.textPosition;
    const double height = engine.textHeight(true);
    const double width = engine.totalTextWidth();
    const double gapLength = scaled(style, style.dimgap());
    const double g = 2.0 * std::abs(gapLength);
    const double textBoxWidth =
        engine.textExtents.isValidExtents() ? engine.textExtents.maxPoint().x - engine.textExtents.minPoint().x : 0.0;
    const auto widthOf = [](const PvGeExtents3d& box) {
        return box.isValidExtents() ? box.maxPoint().x - box.minPoint().x : 0.0;
    };
    const double labelWidth = widthOf(engine.labelExtents);
    const double rateWidth = widthOf(engine.rateExtents);
    const bool label = (inspectionFlags & kShowLabel) != 0;
    const bool rate = (inspectionFlags & kShowRate) != 0;

    // Every place is computed unturned about p, then turned to the text's direction.
    const PvGeMatrix3d turn = PvGeMatrix3d::rotation(engine.textAngle, PvGeVector3d::kZAxis, p);
    const auto at = [&](double x, double y) { return turn * PvGePoint3d(x, y, p.z); };
    const double x0 = p.x - width / 2.0;
    double textStart = x0;
    if (label) {
        engine.labelPosition = at(x0 + labelWidth / 2.0, p.y);
        textStart = x0 + labelWidth + g;
    }
    engine.textPosition = at(textStart + textBoxWidth / 2.0, p.y);
    const double textEnd = textStart + textBoxWidth;
    if (rate)
        engine.ratePosition = at(textEnd + g + rateWidth / 2.0, p.y);

    const double top = p.y + height / 2.0;
    const double bottom = p.y - height / 2.0;
    const auto line = [&](double xa, double ya, double xb, double yb) {
        entities.push_back(makeFrameLine(at(xa, ya), at(xb, yb), style));
    };
    if (inspectionFlags & (kFrameRound | kFrameAngular)) {
        line(x0, top, x0 + width, top);
        line(x0, bottom, x0 + width, bottom);
        if (label)
            line(x0 + labelWidth + g / 2.0, top, x0 + labelWidth + g / 2.0, bottom);
        if (rate)
            line(textEnd + g / 2.0, top, textEnd + g / 2.0, bottom);
        if (inspectionFlags & kFrameRound) {
            const auto arc = [&](double x, double start) {
                const double end = start + kPi;
                auto piece = pvCreate<PvDbArc>();
                piece->setCenter(at(x, p.y));
                piece->setRadius(height / 2.0);
                const auto reduce = [](double angle) { return angle > kTwoPi ? angle - kTwoPi : angle; };
                piece->setAngles(reduce(start + engine.textAngle), reduce(end + engine.textAngle));
                piece->setLineWeight(style.dimlwd());
                piece->setColor(style.dimclrd());
                piece->setLinetype(dimLinetypeId);
                piece->setLinetypeScale(linetypeScale);
                entities.push_back(piece);
            };
            arc(x0, kPi / 2.0);
            arc(x0 + width, 3.0 * kPi / 2.0);
        } else {
            line(x0 - height / 2.0, p.y, x0, top);
            line(x0 - height / 2.0, p.y, x0, bottom);
            line(x0 + width + height / 2.0, p.y, x0 + width, top);
            line(x0 + width + height / 2.0, p.y, x0 + width, bottom);
        }
    } else if (gapLength < 0.0) {
        const double grow = std::abs(gapLength);
        line(x0 - grow, bottom, x0 + width + grow, bottom);
        line(x0 + width + grow, bottom, x0 + width + grow, top);
        line(x0 + width + grow, top, x0 - grow, top);
        line(x0 - grow, top, x0 - grow, bottom);
    }
}

void PvDimRecomputor::appendInspectionTexts(const PvDbDimStyleTableRecord& style, PvRecomputorEngine& engine,
                                            const PvGeVector3d& direction, const PvSmartPtr<PvDbMText>& text,
                                            const PvSmartPtr<PvDbMText>& label, const PvSmartPtr<PvDbMText>& rate,
                                            PvDbEntityPtrArray& entities) const
{
    makeInspectionFrame(style, engine, entities);
    const auto place = [&](const PvSmartPtr<PvDbMText>& part, const PvGePoint3d& at) {
        if (!part)
            return;
        part->setLocation({at.x, at.y, 0.0});
        part->setDirection(direction);
        entities.push_back(part);
    };
    place(text, engine.textPosition);
    place(label, engine.labelPosition);
    place(rate, engine.ratePosition);
}

PvDbObjectId PvDimRecomputor::defpointsLayerId() const
{
    if (!m_defpoints && database)
        m_defpoints = database->getLayerDefpointsId(true);
    return m_defpoints;
}

void PvDimRecomputor::makeDefinitionPoint(const PvGePoint3d& point, PvDbEntityPtrArray& entities) const
{
    auto mark = pvCreate<PvDbPoint>();
    mark->setPosition({point.x, point.y, 0.0});
    if (const PvDbObjectId layer = defpointsLayerId())
        mark->setLayer(layer);
    mark->setColor(PvCmColor(PvCmEntityColor::byBlock()));
    mark->setTransparency(transparency);
    entities.push_back(mark);
}
