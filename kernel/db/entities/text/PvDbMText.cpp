#include "kernel/db/entities/text/PvDbMText.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbStubLock.h"
#include "kernel/db/annotation/PvDbContextDataForDraw.h"
#include "kernel/db/annotation/PvDbContextDataManager.h"
#include "kernel/db/annotation/PvDbMTextObjectContextData.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/PvDbPlanarEntity.h"
#include "kernel/db/entities/text/PvMTextLayout.h"
#include "kernel/db/fields/PvDbField.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/geometry/surfaces/PvGePlane.h"
#include "kernel/gi/PvGiViewport.h"
#include "kernel/gi/PvGiViewportDraw.h"
#include "kernel/gi/PvGiWorldDraw.h"
#include "kernel/layout/rendering/PvGiContextForDbDatabase.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvWarningHold.h"

#include <functional>
#include <numbers>

PV_DEFINE_CLASS(PvDbMText, .name = u"AcDbMText", .dxfName = u"MTEXT", .appName = kCoreAppName, .dwgType = 44,
                .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);

namespace {

constexpr PvStringView kSubclass = u"AcDbMText";
/// DXF gives long contents in pieces of this many characters: groups 3, then a last group 1.
constexpr std::size_t kDxfPiece = 250;
constexpr double kSmallestHeight = 1e-16;
/// The least ratio or angle, and the least length in text heights, that counts as one.
constexpr double kSmallestLength = 1e-10;
constexpr int kMostColumns = 100;
/// The height of a text that the drawing gives none, in millimetres or in inches.
constexpr double kMetricTextHeight = 2.5;
constexpr double kImperialTextHeight = 0.2;

void requireInput(bool valid)
{
    if (!valid)
        pvThrowError(PvResult::InvalidInput);
}

void requireApplicable(bool applicable)
{
    if (!applicable)
        pvThrowError(PvResult::NotApplicable);
}

bool isAttachment(PvDbMText::Attachment attachment)
{
    const int value = static_cast<int>(attachment);
    return value >= 1 && value <= 9;
}

bool isColumnType(std::int32_t type, PvMTextColumnSettings::Type wanted)
{
    return type == static_cast<std::int32_t>(wanted);
}

PvGeVector3d unitOr(const PvGeVector3d& vector, const PvGeVector3d& fallback)
{
    const double length = vector.length();
    return length <= kPvTiny ? fallback : vector / length;
}

/// Values beyond those known are drawn left to right.
PvDbMText::FlowDirection readFlow(int value)
{
    return value == 0 || value > 5 ? PvDbMText::FlowDirection::ByStyle : static_cast<PvDbMText::FlowDirection>(value);
}

} // namespace

// Every member has its initializer: a constructor of our own spares a new text the zeroing that value-initializing a
// class without one begins with.
PvDbMText::PvDbMText() = default;

// Values kept per annotation scale

PvSmartPtr<PvDbMTextObjectContextData> PvDbMText::currentMTextContextData() const
{
    if (!contextDataManager())
        return nullptr;
    return pvStrictCast<PvDbMTextObjectContextData>(currentContextData());
}

PvSmartPtr<PvDbMTextObjectContextData> PvDbMText::nonDefaultMTextContextData() const
{
    PvSmartPtr<PvDbMTextObjectContextData> data = currentMTextContextData();
    return data && !data->isDefaultContextData() ? data : nullptr;
}

/// 1 where a ratio of 0 could not be undone.
double PvDbMText::currentHeightRatio() const
{
    if (!contextDataManager()) // a text that keeps no data per scale, as most do
        return 1.0;
    const auto data = nonDefaultMTextContextData();
    const double ratio = data ? pvDbContextScaleRatio(*this, *data) : 1.0;
    return std::abs(ratio) <= kSmallestLength ? 1.0 : ratio;
}

PvGePoint3d PvDbMText::location() const
{
    const auto data = nonDefaultMTextContextData();
    return data ? data->location() : checked(m_location);
}

PvGeVector3d PvDbMText::direction() const
{
    const auto data = nonDefaultMTextContextData();
    return data ? unitOr(data->direction(), PvGeVector3d::kXAxis) : checked(m_direction);
}

double PvDbMText::width() const
{
    const auto data = nonDefaultMTextContextData();
    return data ? data->width() : checked(m_referenceWidth);
}

PvDbMText::Attachment PvDbMText::attachment() const
{
    const auto data = nonDefaultMTextContextData();
    return data ? static_cast<Attachment>(data->attachment()) : checked(m_attachment);
}

double PvDbMText::textHeight() const
{
    return checked(m_textHeight) * currentHeightRatio();
}

void PvDbMText::setLocation(const PvGePoint3d& location)
{
    checkWriteAccess();
    // Most texts keep no data per annotation scale, which the manager's absence tells without a call; the data's
    // reference lives to the end of the statement.
    pvDbSetAtScale(contextDataManager() ? currentMTextContextData().get() : nullptr, m_location, location,
                   std::mem_fn(&PvDbMTextObjectContextData::setLocation));
}

void PvDbMText::setNormal(const PvGeVector3d& normal)
{
    if (normal.length() <= kPvTiny)
        pvThrowError(PvResult::InvalidInput);
    checkWriteAccess();
    m_normal = normal.normal(PvGeGlobals::zeroTolerance);
}

void PvDbMText::setDirection(const PvGeVector3d& direction)
{
    requireInput(direction.length() > kPvTiny);
    checkWriteAccess();
    pvDbSetAtScale(contextDataManager() ? currentMTextContextData().get() : nullptr, m_direction,
                   direction.normal(PvGeGlobals::zeroTolerance),
                   std::mem_fn(&PvDbMTextObjectContextData::setDirection));
}

double PvDbMText::rotation() const
{
    const PvGeVector3d inPlane = PvGeMatrix3d::worldToPlane(normal()) * direction();
    const double angle = std::atan2(inPlane.y, inPlane.x);
    return angle < -kSmallestLength ? angle + 2 * std::numbers::pi : angle;
}

namespace {

/// Attachments number a 3 x 3 grid row by row from the top left; values outside it count as the top left.
int columnOf(PvDbMText::Attachment attachment)
{
    const int value = static_cast<int>(attachment);
    return value >= 2 && value <= 9 ? (value - 1) % 3 : 0;
}

int rowOf(PvDbMText::Attachment attachment)
{
    const int value = static_cast<int>(attachment);
    return value >= 4 && value <= 9 ? (value - 1) / 3 : 0;
}

PvDbMText::Attachment attachmentAt(int row, int column)
{
    return static_cast<PvDbMText::Attachment>(row * 3 + column + 1);
}

} // namespace

