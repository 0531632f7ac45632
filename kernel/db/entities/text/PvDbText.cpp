#include "kernel/db/entities/text/PvDbText.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/annotation/PvDbContextDataForDraw.h"
#include "kernel/db/annotation/PvDbContextDataManager.h"
#include "kernel/db/annotation/PvDbTextObjectContextData.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/fields/PvDbField.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/geometry/PvGeAngles.h"
#include "kernel/geometry/PvGeFarFromOrigin.h"
#include "kernel/geometry/surfaces/PvGePlane.h"
#include "kernel/gi/PvGiGeometry.h"
#include "kernel/gi/PvGiTextStyle.h"
#include "kernel/gi/PvGiViewport.h"
#include "kernel/gi/PvGiViewportDraw.h"
#include "kernel/gi/PvGiWorldDraw.h"
#include "kernel/layout/rendering/PvGiContextForDbDatabase.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvMessage.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

PV_DEFINE_CLASS(PvDbText, .name = u"AcDbText", .dxfName = u"TEXT", .appName = kCoreAppName, .dwgType = 1,
                .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);

namespace {

constexpr PvStringView kSubclass = u"AcDbText";
constexpr double kLargestRotation = 1e16; ///< Files hold larger values where they mean none.
constexpr double kZero = 1e-10;

double readableRotation(double angle)
{
    return std::abs(angle) > kLargestRotation ? 0.0 : angle;
}

bool endsWithBlank(PvStringView text)
{
    return !text.empty() && text.back() == u' ';
}

/// Alignment points this close give a text no direction: those of a text a hundred-billionth high, in a block that a
/// reference scales up to a unit, lie as far apart for their height as those of a text a unit high.
bool givesNoDirection(const PvGePoint2d& from, const PvGePoint2d& to, double height)
{
    return from.coincidesInItsDigits(to) || from.distanceTo(to) <= kPvEpsilon * std::abs(height);
}

/// Data flags of the compact DWG form: each set bit marks a field left out at its default.
namespace Compact {
constexpr std::uint8_t kNoElevation = 0x01;
constexpr std::uint8_t kNoAlignment = 0x02;
constexpr std::uint8_t kNoOblique = 0x04;
constexpr std::uint8_t kNoRotation = 0x08;
constexpr std::uint8_t kNoWidthFactor = 0x10;
constexpr std::uint8_t kNoGeneration = 0x20;
constexpr std::uint8_t kNoHorizontalMode = 0x40;
constexpr std::uint8_t kNoVerticalMode = 0x80;
} // namespace Compact

constexpr std::uint8_t kGenerationBits = PvDbText::kMirroredInX | PvDbText::kMirroredInY;

} // namespace

PvGePoint3d PvDbText::toWorld(const PvGePoint2d& inPlane) const
{
    const PvGePoint3d ocs(inPlane.x, inPlane.y, m_elevation);
    return m_normal == PvGeVector3d::kZAxis ? ocs : PvGeMatrix3d::planeToWorld(m_normal) * ocs;
}

PvGePoint2d PvDbText::toPlane(const PvGePoint3d& world, double* elevation) const
{
    const PvGePoint3d ocs = m_normal == PvGeVector3d::kZAxis ? world : PvGeMatrix3d::worldToPlane(m_normal) * world;
    if (elevation)
        *elevation = ocs.z;
    return {ocs.x, ocs.y};
}

// Values kept per annotation scale: the getters give those of the current scale, and the setters set them, and the
// text's own too where the current data is the default one or there is none.

PvSmartPtr<PvDbTextObjectContextData> PvDbText::currentTextContextData() const
{
    if (!contextDataManager())
        return nullptr;
    return pvStrictCast<PvDbTextObjectContextData>(currentContextData());
}

PvSmartPtr<PvDbTextObjectContextData> PvDbText::nonDefaultTextContextData() const
{
    PvSmartPtr<PvDbTextObjectContextData> data = currentTextContextData();
    return data && !data->isDefaultContextData() ? data : nullptr;
}

PvGePoint3d PvDbText::position() const
{
    const auto data = nonDefaultTextContextData();
    return toWorld(data ? data->position() : checked(m_position));
}

PvGePoint3d PvDbText::alignmentPoint() const
{
    checkReadAccess();
    return alignmentPoint(currentTextContextData().get());
}

PvGePoint3d PvDbText::alignmentPoint(const PvDbTextObjectContextData* context) const
{
    const bool own = !context || context->isDefaultContextData();
    return toWorld(own ? checked(m_alignment) : context->alignmentPoint());
}

void PvDbText::setPosition(const PvGePoint3d& point)
{
    checkWriteAccess();
    setPosition(point, currentTextContextData().get());
}

void PvDbText::setPosition(const PvGePoint3d& point, PvDbTextObjectContextData* context)
{
    checkWriteAccess();
    double elevation = 0.0;
    pvDbSetAtScale(context, m_position, toPlane(point, &elevation),
                   std::mem_fn(&PvDbTextObjectContextData::setPosition));
    m_elevation = elevation;
}

void PvDbText::setAlignmentPoint(const PvGePoint3d& point)
{
    checkWriteAccess();
    double elevation = 0.0;
    pvDbSetAtScale(currentTextContextData().get(), m_alignment, toPlane(point, &elevation),
                   std::mem_fn(&PvDbTextObjectContextData::setAlignmentPoint));
    m_elevation = elevation;
}

void PvDbText::setPointsInPlane(const PvGePoint2d& position, const std::optional<PvGePoint2d>& alignment,
                                double elevation)
{
    checkWriteAccess();
    m_position = position;
    if (alignment)
        m_alignment = *alignment;
    m_elevation = elevation;
}

/// How much larger than its own the text shows at the current scale; 1 where a ratio of 0 could not be undone.
double PvDbText::currentHeightRatio() const
{
    const auto data = nonDefaultTextContextData();
    const double ratio = data ? pvDbContextScaleRatio(*this, *data) : 1.0;
    return std::abs(ratio) <= kZero ? 1.0 : ratio;
}

double PvDbText::height() const
{
    return checked(m_height) * currentHeightRatio();
}

void PvDbText::setHeight(double height)
{
    checkWriteAccess();
    m_height = height / currentHeightRatio();
}

double PvDbText::rotation() const
{
    const auto data = nonDefaultTextContextData();
    return data ? data->rotation() : checked(m_rotation);
}

