#include "kernel/db/annotation/PvDbMTextObjectContextData.h"

#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/objects/scales/PvDbScale.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/runtime/PvError.h"

#include <cmath>

PV_DEFINE_CLASS(PvDbMTextObjectContextData, .name = u"AcDbMTextObjectContextData",
                .dxfName = u"ACDB_MTEXTOBJECTCONTEXTDATA_CLASS", .appName = kCoreAppName, .version = DwgVersion::R2007,
                .proxyFlags = PvProxyFlag::kErase | PvProxyFlag::kCloning | PvProxyFlag::kNoWarning,
                .customFlags = PvRxClassFlag::kThreadedLoading);

namespace {

/// A ratio this near 0 has no drawing units to divide by.
constexpr double kSmallestRatio = 1e-10;

} // namespace

void PvDbMTextObjectContextData::setLocation(const PvGePoint3d& location)
{
    checkWriteAccess();
    m_location = location;
}

void PvDbMTextObjectContextData::setDirection(const PvGeVector3d& direction)
{
    checkWriteAccess();
    m_direction = direction;
}

void PvDbMTextObjectContextData::setAttachment(std::int32_t attachment)
{
    checkWriteAccess();
    m_attachment = attachment;
}

void PvDbMTextObjectContextData::setWidth(double width)
{
    checkWriteAccess();
    m_width = width;
}

void PvDbMTextObjectContextData::setDefinedHeight(double height)
{
    checkWriteAccess();
    m_definedHeight = height;
}

void PvDbMTextObjectContextData::setActualSize(double width, double height)
{
    checkWriteAccess();
    m_actualWidth = width;
    m_actualHeight = height;
}

void PvDbMTextObjectContextData::setPlacedByAttribute(bool placed)
{
    checkWriteAccess();
    m_placedByAttribute = placed;
}

// Sizes on paper

std::optional<double> PvDbMTextObjectContextData::scaleRatio() const
{
    const PvDbObjectId id = scaleId();
    if (!id.isValid())
        return std::nullopt;
    return pvStrictCast<PvDbScale>(id.safeOpenObject())->scaleFactor();
}

double PvDbMTextObjectContextData::scaledWidth() const
{
    return m_width * scaleRatio().value_or(0.0);
}

double PvDbMTextObjectContextData::scaledDefinedHeight() const
{
    return m_definedHeight * scaleRatio().value_or(0.0);
}

void PvDbMTextObjectContextData::setScaledWidth(double width)
{
    if (const std::optional<double> ratio = scaleRatio(); ratio && std::abs(*ratio) > kSmallestRatio)
        setWidth(width / *ratio);
}

void PvDbMTextObjectContextData::setScaledDefinedHeight(double height)
{
    if (const std::optional<double> ratio = scaleRatio(); ratio && std::abs(*ratio) > kSmallestRatio)
        setDefinedHeight(height / *ratio);
}

// Columns

void PvDbMTextObjectContextData::setColumnType(std::int32_t type)
{
    checkWriteAccess();
    m_columnType = type;
}

void PvDbMTextObjectContextData::setColumnCount(std::int16_t count)
{
    checkWriteAccess();
    m_columnCount = count;
}

void PvDbMTextObjectContextData::setColumnWidth(double width)
{
    checkWriteAccess();
    m_columnWidth = width;
}

void PvDbMTextObjectContextData::setColumnGutter(double gutter)
{
    checkWriteAccess();
    m_gutter = gutter;
}

void PvDbMTextObjectContextData::setColumnAutoHeight(bool autoHeight)
{
    checkWriteAccess();
    m_autoHeight = autoHeight;
}

void PvDbMTextObjectContextData::setColumnFlowReversed(bool reversed)
{
    checkWriteAccess();
    m_flowReversed = reversed;
}

double PvDbMTextObjectContextData::columnHeight(int index) const
{
    checkReadAccess();
    if (index < 0)
        pvThrowError(PvResult::InvalidIndex);
    return m_columnHeights[static_cast<std::size_t>(index)];
}