PvDbMText::Attachment PvDbMText::withHorizontalMode(Attachment attachment, int mode)
{
    if (mode < 0 || mode > 2)
        pvThrowError(PvResult::NotApplicable);
    return attachmentAt(rowOf(attachment), mode);
}

PvDbMText::Attachment PvDbMText::withVerticalMode(Attachment attachment, int mode)
{
    constexpr int kTopMode = 3;
    if (mode < 1 || mode > kTopMode)
        pvThrowError(PvResult::NotApplicable);
    return attachmentAt(kTopMode - mode, columnOf(attachment));
}

/// A copy that stretches in place of the text's pieces would keep the shape of its letters, its height and width
/// scaled by one factor: the caller explodes the text, so that its pieces stretch as the text drawn so does.
PvResult PvDbMText::doGetTransformedCopy(const PvGeMatrix3d& matrix, PvDbEntityPtr& copy) const
{
    if (!matrix.isUniScaledOrtho())
        return PvResult::ExplodeBeforeTransform;
    return PvDbEntity::doGetTransformedCopy(matrix, copy);
}

PvResult PvDbMText::doTransformBy(const PvGeMatrix3d& matrix)
{
    if (!database())
        pvThrowError(PvResult::NoDatabase);
    checkWriteAccess();
    const bool mirrorsText = database()->header().getMIRRTEXT();
    const double scale = matrix.scale();
    if (!(scale > 0.0) || !std::isfinite(scale))
        return PvResult::DegenerateGeometry;
    const PvGeVector3d oldNormal = m_normal;

    m_location = matrix * m_location;
    m_textHeight *= scale;
    m_referenceWidth *= scale;
    if (m_seldom) {
        m_seldom->columns.width *= scale;
        m_seldom->columns.gutter *= scale;
    }
    const Orientation own = transformed({m_direction, m_normal, m_attachment}, matrix, scale, mirrorsText);
    m_direction = unitOr(own.direction, PvGeVector3d::kXAxis);
    m_normal = unitOr(own.normal, PvGeVector3d::kZAxis);
    m_attachment = own.attachment;
    transformContextData(matrix, oldNormal, mirrorsText);
    return PvResult::Ok;
}

/// A transform that keeps the frame's handedness changes nothing more; a mirroring turns the text about or flips it,
/// and moves its attachment to the other side, unless MIRRTEXT asks for mirrored text.
PvDbMText::Orientation PvDbMText::transformed(const Orientation& old, const PvGeMatrix3d& matrix, double scale,
                                              bool mirrorsText)
{
    const PvGeVector3d oldY = old.normal.crossProduct(old.direction);
    Orientation result{matrix * old.direction / scale, matrix * old.normal / scale, old.attachment};
    const PvGeVector3d newX = matrix * old.direction;
    const PvGeVector3d newY = matrix * oldY;
    if (newX.crossProduct(newY).dotProduct(result.normal) >= 0)
        return result;
    if (mirrorsText) {
        result.normal = -result.normal;
    } else if (turnsOnMirroring(newX, result.normal, old.direction, old.normal)) {
        result.direction = -result.direction;
        result.attachment = attachmentAt(rowOf(old.attachment), 2 - columnOf(old.attachment));
    } else if (rowOf(old.attachment) != 1) {
        result.attachment = attachmentAt(2 - rowOf(old.attachment), columnOf(old.attachment));
    }
    return result;
}

/// Each scale's frame turns as the text's own does, about the text's normal as it was.
void PvDbMText::transformContextData(const PvGeMatrix3d& matrix, const PvGeVector3d& oldNormal, bool mirrorsText)
{
    const PvDbContextDataSubManager* scales =
        contextDataManager() ? contextDataManager()->getSubManager(kAnnotationScalesCollection) : nullptr;
    const double scale = matrix.scale();
    for (std::size_t i = 0; scales && i < scales->size(); ++i) {
        const auto data = pvCast<PvDbMTextObjectContextData>(scales->entryAt(i).data);
        if (!data)
            continue;
        const Orientation turned = transformed(
            {data->direction(), oldNormal, static_cast<Attachment>(data->attachment())}, matrix, scale, mirrorsText);
        data->transformBy(matrix);
        data->setDirection(unitOr(turned.direction, PvGeVector3d::kXAxis));
        data->setAttachment(static_cast<std::int32_t>(turned.attachment));
    }
}

/// Whether a mirrored text must turn about to read left to right, rather than flip upside down: when its direction,
/// seen in its plane, went from pointing right to pointing left or the other way.
bool PvDbMText::turnsOnMirroring(const PvGeVector3d& newDirection, const PvGeVector3d& newNormal,
                                 const PvGeVector3d& oldDirection, const PvGeVector3d& oldNormal)
{
    constexpr double kTolerance = 1e-10;
    const PvGeVector3d u = PvGeMatrix3d::worldToPlane(newNormal) * newDirection;
    const PvGeVector3d v = PvGeMatrix3d::worldToPlane(oldNormal) * oldDirection;
    const auto isZero = [&](double value) { return std::abs(value) <= kTolerance; };
    const bool wasRight = v.x > kTolerance;
    const bool wasLeft = v.x < -kTolerance;
    const bool wasVertical = isZero(v.x);
    const bool pointsLeft = u.x < -kTolerance;
    const bool pointsRight = u.x > kTolerance;
    const bool isVertical = isZero(u.x);
    if ((wasRight && (pointsLeft || (isVertical && u.y < -kTolerance))) ||
        (wasLeft && (pointsRight || (isVertical && u.y > kTolerance))) ||
        (wasVertical && v.y > kTolerance && pointsLeft) || (wasVertical && v.y < -kTolerance && pointsRight))
        return true;
    // Straight up or down, and mirrored onto itself reversed.
    return isZero(u.x - v.x) && isZero(std::abs(v.y) + std::abs(u.y) - 2) && isZero(v.y + u.y);
}

void PvDbMText::setRotation(double angle)
{
    setDirection(PvGeMatrix3d::planeToWorld(normal()) * PvGeVector3d(std::cos(angle), std::sin(angle), 0.0));
}

void PvDbMText::setTextHeight(double height)
{
    requireInput(height > 0.0);
    checkWriteAccess();
    m_textHeight = height / currentHeightRatio();
}

void PvDbMText::setWidth(double width)
{
    checkWriteAccess();
    pvDbSetAtScale(contextDataManager() ? currentMTextContextData().get() : nullptr, m_referenceWidth,
                   width > 0.0 ? width : 0.0, std::mem_fn(&PvDbMTextObjectContextData::setWidth));
}

void PvDbMText::setAttachment(Attachment attachment)
{
    requireInput(isAttachment(attachment));
    checkWriteAccess();
    pvDbSetAtScale(contextDataManager() ? currentMTextContextData().get() : nullptr, m_attachment, attachment,
                   [](PvDbMTextObjectContextData& data, Attachment value) {
                       data.setAttachment(static_cast<std::int32_t>(value));
                   });
}