void PvDbText::setRotation(double angle)
{
    checkWriteAccess();
    pvDbSetAtScale(currentTextContextData().get(), m_rotation, angle > kLargestRotation ? 0.0 : angle,
                   std::mem_fn(&PvDbTextObjectContextData::setRotation));
}

void PvDbText::setWidthFactor(double factor)
{
    checkWriteAccess();
    m_widthFactor = factor;
}

void PvDbText::setOblique(double angle)
{
    double inTurn = pvNormalizeAngle(angle);
    if (inTurn >= kPvPi)
        inTurn -= kPvTwoPi;
    if (std::abs(inTurn) > PvGiTextStyle::kMaxObliquingAngle)
        pvThrowError(PvResult::InvalidInput);
    checkWriteAccess();
    m_oblique = inTurn;
}

PvDbText::HorizontalMode PvDbText::horizontalMode() const
{
    const auto data = nonDefaultTextContextData();
    return data ? static_cast<HorizontalMode>(data->horizontalMode()) : checked(m_horizontalMode);
}

void PvDbText::setHorizontalMode(HorizontalMode mode)
{
    checkWriteAccess();
    pvDbSetAtScale(currentTextContextData().get(), m_horizontalMode, mode,
                   [](PvDbTextObjectContextData& data, HorizontalMode value) {
                       data.setHorizontalMode(static_cast<std::int16_t>(value));
                   });
}

void PvDbText::setVerticalMode(VerticalMode mode)
{
    checkWriteAccess();
    m_verticalMode = mode;
}

void PvDbText::setMirroredInX(bool on)
{
    checkWriteAccess();
    m_generation = on ? m_generation | kMirroredInX : m_generation & ~kMirroredInX;
}

void PvDbText::setMirroredInY(bool on)
{
    checkWriteAccess();
    m_generation = on ? m_generation | kMirroredInY : m_generation & ~kMirroredInY;
}

void PvDbText::setTextString(PvString text)
{
    storeTextString(std::move(text));
    const PvDbDatabase* drawing = database();
    if (!drawing || drawing->isDatabaseLoading())
        return;
    // Not through this text's own removal, which would put the field's text in place of the new string.
    if (const PvDbObjectId field = getField(PvDbField::kTextProperty))
        PvDbEntity::removeField(field);
}

void PvDbText::storeTextString(PvString text)
{
    checkWriteAccess();
    m_text = std::move(text);
}

PvDbObjectId PvDbText::textStyle() const
{
    if (!checked(m_styleId) && database())
        return database()->getTextStyleStandardId();
    return m_styleId;
}

void PvDbText::setTextStyle(PvDbObjectId id)
{
    checkWriteAccess();
    m_styleId = id;
}

PvString PvDbText::textStyleName() const
{
    const auto record = textStyle().openObject<PvDbTextStyleTableRecord>();
    return record ? record->getName() : PvString();
}

bool PvDbText::hasStandardStyle() const
{
    if (!database())
        pvThrowError(PvResult::NoDatabase);
    return textStyle() == database()->getTextStyleStandardId();
}

void PvDbText::doApplyDatabaseDefaults(PvDbDatabase& database)
{
    m_styleId = database.header().getTEXTSTYLE();
    m_height = database.header().getTEXTSIZE();
}

void PvDbText::doClose()
{
    PvDbEntity::doClose();
    const PvDbDatabase* drawing = database();
    if (drawing && isModifiedGraphics() && !isUndoing() && !isErased() && !drawing->isDatabaseLoading())
        adjustAlignment();
    // The string is not taken from its field here: the lines of a multiline attribute, which a save splits, keep
    // the field codes of multiline text, which would replace their single-line form.
}

void PvDbText::doAudit(PvDbAuditInfo& info)
{
    PvDbEntity::doAudit(info);
    if (m_height <= kZero &&
        info.report(this, pvFormatMessage(PvMessage::TextHeight, m_height), pvFormatMessage(PvMessage::NotPositive),
                    pvFormatMessage(PvMessage::SetToReal, 1.0))) {
        checkWriteAccess();
        m_height = database() ? database()->header().getTEXTSIZE() : 1.0;
    }
    if (m_widthFactor <= kZero &&
        info.report(this, pvFormatMessage(PvMessage::WidthFactor, m_widthFactor),
                    pvFormatMessage(PvMessage::NotPositive), pvFormatMessage(PvMessage::SetToReal, 1.0))) {
        checkWriteAccess();
        m_widthFactor = 1.0;
    }
    // Measured from the nearest whole turn, either way.
    const double inTurn = pvNormalizeAngle(m_oblique);
    const double fromTurn = std::min(inTurn, kPvTwoPi - inTurn);
    const double limitInDegrees = pvToDegrees(PvGiTextStyle::kMaxObliquingAngle);
    if (fromTurn > PvGiTextStyle::kMaxObliquingAngle &&
        info.report(this, pvFormatMessage(PvMessage::ObliqueAngle, pvToDegrees(m_oblique)),
                    pvFormatMessage(PvMessage::NotInDegreeRange, -limitInDegrees, limitInDegrees),
                    pvFormatMessage(PvMessage::SetToDegrees, 0.0))) {
        checkWriteAccess();
        m_oblique = 0.0;
    }
    const PvDbObjectId style = textStyle();
    bool styleIsValid = false;
    try {
        const auto record = style.openObject<PvDbTextStyleTableRecord>();
        styleIsValid = record && !record->isShapeFile();
    } catch (const PvError&) {
        // A style that cannot be opened is no style.
    }
    if (!styleIsValid && info.report(this, pvFormatMessage(PvMessage::TextStyle, style.getHandle().toString()),
                                     pvFormatMessage(PvMessage::Invalid), pvFormatMessage(PvMessage::SetToDefault))) {
        checkWriteAccess();
        m_styleId = database() ? database()->header().getTEXTSTYLE() : PvDbObjectId();
    }
}

void PvDbText::takeCompositeFieldText(const PvDbObject* field)
{
    const auto* const text = pvCast<PvDbField>(field);
    if (text && text->isCompositeTextField())
        m_text = text->fieldCode(PvDbField::CodeOption::kEvaluatedText);
}

PvDbObjectId PvDbText::setField(PvStringView property, PvDbObject* field)
{
    const PvDbObjectId id = PvDbEntity::setField(property, field);
    takeCompositeFieldText(field);
    return id;
}