void PvDbMTextObjectContextData::setColumnHeight(int index, double height)
{
    checkWriteAccess();
    if (index < 0 || static_cast<std::size_t>(index) >= m_columnHeights.size())
        pvThrowError(PvResult::InvalidIndex);
    m_columnHeights[static_cast<std::size_t>(index)] = height;
}

void PvDbMTextObjectContextData::setColumnHeights(PvArray<double> heights)
{
    checkWriteAccess();
    m_columnHeights = std::move(heights);
}

/// Types beyond those known draw as no columns.
PvMTextColumnSettings PvDbMTextObjectContextData::columns() const
{
    checkReadAccess();
    PvMTextColumnSettings columns;
    if (m_columnType != kStaticColumns && m_columnType != kDynamicColumns)
        return columns;
    columns.type = static_cast<PvMTextColumnSettings::Type>(m_columnType);
    columns.autoHeight = m_autoHeight;
    columns.count = m_columnCount;
    columns.flowReversed = m_flowReversed;
    columns.gutter = m_gutter;
    columns.width = m_columnWidth;
    columns.heights = m_columnHeights;
    return columns;
}

void PvDbMTextObjectContextData::transformBy(const PvGeMatrix3d& matrix)
{
    checkWriteAccess();
    const double scale = matrix.scale();
    m_location.transformBy(matrix);
    if (const PvGeVector3d direction = matrix * m_direction; !direction.isZeroLength())
        m_direction = direction.normal();
    for (double* size : {&m_width, &m_definedHeight, &m_actualWidth, &m_actualHeight, &m_gutter, &m_columnWidth})
        *size *= scale;
    for (double& height : m_columnHeights)
        height *= scale;
}

// Copies

void PvDbMTextObjectContextData::copyFrom(const PvRxObject& source)
{
    if (source.rxClass() == rxClass())
        return PvDbAnnotScaleObjectContextData::copyFrom(source);
    if (const auto* text = pvCast<PvDbMText>(&source))
        copyFromText(*text);
}

void PvDbMTextObjectContextData::copyFromText(const PvDbMText& text)
{
    checkWriteAccess();
    m_location = text.location();
    m_direction = text.direction();
    m_attachment = static_cast<std::int32_t>(text.attachment());
    m_width = text.width();
    m_definedHeight = text.definedHeight();
    m_actualWidth = text.actualWidth();
    m_actualHeight = text.actualHeight();
    m_block = {.textHeight = text.textHeight(),
               .lineSpacingFactor = text.lineSpacingFactor(),
               .normal = text.normal(),
               .contents = text.contents()};
    const PvMTextColumnSettings& columns = text.columns();
    m_columnType = static_cast<std::int32_t>(columns.type);
    m_autoHeight = columns.autoHeight;
    m_columnCount = static_cast<std::int16_t>(columns.count);
    m_flowReversed = columns.flowReversed;
    m_gutter = columns.gutter;
    m_columnWidth = columns.width;
    m_columnHeights = columns.heights;
}

// DWG

void PvDbMTextObjectContextData::readContextDwgFields(PvDbDwgFiler& filer)
{
    PvDbAnnotScaleObjectContextData::readContextDwgFields(filer);
    readTextDwgFields(filer);
}

void PvDbMTextObjectContextData::writeContextDwgFields(PvDbDwgFiler& filer) const
{
    PvDbAnnotScaleObjectContextData::writeContextDwgFields(filer);
    writeTextDwgFields(filer);
}

/// The attachment is held in a byte, the column count in 16 bits, of the 32 that the file gives each.
void PvDbMTextObjectContextData::readTextDwgFields(PvDbDwgFiler& filer)
{
    m_attachment = static_cast<std::uint8_t>(filer.readInt32());
    m_direction = filer.readVector3d();
    m_location = filer.readPoint3d();
    m_width = filer.readDouble();
    m_definedHeight = filer.readDouble();
    m_actualWidth = filer.readDouble();
    m_actualHeight = filer.readDouble();
    m_columnType = filer.readInt32();
    if (!hasColumns())
        return;
    m_columnCount = static_cast<std::int16_t>(filer.readInt32());
    m_columnWidth = filer.readDouble();
    m_gutter = filer.readDouble();
    m_autoHeight = filer.readBool();
    m_flowReversed = filer.readBool();
    if (!filesColumnHeightsToDwg())
        return;
    m_columnHeights.resize(filer.checkCount(std::max<std::int16_t>(m_columnCount, 0), PvMinBits::Double));
    for (double& height : m_columnHeights)
        height = filer.readDouble();
}