void PvDbMText::setHorizontalMode(int mode)
{
    const Attachment attachment = withHorizontalMode(checked(m_attachment), mode);
    checkWriteAccess();
    m_attachment = attachment;
}

void PvDbMText::setFlowDirection(FlowDirection flow)
{
    using enum FlowDirection;
    requireInput(flow == LeftToRight || flow == TopToBottom || flow == ByStyle);
    checkWriteAccess();
    m_flow = flow;
}

void PvDbMText::setLineSpacingFactor(double factor)
{
    requireInput(factor >= kFewestLineSpacing && factor <= kMostLineSpacing);
    checkWriteAccess();
    m_lineSpacingFactor = factor;
}

void PvDbMText::setLineSpacingStyle(LineSpacingStyle style)
{
    requireInput(style == LineSpacingStyle::AtLeast || style == LineSpacingStyle::Exactly);
    checkWriteAccess();
    m_lineSpacingStyle = style;
}

/// Contents set by hand replace those of a field, which would otherwise renew them on close.
std::size_t PvDbMText::setContents(PvString contents)
{
    checkWriteAccess();
    m_contents = std::move(contents);
    if (getField(PvDbField::kTextProperty))
        removeField(PvDbField::kTextProperty);
    return m_contents.size();
}

PvDbObjectId PvDbMText::textStyle() const
{
    if (!checked(m_styleId) && database())
        return database()->getTextStyleStandardId();
    return m_styleId;
}

/// A text of no drawing yet joins that of its style.
void PvDbMText::setTextStyle(PvDbObjectId id)
{
    checkWriteAccess();
    m_styleId = id;
    if (!database() && id.database())
        setDatabase(id.database());
}

void PvDbMText::setBackground(std::uint8_t flags, const PvCmColor& color, double scale)
{
    checkWriteAccess();
    m_backgroundFlags = flags;
    setSeldom(&Seldom::backgroundColor, color);
    setSeldom(&Seldom::backgroundScale, scale);
}

namespace {
struct BackgroundBorder;
/// The border that a negative background scale stands for, where it is one of the codes.
const BackgroundBorder* codedBorder(double scale);
} // namespace

void PvDbMText::setBackgroundFilled(bool on)
{
    checkWriteAccess();
    if (!on) {
        m_backgroundFlags &= ~kBackgroundFill;
        return;
    }
    m_backgroundFlags |= kBackgroundFill;
    if (seldom().backgroundColor.colorMethod() == PvCmColor::Method::None) {
        constexpr std::uint8_t kGrey = 200;
        m_backgroundFlags |= kBackgroundDrawingColor;
        ensureSeldom().backgroundColor.setRGB(kGrey, kGrey, kGrey);
    }
}

void PvDbMText::setBackgroundColor(const PvCmColor& color)
{
    checkWriteAccess();
    setSeldom(&Seldom::backgroundColor, color);
    m_backgroundFlags |= kBackgroundFill;
    if (color.colorMethod() == PvCmColor::Method::None)
        m_backgroundFlags |= kBackgroundDrawingColor;
    else
        m_backgroundFlags &= ~kBackgroundDrawingColor;
}

void PvDbMText::setUsesDrawingBackgroundColor(bool on)
{
    checkWriteAccess();
    m_backgroundFlags = on ? m_backgroundFlags | kBackgroundDrawingColor : m_backgroundFlags & ~kBackgroundDrawingColor;
}

void PvDbMText::setBackgroundScale(double scale)
{
    constexpr double kLeast = 1.0;
    constexpr double kMost = 5.0;
    if (!(scale >= kLeast && scale <= kMost) && !codedBorder(scale))
        pvThrowError(PvResult::InvalidInput);
    checkWriteAccess();
    setSeldom(&Seldom::backgroundScale, scale);
}

void PvDbMText::setBackgroundTransparency(std::int32_t transparency)
{
    checkWriteAccess();
    setSeldom(&Seldom::backgroundTransparency, transparency);
}

void PvDbMText::setDefinedHeight(double height)
{
    checkWriteAccess();
    m_definedHeight = height;
}

void PvDbMText::setColumns(const PvMTextColumnSettings& columns)
{
    checkWriteAccess();
    setSeldom(&Seldom::columns, columns);
}

/// Changes the columns of the current scale's data, where there is such data, and the text's own where that data
/// is the default one or there is none.
template <class Own, class InData>
void PvDbMText::changeColumns(Own&& own, InData&& inData)
{
    checkWriteAccess();
    const auto data = currentMTextContextData();
    if (data)
        inData(*data);
    if (!data || data->isDefaultContextData())
        own(ensureSeldom().columns);
}

void PvDbMText::requireColumns() const
{
    requireApplicable(checked(seldom().columns).type != PvMTextColumnSettings::Type::None);
    if (const auto data = currentMTextContextData())
        requireApplicable(!isColumnType(data->columnType(), PvMTextColumnSettings::Type::None));
}

void PvDbMText::setColumnType(PvMTextColumnSettings::Type type)
{
    changeColumns([&](PvMTextColumnSettings& own) { own.type = type; },
                  [&](PvDbMTextObjectContextData& data) { data.setColumnType(static_cast<std::int32_t>(type)); });
}

void PvDbMText::setDynamicColumns(double width, double gutter, bool autoHeight)
{
    changeColumns(
        [&](PvMTextColumnSettings& own) {
            own.type = PvMTextColumnSettings::Type::Dynamic;
            own.width = width;
            own.gutter = gutter;
            own.autoHeight = autoHeight;
        },
        [&](PvDbMTextObjectContextData& data) {
            data.setColumnType(PvDbMTextObjectContextData::kDynamicColumns);
            data.setColumnWidth(width);
            data.setColumnGutter(gutter);
            data.setColumnAutoHeight(autoHeight);
        });
}

void PvDbMText::setStaticColumns(double width, double gutter, int count)
{
    requireInput(count >= 1 && count <= kMostColumns);
    changeColumns(
        [&](PvMTextColumnSettings& own) {
            own.type = PvMTextColumnSettings::Type::Static;
            own.width = width;
            own.gutter = gutter;
        },
        [&](PvDbMTextObjectContextData& data) {
            data.setColumnType(static_cast<std::int32_t>(PvMTextColumnSettings::Type::Static));
            data.setColumnWidth(width);
            data.setColumnGutter(gutter);
        });
    setColumnCount(count);
}