PvResult PvDbText::removeField(PvDbObjectId fieldId)
{
    if (fieldId)
        takeCompositeFieldText(fieldId.safeOpenObject(PvDbOpenMode::Read).get());
    return PvDbEntity::removeField(fieldId);
}

PvDbPlanarity PvDbText::getPlane(PvGePlane& plane) const
{
    plane.set(position(), m_normal);
    return PvDbPlanarity::Planar;
}

bool PvDbText::isLeftBaseline(HorizontalMode mode) const
{
    return mode == HorizontalMode::Left && m_verticalMode == VerticalMode::Baseline;
}

/// Modes beyond those known are kept as they are, with no alignment.
bool PvDbText::isAlignable(HorizontalMode mode) const
{
    return mode <= HorizontalMode::Fit && m_verticalMode <= VerticalMode::Top;
}

PvGiTextStyle PvDbText::measuringStyle(double size, double widthFactor) const
{
    PvGiTextStyle style;
    pvGiTextStyleFromDb(textStyle(), style);
    style.setTextSize(size);
    style.setObliquingAngle(0.0);
    setMirroring(style, widthFactor);
    return style;
}

/// A negative width factor draws the text as wide as its magnitude, turned back: the other way from what its flags
/// and its style say. A text is measured as it is drawn, so that it aligns where it is seen.
void PvDbText::setMirroring(PvGiTextStyle& style, double widthFactor) const
{
    style.setXScale(std::abs(widthFactor));
    style.setUpsideDown(isMirroredInY() || style.isUpsideDown());
    const bool backward = isMirroredInX() || style.isBackward();
    style.setBackward(widthFactor < -kZero ? !backward : backward);
}

/// The horizontal arrangement of the drawing context's measure: the box, and the pen's way.
PvDbText::Placement PvDbText::alignedPlacement(PvStringView string, const Anchor& anchor) const
{
    Placement placement{anchor.position, readableRotation(anchor.rotation), anchor.height, m_widthFactor};
    const HorizontalMode mode = anchor.horizontalMode;
    if (isLeftBaseline(mode) || !isAlignable(mode))
        return placement;

    PvGiContextForDbDatabase context(database());
    const auto measure = [&](const PvGiTextStyle& style) { return context.textExtentsBox(style, string, {}); };
    const double h = anchor.height;
    if (readsDownwards(measuringStyle(h, m_widthFactor)))
        return verticalPlacement(placement, anchor, measure);

    if (mode == HorizontalMode::Aligned || mode == HorizontalMode::Fit) {
        if (givesNoDirection(anchor.position, anchor.alignment, anchor.height))
            return {anchor.position, 0.0, anchor.height, 1.0};
        const PvGeVector2d v = anchor.alignment - anchor.position;
        const bool aligned = mode == HorizontalMode::Aligned;
        const double measuredHeight = aligned ? 1.0 : h;
        const PvGiTextStyle style = measuringStyle(measuredHeight, 1.0);
        const PvGiTextExtents box = measure(style);
        const double length = style.isShxFont() && !endsWithBlank(string) ? box.max.x : box.endPosition.x;
        const bool hasLength = !pvIsZero(length, kZero * std::abs(measuredHeight));
        double rotation = std::atan2(v.y, v.x) + (style.isBackward() ? kPvPi : 0.0);
        if (rotation > kPvTwoPi)
            rotation -= kPvTwoPi;
        placement.rotation = rotation;
        placement.widthFactor = 1.0;
        if (aligned && hasLength)
            placement.height = v.length() / length;
        if (!aligned)
            placement.widthFactor = hasLength ? v.length() / length : 1.0;
        return placement;
    }

    const PvGiTextStyle style = measuringStyle(h, m_widthFactor);
    const bool shx = style.isShxFont() && !string.empty();
    PvGeVector2d offset(0.0, 0.0);
    if (mode != HorizontalMode::Left) {
        const PvGiTextExtents box = measure(style);
        double width = box.endPosition.x;
        if (mode == HorizontalMode::Right) {
            if (shx && !endsWithBlank(string))
                width = box.max.x;
            offset.x = -width;
        } else {
            if (shx && !endsWithBlank(string))
                width = box.min.x > 0 ? box.max.x + box.min.x : box.max.x;
            else if (!shx && box.min.x < 0)
                width += box.min.x;
            offset.x = -width / 2;
        }
        if (mode == HorizontalMode::Middle)
            offset.y = -(box.min.y + box.max.y) / 2;
    }
    if (mode != HorizontalMode::Middle) {
        switch (m_verticalMode) {
        case VerticalMode::Bottom:
            if (const PvFont* font = style.font(); font && !pvIsZero(font->getAbove()))
                offset.y = std::abs(font->getBelow()) / font->getAbove() * h;
            break;
        case VerticalMode::Middle: offset.y = -h / 2; break;
        case VerticalMode::Top: offset.y = -h; break;
        default: break;
        }
    }
    if (style.isBackward())
        offset.x = -offset.x;
    if (style.isUpsideDown())
        offset.y = -offset.y;
    offset.rotateBy(placement.rotation);
    placement.position = anchor.alignment + offset;
    return placement;
}

/// As references of drawings show it: in a font without a vertical form the text aligns as one that lies on its line.
bool PvDbText::readsDownwards(const PvGiTextStyle& style)
{
    const PvFont* font = style.font();
    return style.isVertical() && font && font->supportsVerticalMode();
}