void PvDbMTextObjectContextData::writeTextDwgFields(PvDbDwgFiler& filer) const
{
    filer.writeInt32(m_attachment & 0xFF);
    filer.writeVector3d(m_direction);
    filer.writePoint3d(m_location);
    filer.writeDouble(m_width);
    filer.writeDouble(m_definedHeight);
    filer.writeDouble(m_actualWidth);
    filer.writeDouble(m_actualHeight);
    filer.writeInt32(m_columnType);
    if (!hasColumns())
        return;
    filer.writeInt32(m_columnCount);
    filer.writeDouble(m_columnWidth);
    filer.writeDouble(m_gutter);
    filer.writeBool(m_autoHeight);
    filer.writeBool(m_flowReversed);
    if (!filesColumnHeightsToDwg())
        return;
    if (m_columnHeights.size() < static_cast<std::size_t>(std::max<std::int16_t>(m_columnCount, 0)))
        pvThrowError(PvResult::InvalidIndex);
    for (std::int16_t index = 0; index < m_columnCount; ++index)
        filer.writeDouble(m_columnHeights[static_cast<std::size_t>(index)]);
}

// DXF

void PvDbMTextObjectContextData::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbAnnotScaleObjectContextData::readDxfFields(filer);
    readTextDxfGroups(filer);
}

void PvDbMTextObjectContextData::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbAnnotScaleObjectContextData::writeDxfFields(filer);
    writeTextDxfGroups(filer);
}

/// A file that gives fewer fixed heights than columns has the missing ones at the defined height.
void PvDbMTextObjectContextData::readTextDxfGroups(PvDbDxfFiler& filer)
{
    m_columnHeights.clear();
    for (const int code : filer.groups()) {
        switch (code) {
        case 70: m_attachment = filer.readInt16(); break;
        case 10: m_direction = filer.readVector3d(); break;
        case 11: m_location = filer.readPoint3d(); break;
        case 40: m_width = filer.readDouble(); break;
        case 41: m_definedHeight = filer.readDouble(); break;
        case 42: m_actualWidth = filer.readDouble(); break;
        case 43: m_actualHeight = filer.readDouble(); break;
        case 71: m_columnType = filer.readInt16(); break;
        case 72: m_columnCount = filer.readInt16(); break;
        case 44: m_columnWidth = filer.readDouble(); break;
        case 45: m_gutter = filer.readDouble(); break;
        case 73: m_autoHeight = filer.readInt16() == 1; break;
        case 74: m_flowReversed = filer.readInt16() == 1; break;
        case 46: m_columnHeights.push_back(filer.readDouble()); break;
        default: break;
        }
    }
    const std::size_t count = std::max<std::int16_t>(m_columnCount, 0);
    if (hasColumns() && !m_autoHeight && m_columnHeights.size() != count)
        m_columnHeights.resize(count, m_definedHeight);
}

void PvDbMTextObjectContextData::writeTextDxfGroups(PvDbDxfFiler& filer) const
{
    filer.writeInt16(70, static_cast<std::int16_t>(m_attachment));
    filer.writeVector3d(10, m_direction);
    filer.writePoint3d(11, m_location);
    filer.writeDouble(40, m_width);
    filer.writeDouble(41, m_definedHeight);
    filer.writeDouble(42, m_actualWidth);
    filer.writeDouble(43, m_actualHeight);
    filer.writeInt16(71, static_cast<std::int16_t>(m_columnType));
    if (!hasColumns())
        return;
    filer.writeInt16(72, m_columnCount);
    filer.writeDouble(44, m_columnWidth);
    filer.writeDouble(45, m_gutter);
    filer.writeInt16(73, m_autoHeight ? 1 : 0);
    filer.writeInt16(74, m_flowReversed ? 1 : 0);
    if (m_autoHeight)
        return;
    for (const double height : m_columnHeights)
        filer.writeDouble(46, height);
}