void PvDbMText::setColumnCount(int count)
{
    requireInput(count >= 1 && count <= kMostColumns);
    requireColumns();
    const auto size = static_cast<std::size_t>(count);
    changeColumns(
        [&](PvMTextColumnSettings& own) {
            own.count = count;
            own.heights.resize(size);
        },
        [&](PvDbMTextObjectContextData& data) {
            data.setColumnCount(static_cast<std::int16_t>(count));
            PvArray<double> heights = data.columns().heights;
            heights.resize(size);
            data.setColumnHeights(std::move(heights));
        });
}

void PvDbMText::setColumnFlowReversed(bool reversed)
{
    requireColumns();
    changeColumns([&](PvMTextColumnSettings& own) { own.flowReversed = reversed; },
                  [&](PvDbMTextObjectContextData& data) { data.setColumnFlowReversed(reversed); });
}

void PvDbMText::setColumnHeight(int index, double height)
{
    requireInput(height >= 0.0);
    const auto hasFixedHeights = [](PvMTextColumnSettings::Type type, bool autoHeight) {
        return type == PvMTextColumnSettings::Type::Dynamic && !autoHeight;
    };
    const PvMTextColumnSettings& columns = checked(seldom().columns);
    requireApplicable(hasFixedHeights(columns.type, columns.autoHeight));
    if (const auto data = currentMTextContextData())
        requireApplicable(isColumnType(data->columnType(), PvMTextColumnSettings::Type::Dynamic) &&
                          !data->columnAutoHeight());
    if (index < 0)
        return;
    const auto at = static_cast<std::size_t>(index);
    changeColumns(
        [&](PvMTextColumnSettings& own) {
            if (at < own.heights.size())
                own.heights[at] = height;
        },
        [&](PvDbMTextObjectContextData& data) {
            if (at < data.columnHeightCount())
                data.setColumnHeight(index, height);
        });
}

/// A drawing that gives no text height gives that of its units.
void PvDbMText::doApplyDatabaseDefaults(PvDbDatabase& database)
{
    m_styleId = database.header().getTEXTSTYLE();
    const double height = database.header().getTEXTSIZE();
    const bool isMetric = database.header().getMEASUREMENT() != 0;
    m_textHeight = height > 0.0 ? height : isMetric ? kMetricTextHeight : kImperialTextHeight;
}

PvDbPlanarity PvDbMText::getPlane(PvGePlane& plane) const
{
    plane.set(location(), m_normal);
    return PvDbPlanarity::Planar;
}

PvGeVector3d PvDbMText::yAxis(const PvGeVector3d& direction) const
{
    return unitOr(m_normal.crossProduct(direction), PvGeVector3d::kYAxis);
}

PvDbMText::Axes PvDbMText::frameAxes(const Frame& frame) const
{
    Axes axes{frame.direction, {}, m_normal};
    if (frame.viewport) {
        const PvGeMatrix3d eyeToModel = frame.viewport->getEyeToModelTransform();
        axes.x = eyeToModel * PvGeVector3d::kXAxis;
        axes.z = eyeToModel * PvGeVector3d::kZAxis;
    }
    axes.y = axes.z.crossProduct(axes.x);
    if (!axes.y.isZeroLength(PvGeGlobals::tolerance))
        axes.y.normalize(PvGeGlobals::tolerance);
    return axes;
}

/// Flows 0, 3 and 4 read from top to bottom, 1 and 2 from left to right, and any other as the style says. Text that
/// reads from top to bottom is set in columns whatever its font.
bool PvDbMText::flowsDownwards(const PvGiTextStyle& style) const
{
    switch (static_cast<int>(m_flow)) {
    case 0:
    case 3:
    case 4: return true;
    case 1:
    case 2: return false;
    default: return style.isVertical();
    }
}

/// Only a font with a vertical form of its own sets characters downwards: in any other each run of a column stays
/// upright on its baseline, as the graphics that other programs record for such text show.
bool PvDbMText::isVertical(const PvGiTextStyle& style) const
{
    const PvFont* font = style.font();
    return font && font->supportsVerticalMode() && flowsDownwards(style);
}

PvGiTextStyle PvDbMText::baseStyle() const
{
    PvGiTextStyle style;
    pvGiTextStyleFromDb(textStyle(), style);
    style.setVertical(isVertical(style));
    return style;
}

void PvDbMText::setCutsLongWords(bool on)
{
    checkWriteAccess();
    m_cutsLongWords = on;
}

/// A table's cells are the texts of a block named "*T" and a number.
bool PvDbMText::isInTable() const
{
    if (m_cutsLongWords)
        return true;
    const auto block = ownerId().openObject<PvDbBlockTableRecord>();
    const PvStringView name = block ? PvStringView(block->getName()) : PvStringView();
    return name.size() >= 2 && name[0] == u'*' && name[1] == u'T';
}

PvDbMText::Frame PvDbMText::ownFrame() const
{
    return {m_location, m_direction, m_textHeight, m_referenceWidth, m_definedHeight, m_attachment, seldom().columns};
}

/// The data keeps its sizes in drawing units at its own scale; only the height follows from the ratio. An
/// attachment outside the nine draws at the top left, as the text's own does.
PvDbMText::Frame PvDbMText::frameAt(const PvDbMTextObjectContextData& data, double scaleRatio) const
{
    return {data.location(),
            unitOr(data.direction(), PvGeVector3d::kXAxis),
            m_textHeight * scaleRatio,
            data.width(),
            data.definedHeight(),
            static_cast<Attachment>(std::clamp<std::int32_t>(data.attachment(), 1, 9)),
            data.columns()};
}

struct PvDbMText::KeptLayout {
    PvString contents;
    PvMTextLayoutSettings settings;
    PvGiTextStyle style;
    PvMTextLayout layout;
    /// What laying it out warned of, such as a font substituted, told again by each use.
    PvRetoldWarnings warnings;
};

namespace {

/// Whether texts in the two styles measure alike: the same fonts, found the same way, at the same size, width,
/// slant and spacing. These are all that the extents of a text depend on.
bool measuresAlike(const PvGiTextStyle& a, const PvGiTextStyle& b)
{
    return a.font() == b.font() && a.bigFont() == b.bigFont() && a.flags() == b.flags() &&
           a.textSize() == b.textSize() && a.xScale() == b.xScale() && a.obliquingAngle() == b.obliquingAngle() &&
           a.trackingPercent() == b.trackingPercent() && a.codePage() == b.codePage() &&
           a.descriptor() == b.descriptor() && a.fileName() == b.fileName() &&
           a.bigFontFileName() == b.bigFontFileName() && a.fontFilePath() == b.fontFilePath() &&
           a.bigFontFilePath() == b.bigFontFilePath();
}

/// The frames of a text that keep their layouts at once: its own, and those of the annotation scales of the
/// viewports that show it, of which a sheet seldom has more.
constexpr std::size_t kKeptLayouts = 8;

} // namespace