/// Vertical text hangs from its position: it aligns along its column, centred or ending at the alignment point, and
/// an aligned text turns and grows to reach the alignment point down its column.
template <class Measure>
PvDbText::Placement PvDbText::verticalPlacement(Placement placement, const Anchor& anchor, Measure&& measure) const
{
    const PvGiTextStyle style = measuringStyle(anchor.height, m_widthFactor);
    PvGeVector2d offset(0.0, 0.0);
    switch (anchor.horizontalMode) {
    case HorizontalMode::Left:
        if (m_verticalMode != VerticalMode::Baseline)
            placement.position = anchor.alignment;
        return placement;
    case HorizontalMode::Right: {
        const PvGiTextExtents box = measure(style);
        offset.y = -(box.min.y + box.max.y);
        break;
    }
    case HorizontalMode::Center:
    case HorizontalMode::Middle: {
        const PvGiTextExtents box = measure(style);
        offset.y = -(box.min.y + box.max.y) / 2;
        break;
    }
    case HorizontalMode::Aligned: {
        const PvGeVector2d v = anchor.position - anchor.alignment;
        if (givesNoDirection(anchor.position, anchor.alignment, anchor.height)) {
            placement.rotation = 0.0;
            placement.position = anchor.alignment;
            return placement;
        }
        const PvGiTextExtents box = measure(measuringStyle(1.0, 1.0));
        double rotation = std::atan2(v.y, v.x) - kPvPi / 2 + (style.isBackward() ? kPvPi : 0.0);
        if (rotation < 0.0)
            rotation += kPvTwoPi;
        if (rotation > kPvTwoPi)
            rotation -= kPvTwoPi;
        placement.rotation = rotation;
        placement.widthFactor = 1.0;
        const double length = box.max.y - box.min.y;
        if (!pvIsZero(length, kZero))
            placement.height = v.length() / length;
        return placement;
    }
    default: break;
    }
    if (style.isBackward())
        offset.x = -offset.x;
    if (style.isUpsideDown())
        offset.y = -offset.y;
    offset.rotateBy(placement.rotation);
    placement.position = anchor.alignment + offset;
    return placement;
}

/// At the current annotation scale, from that scale's alignment point, rotation, mode and height; each value goes
/// where its setter would put it.
void PvDbText::adjustAlignment()
{
    const auto data = nonDefaultTextContextData();
    const Anchor anchor = data ? anchorAt(*data, currentHeightRatio()) : ownAnchor();
    if (!isAlignable(anchor.horizontalMode))
        return;
    if (!database())
        pvThrowError(PvResult::NoDatabase);
    const Placement placement = alignedPlacement(m_text, anchor);
    checkWriteAccess();
    PvDbTextObjectContextData* const current = currentTextContextData().get();
    if (isLeftBaseline(anchor.horizontalMode))
        pvDbSetAtScale(current, m_alignment, PvGePoint2d(0.0, 0.0),
                       std::mem_fn(&PvDbTextObjectContextData::setAlignmentPoint));
    pvDbSetAtScale(current, m_position, placement.position, std::mem_fn(&PvDbTextObjectContextData::setPosition));
    pvDbSetAtScale(current, m_rotation, placement.rotation, std::mem_fn(&PvDbTextObjectContextData::setRotation));
    m_height = placement.height / currentHeightRatio();
    m_widthFactor = placement.widthFactor;
}

/// Measured as drawn, but for the obliquing, which leans the glyphs within the box. The measure is of the glyphs
/// as they stand upright and read forwards: a backward text lies back from its position, and an upside-down one
/// below it, the corners keeping their order.
std::array<PvGePoint3d, 4> PvDbText::getBoundingPoints() const
{
    checkReadAccess();
    const auto data = nonDefaultTextContextData();
    const Placement placement =
        alignedPlacement(m_text, data ? anchorAt(*data, pvDbContextScaleRatio(*this, *data)) : ownAnchor());
    PvGiContextForDbDatabase context(database());
    const PvGiTextStyle style = measuringStyle(std::abs(placement.height), std::abs(placement.widthFactor));
    const PvGiTextExtents box = m_text.isEmpty() ? PvGiTextExtents{} : context.textExtentsBox(style, m_text, {});
    const double across = style.isBackward() ? -1.0 : 1.0;
    const double up = style.isUpsideDown() ? -1.0 : 1.0;
    const auto corner = [&](double x, double y) {
        return toWorld(placement.position + PvGeVector2d(across * x, up * y).rotateBy(placement.rotation));
    };
    return {corner(box.min.x, box.max.y), corner(box.max.x, box.max.y), corner(box.min.x, box.min.y),
            corner(box.max.x, box.min.y)};
}

// Transforming

namespace {

/// The angle of a vector in the text's plane, from 0 to 2 pi.
double angleInPlane(const PvGeVector3d& vector)
{
    const double angle = std::atan2(vector.y, vector.x);
    return angle < 0.0 ? angle + kPvTwoPi : angle;
}

/// Whether a mirroring turned the baseline around, rather than upside down: its X went to the other side, or from
/// one side to straight up or down, or it stood straight up or down and was reversed.
bool reversesReading(const PvGeVector3d& before, const PvGeVector3d& after)
{
    const auto positive = [](double value) { return value > kZero; };
    const auto negative = [](double value) { return value < -kZero; };
    const auto zero = [](double value) { return std::abs(value) <= kZero; };
    return (positive(before.x) && negative(after.x)) || (negative(before.x) && positive(after.x)) ||
           (negative(before.x) && zero(after.x) && positive(after.y)) ||
           (zero(before.x) && positive(before.y) && negative(after.x)) ||
           (zero(before.x) && zero(after.x) && zero(before.y + after.y));
}

} // namespace

PvResult PvDbText::doTransformBy(const PvGeMatrix3d& matrix)
{
    if (!matrix.isUniScaledOrtho())
        return PvResult::CannotTransformByNonUniformScalingMatrix;
    checkWriteAccess();
    transformPlacement(matrix, database() && database()->header().getMIRRTEXT(), false);
    return PvResult::Ok;
}

PvResult PvDbText::doGetTransformedCopy(const PvGeMatrix3d& matrix, PvDbEntityPtr& copy) const
{
    if (!matrix.isUniScaledOrtho())
        return PvResult::CannotTransformByNonUniformScalingMatrix;
    auto text = pvStrictCast<PvDbText>(clone());
    text->transformPlacement(matrix, true, true);
    text->xDataTransformBy(matrix);
    copy = std::move(text);
    return PvResult::Ok;
}

void PvDbText::stretchBy(const PvGeMatrix3d& matrix)
{
    checkWriteAccess();
    transformPlacement(matrix, database() && database()->header().getMIRRTEXT(), false);
}