/// A layout is made anew only when what it is made from has changed: the contents, the frame's settings or the
/// fonts and sizes of the style. Layouts of other frames that are still up to date stay kept beside the new one.
std::shared_ptr<const PvMTextLayout> PvDbMText::layOut(const Frame& frame) const
{
    const PvGiTextStyle style = baseStyle();
    PvGiTextStyle ownStyle;
    pvGiTextStyleFromDb(textStyle(), ownStyle);
    PvMTextLayoutSettings settings{
        .textHeight = frame.textHeight,
        .referenceWidth = frame.width,
        .attachment = static_cast<std::uint8_t>(std::clamp<int>(static_cast<int>(frame.attachment), 1, 9)),
        .lineSpacingFactor = m_lineSpacingFactor,
        .exactSpacing = m_lineSpacingStyle == LineSpacingStyle::Exactly,
        .columns = frame.columns,
        .definedHeight = frame.definedHeight,
        .vertical = flowsDownwards(ownStyle),
        .breaksLongWords = isInTable(),
    };
    // Dynamic columns of manual height and no width of their own wrap at the text's height.
    if (frame.columns.type == PvMTextColumnSettings::Type::Dynamic && !frame.columns.autoHeight &&
        frame.columns.width == 0.0)
        settings.referenceWidth = frame.textHeight;
    const auto isUpToDate = [&](const KeptLayout& kept) {
        return kept.contents == m_contents && measuresAlike(kept.style, style);
    };
    {
        const PvDbMtObjectLock lock(this, database());
        for (const std::shared_ptr<const KeptLayout>& kept : m_keptLayouts) {
            if (kept->settings == settings && isUpToDate(*kept)) {
                kept->warnings.tellAgain();
                return {kept, &kept->layout};
            }
        }
    }
    PvGiContextForDbDatabase context(database());
    PvRetoldWarnings warnings;
    PvMTextLayout laidOut = warnings.keepWhile([&] { return pvMTextLayOut(m_contents, settings, style, context); });
    warnings.tellAgain();
    auto made = std::make_shared<const KeptLayout>(
        KeptLayout{m_contents, settings, style, std::move(laidOut), std::move(warnings)});
    // Another thread may have kept layouts meanwhile: the new one goes first, before those still up to date.
    const PvDbMtObjectLock lock(this, database());
    std::erase_if(m_keptLayouts, [&](const std::shared_ptr<const KeptLayout>& kept) {
        return kept->settings == settings || !isUpToDate(*kept);
    });
    if (m_keptLayouts.size() >= kKeptLayouts)
        m_keptLayouts.resize(kKeptLayouts - 1);
    m_keptLayouts.insert(m_keptLayouts.begin(), made);
    return {made, &made->layout};
}

PvDbMText::Frame PvDbMText::currentFrame() const
{
    const auto data = nonDefaultMTextContextData();
    return data ? frameAt(*data, currentHeightRatio()) : ownFrame();
}

void PvDbMText::doClose()
{
    PvDbEntity::doClose();
    takeCurrentStyleIfNew();
    if (!isModifiedGraphics())
        return;
    if (m_seldom)
        m_seldom->previousContents = PvString();
    // A text that can have no field has no field text to take; most have none, and skip the lookup.
    if (mayHaveFields())
        takeFieldText();
}

PvDbMText::Seldom& PvDbMText::ensureSeldom()
{
    if (!m_seldom)
        m_seldom = std::make_unique<Seldom>();
    return *m_seldom;
}

/// A text made by hand, not read from a file or brought back by an undo, takes the drawing's current style.
void PvDbMText::takeCurrentStyleIfNew()
{
    PvDbDatabase* drawing = database();
    if (!isNewObject() || m_styleId || !drawing || drawing->isDatabaseLoading() || isUndoing() || isErased())
        return;
    m_styleId = drawing->header().getTEXTSTYLE();
}

/// A text whose contents come from a field shows the field's text, once it has one: a field that has neither
/// been evaluated nor stored a value leaves the contents as they are.
void PvDbMText::takeFieldText()
{
    const auto field = pvCast<PvDbField>(getField(PvDbField::kTextProperty, PvDbOpenMode::Read));
    if (field && field->hasValue())
        m_contents = field->fieldCode(PvDbField::CodeOption::kEvaluatedText);
}

double PvDbMText::actualWidth() const
{
    return layOut(currentFrame())->width;
}

double PvDbMText::actualHeight() const
{
    return layOut(currentFrame())->height;
}

double PvDbMText::firstLineAscent() const
{
    return layOut(ownFrame())->firstLineHeight;
}

double PvDbMText::lastLineDescent() const
{
    return layOut(ownFrame())->lastLineDescent;
}

namespace {

/// The fonts that a style names, as a walk of the fragments compares them.
struct FontNames {
    PvString file;
    PvString bigFile;
    PvString typeface;

    explicit FontNames(const PvGiTextStyle& style)
        : file(style.fileName()), bigFile(style.bigFontFileName()), typeface(style.descriptor().typeface)
    {}
    bool operator==(const FontNames& other) const
    {
        const PvNoCaseEqual same;
        return same(file, other.file) && same(bigFile, other.bigFile) && same(typeface, other.typeface);
    }
};

/// The distance from the fragment's start to its last visible character, measured as the fragment is drawn: as its
/// characters stand, no "%%" being a code of theirs.
double visibleAdvance(PvGiContext& context, const PvGiTextStyle& style, PvStringView text)
{
    std::size_t end = text.size();
    while (end > 0 && text[end - 1] == u' ')
        --end;
    if (end == 0)
        return 0.0;
    return context.textExtentsBox(style, text.substr(0, end), {PvGiTextFlag::Measuring, PvGiTextFlag::Raw})
        .endPosition.x;
}

} // namespace