void PvDbText::transformPlacement(const PvGeMatrix3d& matrix, bool mirrorText, bool mirrorInY)
{
    const PvGeVector3d oldNormal = m_normal;
    transformNormalAndThickness(matrix);
    const PvGeMatrix3d inPlane = PvGeMatrix3d::worldToPlane(m_normal) * matrix * PvGeMatrix3d::planeToWorld(oldNormal);
    const bool mirrors = inPlane.det() < 0.0;
    const auto movePoint = [&](PvGePoint2d& point) {
        const PvGePoint3d moved = inPlane * PvGePoint3d(point.x, point.y, m_elevation);
        point = {moved.x, moved.y};
        return moved.z;
    };

    if (PvDbContextDataManager* manager = contextDataManager()) {
        const PvDbContextDataSubManager* scales = manager->getSubManager(kAnnotationScalesCollection);
        for (std::size_t i = 0; scales && i < scales->size(); ++i) {
            const auto data = pvCast<PvDbTextObjectContextData>(scales->entryAt(i).data);
            if (!data)
                continue;
            PvGePoint2d position = data->position();
            PvGePoint2d alignment = data->alignmentPoint();
            movePoint(position);
            movePoint(alignment);
            data->setPosition(position);
            data->setAlignmentPoint(alignment);
            const double rotation = readableRotation(data->rotation());
            data->setRotation(angleInPlane(inPlane * PvGeVector3d(std::cos(rotation), std::sin(rotation), 0.0)));
        }
    }

    movePoint(m_position);
    m_elevation = movePoint(m_alignment);

    // The baseline and the upright of the glyphs, as long as the text is wide and high.
    const double rotation = readableRotation(m_rotation);
    PvGeVector3d x(std::cos(rotation), std::sin(rotation), 0.0);
    PvGeVector3d y = PvGeVector3d(-std::sin(rotation), std::cos(rotation), 0.0) * m_height;
    if (m_height > 0.0)
        x *= m_height * (pvIsZero(m_widthFactor, kZero) ? 1.0 : m_widthFactor);
    if (!pvIsZero(m_oblique, kZero)) {
        y.rotateBy(-m_oblique, PvGeVector3d::kZAxis);
        if (const double cosine = std::cos(m_oblique); !pvIsZero(cosine, kZero))
            y /= cosine;
    }
    const PvGeVector3d before = x;
    x = inPlane * x;
    y = inPlane * y;
    m_rotation = angleInPlane(x);
    const bool isFitted = m_horizontalMode == HorizontalMode::Aligned || m_horizontalMode == HorizontalMode::Fit;
    if (isFitted && (m_position - m_alignment).length() <= kZero)
        m_rotation = 0.0;

    if (mirrors && mirrorText) {
        if (mirrorInY) {
            m_generation ^= kMirroredInY;
        } else {
            m_generation ^= kMirroredInX;
            m_rotation = angleInPlane(-x);
        }
    } else if (mirrors) {
        keepReadable(before, x);
    }

    if (m_height > 0.0) {
        const PvGeVector3d upright = x.isZeroLength() ? y : y - x * (y.dotProduct(x) / x.dotProduct(x));
        m_height = upright.length();
        if (y.isPerpendicularTo(x)) {
            m_oblique = 0.0;
        } else {
            double lean = mirrors ? y.angleTo(upright) : y.angleTo(upright, PvGeVector3d::kZAxis);
            if (lean > kPvPi)
                lean -= kPvTwoPi;
            m_oblique = lean;
        }
        if (!pvIsZero(m_height, kZero))
            m_widthFactor = x.length() / m_height;
    }
}

/// The string is measured as it is drawn, at its own height: a turned text moves back by its width, an upturned
/// one by its height, as far as its vertical mode puts it from the baseline.
void PvDbText::keepReadable(const PvGeVector3d& before, const PvGeVector3d& after)
{
    const PvGiTextStyle style = measuringStyle(m_height, m_widthFactor);
    PvGiContextForDbDatabase context(database());
    PvGiTextExtents box = m_text.isEmpty() ? PvGiTextExtents{} : context.textExtentsBox(style, m_text, {});
    // As the text is measured to be aligned: an upturned text's box hangs from its baseline, a backward one's runs
    // to the left.
    double width = box.max.x - box.min.x;
    if (style.isUpsideDown())
        box.min.y = -box.min.y;
    if (style.isBackward())
        width = -width;
    const PvFont* font = style.font();
    const double descent =
        font && !pvIsZero(font->getAbove()) ? std::abs(font->getBelow()) / font->getAbove() * m_height : 0.0;

    if (reversesReading(before, after)) {
        m_rotation = std::fmod(m_rotation + kPvPi, kPvTwoPi);
        const PvGeVector2d along = PvGeVector2d(std::cos(m_rotation), std::sin(m_rotation)) * width;
        m_position -= along;
        if (m_horizontalMode == HorizontalMode::Left)
            m_alignment -= along;
        else if (m_horizontalMode != HorizontalMode::Center && m_horizontalMode != HorizontalMode::Middle)
            m_alignment += along;
        return;
    }
    const double height = box.max.y - box.min.y;
    const bool touchesDescent = pvIsZero(std::abs(box.min.y) - descent, kZero);
    const VerticalMode mode = m_horizontalMode == HorizontalMode::Middle ? VerticalMode::Middle : m_verticalMode;
    double shift = 0.0;
    switch (mode) {
    case VerticalMode::Baseline: shift = box.max.y + box.min.y; break;
    case VerticalMode::Bottom: shift = touchesDescent ? -height : -(height + 2 * descent); break;
    case VerticalMode::Middle:
        shift = m_horizontalMode == HorizontalMode::Middle || !touchesDescent ? 0.0 : descent;
        break;
    case VerticalMode::Top: shift = height; break;
    default: break;
    }
    if (isMirroredInY())
        shift = -shift;
    const PvGeVector2d up = PvGeVector2d(-std::sin(m_rotation), std::cos(m_rotation)) * shift;
    m_position -= up;
    if (m_verticalMode != VerticalMode::Baseline ||
        (m_horizontalMode == HorizontalMode::Right && pvIsZero(up.y, kZero)))
        m_alignment += up;
    else
        m_alignment -= up;
}

// Drawing

PvDbText::Anchor PvDbText::ownAnchor() const
{
    return {m_position, m_alignment, m_rotation, m_height, m_horizontalMode};
}

PvDbText::Anchor PvDbText::anchorAt(const PvDbTextObjectContextData& data, double scaleRatio) const
{
    return {data.position(), data.alignmentPoint(), data.rotation(), m_height * scaleRatio,
            static_cast<HorizontalMode>(data.horizontalMode())};
}

PvDbText::Anchor PvDbText::anchorFor(const PvDbDrawnContextData& drawn) const
{
    if (drawn.data)
        return anchorAt(*pvStrictCast<PvDbTextObjectContextData>(drawn.data.get()), drawn.scaleRatio);
    Anchor own = ownAnchor();
    own.height *= drawn.scaleRatio;
    return own;
}

bool PvDbText::drawsPerViewport(const PvGiCommonDraw& draw) const
{
    return draw.regenType() != PvGiRegenType::Extents && isAnnotative();
}

bool PvDbText::doWorldDraw(PvGiWorldDraw& draw) const
{
    if (drawsPerViewport(draw))
        return false;
    drawText(draw, draw.geometry(), m_text, ownAnchor(), nullptr);
    return true;
}

void PvDbText::doViewportDraw(PvGiViewportDraw& draw) const
{
    if (const std::optional<PvDbDrawnContextData> drawn = pvDbContextDataForDraw(draw, *this))
        drawAt(draw, draw.geometry(), *drawn);
}

void PvDbText::drawAt(PvGiCommonDraw& draw, PvGiGeometry& geometry, const PvDbDrawnContextData& drawn) const
{
    drawText(draw, geometry, m_text, anchorFor(drawn), pvDbPaperOrientedViewport(draw, *this));
}

std::optional<PvString> PvDbText::shownFieldCode(const PvGiCommonDraw& draw) const
{
    // Pictures for a plot show fields as text only.
    if (!extensionDictionary() || draw.regenType() == PvGiRegenType::Extents || draw.context().isPlotGeneration())
        return std::nullopt;
    const auto* drawing = pvCast<PvDbDatabase>(draw.context().database());
    if (!drawing || !drawing->appServices() || drawing->appServices()->getFIELDDISPLAY() == 0)
        return std::nullopt;
    const auto field = pvCast<PvDbField>(getField(PvDbField::kTextProperty, PvDbOpenMode::Read));
    if (!field)
        return std::nullopt;
    using Option = PvDbField::CodeOption;
    return field->fieldCode(Option::kEvaluatedText | Option::kAddMarkers);
}

void PvDbText::drawText(PvGiCommonDraw& draw, PvGiGeometry& geometry, PvStringView string, const Anchor& anchor,
                        const PvGiViewport* screen) const
{
    const std::optional<PvString> code = shownFieldCode(draw);
    if (!code) {
        drawString(geometry, string, anchor, screen);
        return;
    }
    constexpr PvStringView kNoText = u"----";
    std::u16string shown{std::u16string_view(*code)};
    for (const std::u16string_view marker : {u"%<", u">%"})
        for (std::size_t at = shown.find(marker); at != std::u16string::npos; at = shown.find(marker, at))
            shown.erase(at, marker.size());
    const FieldBackground background{draw, *code};
    drawString(geometry, shown.empty() ? kNoText : PvStringView(shown), anchor, screen, &background);
}

namespace {

/// The runs of a field code: text, and fields between their outermost markers, which the run leaves out.
struct CodeRun {
    std::u16string text;
    bool isField = false;
};

std::vector<CodeRun> runsOf(std::u16string_view code)
{
    std::vector<CodeRun> runs(1);
    std::size_t depth = 0;
    for (std::size_t i = 0; i < code.size();) {
        const std::u16string_view rest = code.substr(i);
        if (rest.starts_with(u"%<")) {
            if (depth++ == 0)
                runs.push_back({{}, true});
            i += 2;
        } else if (rest.starts_with(u">%") && depth > 0) {
            if (--depth == 0)
                runs.push_back({});
            i += 2;
        } else {
            runs.back().text += code[i++];
        }
    }
    return runs;
}

} // namespace

/// Grey boxes as wide as each field's text and as high as the font's letters, in the text's slant and mirroring.
void PvDbText::drawFieldBackground(PvGiGeometry& geometry, const FieldBackground& background,
                                   const PvGiTextStyle& style, const PvGePoint3d& position,
                                   const PvGeVector3d& direction, const PvGeVector3d& normal) const
{
    constexpr double kMostSlant = 85.0 * kPvPi / 180.0;
    constexpr std::uint32_t kFieldGrey = 0xC0C0C0;
    PvGiContext& context = background.draw.context();
    double bottom = 0.0;
    double top = 0.0;
    if (style.isShxFont()) {
        const PvGiTextExtents letters = context.textExtentsBox(style, u"Ay/", {});
        bottom = letters.min.y;
        top = letters.max.y;
    } else if (const PvFont* font = style.font(); font && !pvIsZero(font->getAbove())) {
        const double descent = std::abs(font->getBelow() * style.textSize() / font->getAbove());
        bottom = -descent;
        top = style.textSize() * font->getHeight() / font->getAbove() - descent;
    }
    const double slant = !pvIsZero(m_oblique, kZero) && std::abs(m_oblique) <= kMostSlant ? std::tan(m_oblique) : 0.0;
    const PvGeVector3d up = normal.crossProduct(direction).normal();
    const PvGeVector3d along = direction.normal();
    const auto corner = [&](double u, double v) {
        u += v * slant;
        if (style.isBackward())
            u = -u;
        if (style.isUpsideDown())
            v = -v;
        return position + along * u + up * v;
    };
    PvGiSubEntityTraits& traits = background.draw.subEntityTraits();
    const PvCmEntityColor color = traits.trueColor();
    const PvGiFillType fill = traits.fillType();
    traits.setTrueColor(PvCmEntityColor::fromRgb(kFieldGrey));
    traits.setFillType(PvGiFillType::Always);
    double cursor = 0.0;
    for (const CodeRun& run : runsOf(background.code)) {
        if (run.text.empty())
            continue;
        const PvGiTextExtents box = context.textExtentsBox(style, run.text, {});
        if (run.isField) {
            const double left = cursor + std::min(box.min.x, 0.0);
            const double right = cursor + box.endPosition.x;
            const PvGePoint3d corners[] = {corner(left, bottom), corner(right, bottom), corner(right, top),
                                           corner(left, top)};
            geometry.polygon(corners);
        }
        cursor += box.endPosition.x;
    }
    traits.setTrueColor(color);
    traits.setFillType(fill);
}