void PvDbMText::walkFragments(const std::function<bool(const PvMTextFragmentDesc&)>& visit) const
{
    const Frame frame = ownFrame();
    const std::shared_ptr<const PvMTextLayout> laidOut = layOut(frame);
    const PvMTextLayout& layout = *laidOut;
    if (layout.fragments.empty())
        return;
    const PvGiTextStyle base = baseStyle();
    const auto [x, y, z] = frameAxes(frame);
    const auto at = [&, x = x, y = y](double u, double v) { return frame.location + x * u + y * v; };
    const PvCmEntityColor ownColor = entityColor();
    PvGiContextForDbDatabase context(database());
    const FontNames styleFonts(base);
    FontNames before = styleFonts;
    for (const PvMTextFragment& fragment : layout.fragments) {
        PvGiTextStyle style = pvMTextFragmentStyle(base, fragment.format, database());
        PvMTextFragmentDesc desc;
        desc.position = at(fragment.position.x, fragment.position.y);
        desc.text = fragment.text;
        desc.height = fragment.format.height;
        desc.widthFactor = style.xScale();
        desc.obliquingAngle = style.obliquingAngle();
        desc.color = fragment.format.color.value_or(ownColor);
        desc.underlined = fragment.format.underlined;
        desc.overlined = fragment.format.overlined;
        desc.striked = fragment.format.striked;
        const double length = visibleAdvance(context, style, fragment.text);
        const PvFont& font = *style.font();
        const auto along = [&](double height) -> PvMTextFragmentDesc::Segment {
            return {at(fragment.position.x, fragment.position.y + height),
                    at(fragment.position.x + length, fragment.position.y + height)};
        };
        desc.underline = along(font.getUnderlinePos(desc.height));
        desc.overline = along(font.getOverlinePos(desc.height));
        desc.strikeThrough = along(desc.height / 2);
        desc.vertical = layout.vertical && !fragment.isStackPart;
        desc.isShxFont = font.isShxFont();
        if (desc.isShxFont) {
            desc.fontFile = style.fileName().isEmpty() ? font.getFileName() : style.fileName();
            desc.bigFontFile = style.bigFontFileName();
        } else {
            desc.face = style.descriptor();
        }
        desc.endsLine = fragment.endsLine;
        desc.startsParagraph = fragment.startsParagraph;
        const FontNames fonts(style);
        using enum PvMTextFragmentDesc::FontChange;
        desc.fontChange = fonts == before ? SameAsBefore : fonts == styleFonts ? StyleFonts : Other;
        before = fonts;
        if (!visit(desc))
            return;
    }
}

namespace {

/// Where an attachment point lies in a box of that size whose top left is at the origin: x to the right, y up.
PvGeVector2d attachmentOffset(PvDbMText::Attachment attachment, double width, double height)
{
    return {columnOf(attachment) * width / 2, -rowOf(attachment) * height / 2};
}

} // namespace

PvResult PvDbMText::setAttachmentKeepingPlace(Attachment attachment)
{
    if (!isAttachment(attachment))
        return PvResult::InvalidInput;
    const Attachment old = this->attachment();
    if (attachment == old)
        return PvResult::Ok;
    checkWriteAccess();
    const auto [width, height] = attachmentBox();
    const PvGeVector2d shift = attachmentOffset(attachment, width, height) - attachmentOffset(old, width, height);
    const PvGeVector3d x = direction();
    const PvGeVector3d y = yAxis(x);
    const PvGePoint3d moved = location() + x * shift.x + y * shift.y;
    setLocation(moved);
    setAttachment(attachment);
    return PvResult::Ok;
}

/// The box by which a new attachment moves the location: the reference width, or the actual one where there is
/// none or the text runs in columns, by the defined height, else the actual one, else the text's height.
std::pair<double, double> PvDbMText::attachmentBox() const
{
    const Frame frame = currentFrame();
    const std::shared_ptr<const PvMTextLayout> laidOut = layOut(frame);
    const PvMTextLayout& layout = *laidOut;
    const bool inColumns = layout.columns.size() > 1;
    // Lengths of the text's own size: those of a text a trillionth high are no less real.
    const double least = kSmallestLength * std::abs(frame.textHeight);
    const double width = std::abs(frame.width) <= least || inColumns ? layout.width : frame.width;
    double height = frame.definedHeight;
    if (std::abs(height) <= least)
        height = layout.height;
    if (std::abs(height) <= least)
        height = frame.textHeight;
    return {width, height};
}

std::shared_ptr<const PvMTextLayout> PvDbMText::currentLayout() const
{
    return layOut(currentFrame());
}

/// The union of the column boxes: one box for a text without columns.
std::array<PvGePoint3d, 4> PvDbMText::boundingPoints() const
{
    const Frame frame = currentFrame();
    const std::shared_ptr<const PvMTextLayout> laidOut = layOut(frame);
    const PvMTextLayout& layout = *laidOut;
    double left = 0.0;
    double right = 0.0;
    double top = 0.0;
    double bottom = 0.0;
    for (std::size_t i = 0; i < layout.columns.size(); ++i) {
        const PvMTextColumnBox& box = layout.columns[i];
        const bool first = i == 0;
        left = first ? box.left : std::min(left, box.left);
        right = first ? box.left + box.width : std::max(right, box.left + box.width);
        top = first ? box.top : std::max(top, box.top);
        bottom = first ? box.top - box.height : std::min(bottom, box.top - box.height);
    }
    const auto [x, y, z] = frameAxes(frame);
    const auto at = [&, x = x, y = y](double u, double v) { return frame.location + x * u + y * v; };
    return {at(left, top), at(right, top), at(left, bottom), at(right, bottom)};
}

namespace {

/// How far a background reaches beyond the text: by its scale, in text heights, and on the left or at the top by a
/// further share of the text height where the scale is one of the negative codes that stand for such a reach.
struct BackgroundBorder {
    double factor;
    double furtherLeft = 0.0;
    double furtherUp = 0.0;
};

constexpr double kBackgroundCodeTolerance = 1e-10;
constexpr double kFurtherLeft = 1.8;
constexpr double kFurtherUp = 0.8;
constexpr struct {
    double code;
    BackgroundBorder border;
} kBackgroundCodes[] = {
    {-1.1, {1.1, kFurtherLeft, 0.0}},
    {-1.25, {1.25, kFurtherLeft, 0.0}},
    {-2.2, {1.1, 0.0, kFurtherUp}},
    {-2.5, {1.25, 0.0, kFurtherUp}},
};

const BackgroundBorder* codedBorder(double scale)
{
    for (const auto& entry : kBackgroundCodes) {
        if (std::abs(scale - entry.code) <= kBackgroundCodeTolerance)
            return &entry.border;
    }
    return nullptr;
}

BackgroundBorder backgroundBorder(double scale)
{
    constexpr double kOtherNegative = 1.25;
    if (scale >= 0.0)
        return {std::max(scale, 1.0)}; // a scale below 1, as a file may give 0, never shrinks the box
    const BackgroundBorder* coded = codedBorder(scale);
    return coded ? *coded : BackgroundBorder{kOtherNegative};
}

} // namespace