void PvDbText::drawString(PvGiGeometry& geometry, PvStringView string, const Anchor& anchor, const PvGiViewport* screen,
                          const FieldBackground* background) const
{
    if (string.empty())
        return;
    const Placement placement = alignedPlacement(string, anchor);
    PvGiTextStyle style;
    pvGiTextStyleFromDb(textStyle(), style);
    style.setTextSize(std::abs(placement.height));
    style.setObliquingAngle(m_oblique);
    setMirroring(style, placement.widthFactor);

    PvGeVector3d direction(std::cos(placement.rotation), std::sin(placement.rotation), 0.0);
    PvGeVector3d normal = m_normal;
    PvGePoint3d position;
    // Far out in a plane turned from the world's, the text is placed at its point in the plane, which keeps the digits
    // that a world point would lose.
    std::optional<PvGiPlacementInPlaneScope> placed;
    const PvGePoint3d inPlane(placement.position.x, placement.position.y, m_elevation);
    const double reach = std::max({std::abs(inPlane.x), std::abs(inPlane.y), std::abs(inPlane.z)});
    if (!screen && m_normal != PvGeVector3d::kZAxis && pvGeIsFarFromOrigin(reach, std::abs(placement.height))) {
        placed.emplace(geometry, m_normal, inPlane);
        normal = PvGeVector3d::kZAxis;
    } else {
        if (m_normal != PvGeVector3d::kZAxis)
            direction = PvGeMatrix3d::planeToWorld(m_normal) * direction;
        position = toWorld(placement.position);
    }
    if (screen) {
        const PvGeMatrix3d eyeToModel = screen->getEyeToModelTransform();
        normal = eyeToModel * PvGeVector3d::kZAxis;
        direction = eyeToModel * PvGeVector3d::kXAxis;
    }
    if (background)
        drawFieldBackground(geometry, *background, style, position, direction, normal);
    geometry.text(position, normal, direction, string, false, style);
}

void PvDbText::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbEntity::readDwgFields(filer);
    if (filer.isFileFiler() && filer.version() >= DwgVersion::R2000Beta)
        readDwgCompact(filer);
    else
        readDwgFull(filer);
    m_rotation = readableRotation(m_rotation);
    try {
        m_styleId = filer.readHardPointerId();
    } catch (const PvError&) {
        // The text stays readable in the standard style.
    }
    // A text copied into a new object belongs where its style does.
    if (!database() && m_styleId)
        setDatabase(m_styleId.database());
}

void PvDbText::readDwgCompact(PvDbDwgFiler& filer)
{
    const std::uint8_t flags = filer.readUInt8();
    const auto present = [flags](std::uint8_t bit) { return (flags & bit) == 0; };
    if (present(Compact::kNoElevation))
        m_elevation = filer.readRawDouble();
    m_position = filer.readPoint2d();
    if (present(Compact::kNoAlignment)) {
        m_alignment.x = filer.readDoubleWithDefault(m_position.x);
        m_alignment.y = filer.readDoubleWithDefault(m_position.y);
    }
    m_normal = pvDbValidateNormal(filer.readExtrusion(), filer);
    m_thickness = filer.readThickness();
    if (present(Compact::kNoOblique))
        m_oblique = filer.readRawDouble();
    if (present(Compact::kNoRotation))
        m_rotation = filer.readRawDouble();
    m_height = filer.readRawDouble();
    m_widthFactor = present(Compact::kNoWidthFactor) ? filer.readRawDouble() : 1.0;
    m_text = filer.readString();
    if (present(Compact::kNoGeneration))
        m_generation = static_cast<std::uint8_t>(filer.readUInt16() & kGenerationBits);
    if (present(Compact::kNoHorizontalMode))
        m_horizontalMode = static_cast<HorizontalMode>(filer.readUInt16());
    if (present(Compact::kNoVerticalMode))
        m_verticalMode = static_cast<VerticalMode>(filer.readUInt16());
}

void PvDbText::readDwgFull(PvDbDwgFiler& filer)
{
    const bool packed = filer.version() >= DwgVersion::R2000Beta;
    m_elevation = filer.readDouble();
    m_position = filer.readPoint2d();
    m_alignment = filer.readPoint2d();
    m_normal = pvDbValidateNormal(packed ? filer.readExtrusion() : filer.readVector3d(), filer);
    m_thickness = packed ? filer.readThickness() : filer.readDouble();
    m_oblique = filer.readDouble();
    m_rotation = filer.readDouble();
    m_height = filer.readDouble();
    m_widthFactor = filer.readDouble();
    m_text = filer.readString();
    m_generation = static_cast<std::uint8_t>(filer.readUInt16() & kGenerationBits);
    m_horizontalMode = static_cast<HorizontalMode>(filer.readUInt16());
    m_verticalMode = static_cast<VerticalMode>(filer.readUInt16());
}

void PvDbText::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbEntity::writeDwgFields(filer);
    if (filer.isFileFiler() && filer.version() >= DwgVersion::R2000Beta)
        writeDwgCompact(filer);
    else
        writeDwgFull(filer);
    filer.writeHardPointerId(textStyle());
}

void PvDbText::writeDwgCompact(PvDbDwgFiler& filer) const
{
    std::uint8_t flags = 0;
    const auto omit = [&flags](bool isDefault, std::uint8_t bit) {
        if (isDefault)
            flags |= bit;
    };
    omit(pvIsZero(m_elevation, kZero), Compact::kNoElevation);
    omit(pvIsZero(m_alignment.x, kZero) && pvIsZero(m_alignment.y, kZero), Compact::kNoAlignment);
    omit(pvIsZero(m_oblique, kZero), Compact::kNoOblique);
    omit(pvIsZero(m_rotation, kZero), Compact::kNoRotation);
    omit(pvIsZero(m_widthFactor - 1.0, kZero), Compact::kNoWidthFactor);
    omit((m_generation & kGenerationBits) == 0, Compact::kNoGeneration);
    omit(m_horizontalMode == HorizontalMode::Left, Compact::kNoHorizontalMode);
    omit(m_verticalMode == VerticalMode::Baseline, Compact::kNoVerticalMode);
    const auto present = [flags](std::uint8_t bit) { return (flags & bit) == 0; };

    filer.writeUInt8(flags);
    if (present(Compact::kNoElevation))
        filer.writeRawDouble(m_elevation);
    filer.writePoint2d(m_position);
    if (present(Compact::kNoAlignment)) {
        filer.writeDoubleWithDefault(m_alignment.x, m_position.x);
        filer.writeDoubleWithDefault(m_alignment.y, m_position.y);
    }
    filer.writeExtrusion(m_normal);
    filer.writeThickness(m_thickness);
    if (present(Compact::kNoOblique))
        filer.writeRawDouble(m_oblique);
    if (present(Compact::kNoRotation))
        filer.writeRawDouble(m_rotation);
    filer.writeRawDouble(m_height);
    if (present(Compact::kNoWidthFactor))
        filer.writeRawDouble(m_widthFactor);
    filer.writeString(m_text);
    if (present(Compact::kNoGeneration))
        filer.writeUInt16(m_generation & kGenerationBits);
    if (present(Compact::kNoHorizontalMode))
        filer.writeUInt16(static_cast<std::uint16_t>(m_horizontalMode));
    if (present(Compact::kNoVerticalMode))
        filer.writeUInt16(static_cast<std::uint16_t>(m_verticalMode));
}