/// The box behind each column of the text, wider by the background's scale. A frame that the flags ask for is not
/// drawn: a file that sets it holds the frame beside the text as polylines of its own, placed where the text's
/// writer laid it out.
void PvDbMText::drawBackground(PvGiCommonDraw& draw, PvGiGeometry& geometry, const PvMTextLayout& layout,
                               const Frame& frame) const
{
    if ((m_backgroundFlags & kBackgroundFill) == 0 || layout.fragments.empty())
        return;
    const BackgroundBorder border = backgroundBorder(seldom().backgroundScale);
    const double margin = (border.factor - 1.0) * frame.textHeight;
    // The codes' further reach belongs to the one box of a text without columns.
    const bool reachesFurther = layout.columns.size() == 1;
    const double left = margin + (reachesFurther ? border.furtherLeft * frame.textHeight : 0.0);
    const double top = margin + (reachesFurther ? border.furtherUp * frame.textHeight : 0.0);
    const auto [x, y, z] = frameAxes(frame);
    const auto at = [&, x = x, y = y](double u, double v) { return frame.location + x * u + y * v; };
    PvGiSubEntityTraits& traits = draw.subEntityTraits();
    for (const PvMTextColumnBox& box : layout.columns) {
        const double right = box.left + box.width;
        const double bottom = box.top - box.height;
        const PvGePoint3d corners[] = {at(box.left - left, box.top + top), at(right + margin, box.top + top),
                                       at(right + margin, bottom - margin), at(box.left - left, bottom - margin)};
        const PvCmEntityColor color = traits.trueColor();
        const PvGiFillType fill = traits.fillType();
        const PvGiDrawFlags flags = traits.drawFlags();
        traits.setDrawFlags(PvGiDrawFlags(flags).set(PvGiDrawFlag::Mask));
        if ((m_backgroundFlags & kBackgroundDrawingColor) == 0) {
            traits.setTrueColor(seldom().backgroundColor.entityColor());
        } else if (const auto* drawing = dynamic_cast<const PvGiContextForDbDatabase*>(&draw.context())) {
            // The fill masks what lies behind the text in the colour of the sheet that it is drawn on.
            traits.setDrawFlags(PvGiDrawFlags(flags).set(PvGiDrawFlag::Mask).set(PvGiDrawFlag::BackgroundFill));
            traits.setTrueColor(PvCmEntityColor::fromRgb(pvSwapRedAndBlue(drawing->paletteBackground())));
        }
        traits.setFillType(PvGiFillType::Always);
        // A mask has no edges of its own: a view that draws the edges of faces shows none around it.
        constexpr std::int32_t kBoxFace[] = {4, 0, 1, 2, 3};
        constexpr PvGiVisibility kNoEdges[] = {PvGiVisibility::Invisible, PvGiVisibility::Invisible,
                                               PvGiVisibility::Invisible, PvGiVisibility::Invisible};
        const PvGiEdgeAttributes edges{.visibility = kNoEdges};
        geometry.shell({.vertices = corners, .faceList = kBoxFace, .edgeData = &edges});
        traits.setTrueColor(color);
        traits.setFillType(fill);
        traits.setDrawFlags(flags);
    }
}

bool PvDbMText::doWorldDraw(PvGiWorldDraw& draw) const
{
    if (draw.regenType() != PvGiRegenType::Extents && isAnnotative())
        return false;
    drawInFrame(draw, draw.geometry(), ownFrame());
    return true;
}

void PvDbMText::doViewportDraw(PvGiViewportDraw& draw) const
{
    const std::optional<PvDbDrawnContextData> drawn = pvDbContextDataForDraw(draw, *this);
    if (!drawn)
        return;
    const auto* data = pvStrictCast<PvDbMTextObjectContextData>(drawn->data.get());
    drawAtScale(draw, draw.geometry(), data, drawn->scaleRatio);
}

void PvDbMText::drawAtScale(PvGiCommonDraw& draw, PvGiGeometry& geometry, const PvDbMTextObjectContextData* data,
                            double scaleRatio) const
{
    Frame frame = data ? frameAt(*data, scaleRatio) : ownFrame();
    if (!data)
        frame.textHeight *= scaleRatio;
    if (const auto* viewportDraw = dynamic_cast<const PvGiViewportDraw*>(&draw);
        viewportDraw && pvDbHasAnnoPaperOrientation(*this))
        frame.viewport = &viewportDraw->viewport();
    drawInFrame(draw, geometry, frame);
}

void PvDbMText::drawInFrame(PvGiCommonDraw& draw, PvGiGeometry& geometry, const Frame& frame) const
{
    if (m_contents.isEmpty())
        return;
    const std::shared_ptr<const PvMTextLayout> laidOut = layOut(frame);
    const PvMTextLayout& layout = *laidOut;
    drawBackground(draw, geometry, layout, frame);

    const PvGiTextStyle base = baseStyle();
    PvGiSubEntityTraits& traits = draw.subEntityTraits();
    const PvCmEntityColor color = traits.trueColor();
    const auto [x, y, z] = frameAxes(frame);
    const auto at = [&, x = x, y = y](const PvGePoint2d& inFrame) {
        return frame.location + x * inFrame.x + y * inFrame.y;
    };
    for (const PvMTextFragment& fragment : layout.fragments) {
        traits.setTrueColor(fragment.format.color.value_or(color));
        if (!fragment.text.isEmpty()) {
            PvGiTextStyle style = pvMTextFragmentStyle(base, fragment.format, database());
            if (fragment.isStackPart)
                style.setVertical(false);
            geometry.text(at(fragment.position), z, x, fragment.text, true, style);
        }
        if (fragment.bar) {
            const PvGePoint3d ends[] = {at(fragment.bar->first), at(fragment.bar->second)};
            geometry.polyline(ends);
        }
    }
    traits.setTrueColor(color);
}

void PvDbMText::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbEntity::readDwgFields(filer);
    const DwgVersion version = filer.version();
    m_location = filer.readPoint3d();
    m_normal = pvDbValidateNormal(filer.readVector3d(), filer);
    m_direction = unitOr(filer.readVector3d(), PvGeVector3d::kXAxis);
    m_referenceWidth = filer.readDouble();
    if (version >= DwgVersion::R2007Beta)
        m_definedHeight = filer.readDouble();
    m_textHeight = filer.readDouble();
    m_attachment = static_cast<Attachment>(filer.readInt16());
    m_flow = static_cast<FlowDirection>(filer.readInt16());
    m_actualHeight = filer.readDouble();
    m_actualWidth = filer.readDouble();
    m_contents = filer.readString();
    m_styleId = filer.readHardPointerId();
    if (version >= DwgVersion::R2000Beta) {
        m_lineSpacingStyle = static_cast<LineSpacingStyle>(filer.readInt16());
        m_lineSpacingFactor = filer.readDouble();
        filer.readBool();
    }
    if (version >= DwgVersion::R2004Beta) {
        m_backgroundFlags = static_cast<std::uint8_t>(filer.readInt32());
        if (m_backgroundFlags & kBackgroundFill) {
            setSeldom(&Seldom::backgroundScale, filer.readDouble());
            PvCmColor colour = seldom().backgroundColor;
            colour.dwgIn(filer);
            setSeldom(&Seldom::backgroundColor, colour);
            setSeldom(&Seldom::backgroundTransparency, filer.readInt32());
        }
    }
    if (filer.isFileFiler() && m_textHeight == 0.0 && database())
        m_textHeight = database()->header().getTEXTSIZE();
}

void PvDbMText::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbEntity::writeDwgFields(filer);
    const DwgVersion version = filer.version();
    filer.writePoint3d(m_location);
    filer.writeVector3d(m_normal);
    filer.writeVector3d(m_direction);
    filer.writeDouble(m_referenceWidth);
    if (version >= DwgVersion::R2007Beta)
        filer.writeDouble(m_definedHeight);
    filer.writeDouble(m_textHeight);
    filer.writeInt16(static_cast<std::int16_t>(m_attachment));
    filer.writeInt16(static_cast<std::int16_t>(m_flow));
    filer.writeDouble(m_actualHeight);
    filer.writeDouble(m_actualWidth);
    filer.writeString(m_contents);
    filer.writeHardPointerId(textStyle());
    if (version >= DwgVersion::R2000Beta) {
        filer.writeInt16(static_cast<std::int16_t>(m_lineSpacingStyle));
        filer.writeDouble(m_lineSpacingFactor);
        filer.writeBool(false);
    }
    if (version >= DwgVersion::R2004Beta) {
        filer.writeInt32(m_backgroundFlags);
        if (m_backgroundFlags & kBackgroundFill) {
            filer.writeDouble(seldom().backgroundScale);
            seldom().backgroundColor.dwgOut(filer);
            filer.writeInt32(seldom().backgroundTransparency);
        }
    }
}

void PvDbMText::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbEntity::readDxfFields(filer);
    filer.enterSubclass(kSubclass);
    readOwnDxfGroups(filer);
}

void PvDbMText::readOwnDxfGroups(PvDbDxfFiler& filer)
{
    PvGeVector3d normal = PvGeVector3d::kZAxis;
    std::u16string contents;
    std::optional<PvString> last;
    std::optional<double> angle;
    for (const int code : filer.groups()) {
        switch (code) {
        case 1: last = filer.readString(); break;
        case 3: contents += std::u16string_view(filer.readStringInPieces(1)); break;
        case 7:
            if (PvDbDatabase* const drawing = database() ? database() : filer.database()) {
                if (const PvDbObjectId style = pvDbFindSymbol(drawing->getTextStyleTableId(), filer.readString()))
                    m_styleId = style;
            }
            break;
        case 10: m_location = filer.readPoint3d(); break;
        case 11:
            m_direction = unitOr(filer.readVector3d(), PvGeVector3d::kXAxis);
            angle.reset();
            break;
        case 40: m_textHeight = filer.readDouble(); break;
        case 41: m_referenceWidth = filer.readDouble(); break;
        case 42: m_actualWidth = filer.readDouble(); break;
        case 43: m_actualHeight = filer.readDouble(); break;
        case 44: m_lineSpacingFactor = filer.readDouble(); break;
        case 45: setSeldom(&Seldom::backgroundScale, filer.readDouble()); break;
        case 46: m_definedHeight = filer.readDouble(); break;
        case 50: angle = filer.readAngle(); break;
        case kDxfTrueColorGroup + 1:
        case kDxfColorNameGroup + 1:
        case 63: {
            filer.pushBackItem();
            PvCmColor colour = seldom().backgroundColor;
            colour.dxfIn(filer, 1);
            setSeldom(&Seldom::backgroundColor, colour);
            break;
        }
        case 71: m_attachment = static_cast<Attachment>(filer.readInt16()); break;
        case 72: m_flow = readFlow(filer.readInt16()); break;
        case 73: m_lineSpacingStyle = static_cast<LineSpacingStyle>(filer.readInt16()); break;
        case 90: m_backgroundFlags = static_cast<std::uint8_t>(filer.readUInt32()); break;
        case 210: normal = filer.readVector3d(); break;
        case 441: setSeldom(&Seldom::backgroundTransparency, filer.readInt32()); break;
        default: readCommonDxfGroup(filer, code); break;
        }
    }
    if (last)
        contents += std::u16string_view(*last);
    m_contents = PvString(std::move(contents));
    m_normal = pvDbValidateNormal(normal, filer);
    // A unit vector, as a direction read from a record's vector is: the turned one may miss its length by a digit.
    if (angle)
        m_direction =
            unitOr(PvGeMatrix3d::planeToWorld(m_normal) * PvGeVector3d(std::cos(*angle), std::sin(*angle), 0.0),
                   PvGeVector3d::kXAxis);
    if (m_textHeight == 0.0 && database())
        m_textHeight = database()->header().getTEXTSIZE();
}

void PvDbMText::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFields(filer);
    filer.writeSubclassName(kSubclass);
    writeOwnDxfGroups(filer);
}

void PvDbMText::writeOwnDxfGroups(PvDbDxfFiler& filer) const
{
    filer.writePoint3d(10, m_location);
    filer.writeDouble(40, m_textHeight < kSmallestHeight ? 0.0 : m_textHeight);
    filer.writeDouble(41, m_referenceWidth);
    if (filer.version() >= DwgVersion::R2007Beta)
        filer.writeDouble(46, m_definedHeight);
    filer.writeInt16(71, static_cast<std::int16_t>(m_attachment));
    filer.writeInt16(72, static_cast<std::int16_t>(m_flow));
    writeContents(filer);
    if (database()) {
        if (const auto record = textStyle().openObject<PvDbTextStyleTableRecord>())
            filer.writeString(7, record->getName());
    }
    filer.writeVector3dOpt(210, m_normal, PvGeVector3d::kZAxis);
    filer.writeVector3dOpt(11, m_direction, PvGeVector3d::kXAxis);
    if (filer.version() >= DwgVersion::R2000Beta) {
        filer.writeInt16(73, static_cast<std::int16_t>(m_lineSpacingStyle));
        filer.writeDouble(44, m_lineSpacingFactor);
    }
    if (filer.version() >= DwgVersion::R2004Beta && m_backgroundFlags != 0) {
        filer.writeInt32(90, m_backgroundFlags);
        if (m_backgroundFlags != kBackgroundDrawingColor) {
            seldom().backgroundColor.dxfOut(filer, 1);
            filer.writeDouble(45, seldom().backgroundScale);
            filer.writeInt32(441, seldom().backgroundTransparency);
        }
    }
}

/// Pieces never split a surrogate pair.
void PvDbMText::writeContents(PvDbDxfFiler& filer) const
{
    const PvStringView text = m_contents;
    std::size_t at = 0;
    while (text.size() - at >= kDxfPiece) {
        std::size_t length = kDxfPiece;
        if (pvIsLeadSurrogate(text[at + length - 1]))
            ++length;
        filer.writeString(3, text.substr(at, length));
        at += length;
    }
    filer.writeString(1, text.substr(at));
}