void PvDbText::writeDwgFull(PvDbDwgFiler& filer) const
{
    const bool packed = filer.version() >= DwgVersion::R2000Beta;
    filer.writeDouble(m_elevation);
    filer.writePoint2d(m_position);
    filer.writePoint2d(m_alignment);
    if (packed) {
        filer.writeExtrusion(m_normal);
        filer.writeThickness(m_thickness);
    } else {
        filer.writeVector3d(m_normal);
        filer.writeDouble(m_thickness);
    }
    filer.writeDouble(m_oblique);
    filer.writeDouble(m_rotation);
    filer.writeDouble(m_height);
    filer.writeDouble(m_widthFactor);
    filer.writeString(m_text);
    filer.writeUInt16(m_generation & kGenerationBits);
    filer.writeUInt16(static_cast<std::uint16_t>(m_horizontalMode));
    filer.writeUInt16(static_cast<std::uint16_t>(m_verticalMode));
}

/// Both points share the elevation, and the group read last gives it. Files of old versions put the vertical mode under
/// a second marker.
void PvDbText::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbEntity::readDxfFields(filer);
    m_normal = PvGeVector3d::kZAxis;
    for (const int code : filer.groups(kSubclass)) {
        if (!readTextGroup(filer, code))
            readCommonDxfGroup(filer, code);
    }
    if (filer.hasSubclass(kSubclass)) {
        for (const int code : filer.groups(kSubclass)) {
            if (!readTextGroup(filer, code))
                readCommonDxfGroup(filer, code);
        }
    }
    m_normal = pvDbValidateNormal(m_normal, filer);
    if (m_height <= 0.0 && filer.isFileFiler() && database())
        m_height = database()->header().getTEXTSIZE();
}

bool PvDbText::readTextGroup(PvDbDxfFiler& filer, int code)
{
    const auto readPoint = [&](PvGePoint2d& point) {
        const PvGePoint3d read = filer.readPoint3d();
        point = {read.x, read.y};
        m_elevation = read.z;
    };
    switch (code) {
    case 1: m_text = filer.readString(); break;
    case 7: readDxfStyle(filer); break;
    case 10: readPoint(m_position); break;
    case 11: readPoint(m_alignment); break;
    case 39: m_thickness = filer.readDouble(); break;
    case 40: m_height = filer.readDouble(); break;
    case 41: m_widthFactor = filer.readDouble(); break;
    case 50: m_rotation = readableRotation(filer.readAngle()); break;
    case 51: m_oblique = filer.readAngle(); break;
    case 71: m_generation = static_cast<std::uint8_t>(filer.readInt16() & kGenerationBits); break;
    case 72: m_horizontalMode = static_cast<HorizontalMode>(filer.readInt16()); break;
    case 73: m_verticalMode = static_cast<VerticalMode>(filer.readInt16()); break;
    case 210: m_normal = filer.readVector3d(); break;
    default: return false;
    }
    return true;
}

void PvDbText::readVerticalMode(PvDbDxfFiler& filer)
{
    m_verticalMode = static_cast<VerticalMode>(filer.readInt16());
}

void PvDbText::readDxfStyle(PvDbDxfFiler& filer)
{
    const PvString name = filer.readString();
    PvDbDatabase* const drawing = database() ? database() : filer.database();
    if (!drawing)
        pvThrowError(PvResult::NoDatabase);
    if (const PvDbObjectId style = pvDbFindSymbol(drawing->getTextStyleTableId(), name)) {
        m_styleId = style;
        return;
    }
    // The text keeps the style that it has, and a load that audits says which name it did not find.
    PvDbAuditInfo* const info = filer.auditInfo();
    if (!info)
        return;
    info->reportRepaired(pvDbObjectName(this), pvFormatMessage(PvMessage::TextStyle, name),
                         pvFormatMessage(PvMessage::Invalid), textStyleName());
}

void PvDbText::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFields(filer);
    filer.writeSubclassName(kSubclass);
    writeDxfGroups(filer, false);
    filer.writeSubclassName(kSubclass);
    filer.writeInt16Opt(73, static_cast<std::int16_t>(m_verticalMode));
}

void PvDbText::writeDxfFieldsR12(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFieldsR12(filer);
    writeDxfGroups(filer, true);
    filer.writeInt16Opt(73, static_cast<std::int16_t>(m_verticalMode));
}

void PvDbText::writeDxfGroups(PvDbDxfFiler& filer, bool r12) const
{
    filer.writeDoubleOpt(39, m_thickness);
    filer.writePoint3d(10, {m_position.x, m_position.y, m_elevation});
    filer.writeDouble(40, m_height);
    filer.writeString(1, m_text);
    // As in the compact DWG form, values within a rounding of their defaults count as the defaults.
    if (!pvIsZero(m_rotation, kZero) || filer.includesDefaultValues())
        filer.writeAngle(50, m_rotation);
    if (!pvIsZero(m_widthFactor - 1.0, kZero) || filer.includesDefaultValues())
        filer.writeDouble(41, m_widthFactor);
    if (!pvIsZero(m_oblique, kZero) || filer.includesDefaultValues())
        filer.writeAngle(51, m_oblique);
    if (database() && (filer.includesDefaultValues() || !hasStandardStyle())) {
        if (const PvString name = textStyleName(); !name.isEmpty())
            filer.writeString(7, name);
    }
    filer.writeInt16Opt(71, static_cast<std::int16_t>(m_generation & kGenerationBits));
    filer.writeInt16Opt(72, static_cast<std::int16_t>(m_horizontalMode));
    if (!isLeftBaseline(m_horizontalMode) || (r12 && m_horizontalMode != HorizontalMode::Left))
        filer.writePoint3d(11, {m_alignment.x, m_alignment.y, m_elevation});
    filer.writeVector3dOpt(210, m_normal, PvGeVector3d::kZAxis);
}
