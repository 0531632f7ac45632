#include "kernel/db/entities/text/PvDbArcAlignedText.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/entities/PvDbPlanarEntity.h"
#include "kernel/db/entities/curves/PvDbArc.h"
#include "kernel/db/entities/text/PvGiDrawObjectForExplodeMText.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/gi/PvGiContext.h"
#include "kernel/gi/PvGiTextStyle.h"
#include "kernel/gi/PvGiWorldDraw.h"
#include "kernel/gi/fonts/PvFont.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvNumbers.h"

#include <numbers>

PV_DEFINE_CLASS(PvDbArcAlignedText, .name = u"AcDbArcAlignedText", .dxfName = u"ARCALIGNEDTEXT",
                .appName = u"ATEXT|AutoCAD Express Tool|express@plotvane.org", .version = DwgVersion::R14,
                .customFlags = PvRxClassFlag::kStandard);

namespace {

constexpr PvStringView kSubclass = u"AcDbArcAlignedText";
constexpr double kNoSize = 1e-10;
constexpr double kFullTurn = 2.0 * std::numbers::pi;
/// Numbers that DWG files keep as text have this many significant digits.
constexpr int kDwgNumberDigits = 7;
constexpr char16_t kSpace = u' ';

PvString numberText(double value)
{
    return pvDoubleToString(value, 'g', kDwgNumberDigits);
}

/// Each code point as a string of its own.
std::vector<PvString> charactersOf(PvStringView text)
{
    std::vector<PvString> characters;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool pair = text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size();
        characters.emplace_back(text.substr(i, pair ? 2 : 1));
        i += pair ? 1 : 0;
    }
    return characters;
}

/// 2·asin(x / 2), the angle that a chord of length x subtends at radius 1; nothing where no chord is that long.
std::optional<double> chordAngle(double chordOverRadius)
{
    const double half = chordOverRadius / 2.0;
    if (!std::isfinite(half) || std::abs(half) > 1.0)
        return std::nullopt;
    return 2.0 * std::asin(half);
}

} // namespace

void PvDbArcAlignedText::setTextString(PvStringView text)
{
    checkWriteAccess();
    m_text = PvString(text);
    clearLayout();
}

void PvDbArcAlignedText::setArc(const PvGePoint3d& center, double radius, double startAngle, double endAngle,
                                const PvGeVector3d& normal)
{
    checkWriteAccess();
    m_center = center;
    m_radius = radius;
    m_startAngle = startAngle;
    m_endAngle = endAngle;
    m_normal = normal;
    clearLayout();
}

void PvDbArcAlignedText::setTextSize(double size)
{
    checkWriteAccess();
    m_textSize = size;
    clearLayout();
}

void PvDbArcAlignedText::setAlignment(Alignment alignment)
{
    checkWriteAccess();
    m_alignment = alignment;
    clearLayout();
}

void PvDbArcAlignedText::setDirection(Direction direction)
{
    checkWriteAccess();
    m_direction = direction;
    clearLayout();
}

void PvDbArcAlignedText::setSide(std::int16_t side)
{
    checkWriteAccess();
    m_side = side;
    clearLayout();
}

void PvDbArcAlignedText::setReversed(bool reversed)
{
    checkWriteAccess();
    m_reversed = reversed ? 1 : 0;
    clearLayout();
}

void PvDbArcAlignedText::setUnderlined(bool underlined)
{
    checkWriteAccess();
    m_underlined = underlined;
    clearLayout();
}

void PvDbArcAlignedText::setCharacterSpacing(double spacing)
{
    checkWriteAccess();
    m_spacing = spacing;
    clearLayout();
}

void PvDbArcAlignedText::setOffsets(double fromArc, double right, double left)
{
    checkWriteAccess();
    m_offsetFromArc = fromArc;
    m_rightOffset = right;
    m_leftOffset = left;
    clearLayout();
}

PvDbObjectId PvDbArcAlignedText::textStyle() const
{
    if (!checked(m_textStyle) && database())
        return database()->getTextStyleStandardId();
    return m_textStyle;
}

void PvDbArcAlignedText::setTextStyle(PvDbObjectId id)
{
    checkWriteAccess();
    m_textStyle = id;
    clearLayout();
}

void PvDbArcAlignedText::setArcId(PvDbObjectId id)
{
    if (id == checked(m_arc))
        return;
    const PvSmartPtr<PvDbArc> arc = id.isNull() ? nullptr : id.safeOpenObject<PvDbArc>(PvDbOpenMode::Write);
    checkWriteAccess();
    const PvDbObjectId self = objectId();
    if (!self.isNull()) {
        if (const auto previous = m_arc.openObject<PvDbObject>(PvDbOpenMode::Write))
            previous->removePersistentReactor(self);
    }
    m_arc = id;
    if (!arc)
        return;
    if (!self.isNull())
        arc->addPersistentReactor(self);
    copyArc(*arc);
}

void PvDbArcAlignedText::modified(const PvDbObject& arc)
{
    if (arc.isUndoing() || isBeingRead())
        return;
    checkWriteAccess();
    if (!m_arc.isNull() && arc.objectId() == m_arc)
        copyArc(*pvStrictCast<PvDbArc>(&arc));
    clearLayout();
}

void PvDbArcAlignedText::erased(const PvDbObject& arc, bool erasing)
{
    if (arc.isUndoing() || isBeingRead())
        return;
    checkWriteAccess();
    if (erasing && !m_arc.isNull() && arc.objectId() == m_arc)
        setArcId({});
}

/// A drawing being read is as its file has it: the text keeps the geometry that the file gives it.
bool PvDbArcAlignedText::isBeingRead() const
{
    const PvDbDatabase* drawing = database();
    return drawing && drawing->isDatabaseLoading();
}

void PvDbArcAlignedText::copyArc(const PvDbArc& arc)
{
    m_center = arc.center();
    m_radius = arc.radius();
    m_startAngle = arc.startAngle();
    m_endAngle = arc.endAngle();
    m_normal = arc.normal();
    clearLayout();
}

void PvDbArcAlignedText::clearLayout()
{
    std::lock_guard lock(m_layoutMutex);
    m_layout.reset();
}

void PvDbArcAlignedText::doClose()
{
    PvDbEntity::doClose();
    if (isModified())
        clearLayout();
}

PvResult PvDbArcAlignedText::doTransformBy(const PvGeMatrix3d& matrix)
{
    if (!matrix.isUniScaledOrtho())
        return PvResult::CannotTransformByNonUniformScalingMatrix;
    checkWriteAccess();
    m_radius *= matrix.scale();
    m_center.transformBy(matrix);
    m_normal.transformBy(matrix);
    m_normal.normalize();
    xDataTransformBy(matrix);
    return PvResult::Ok;
}

PvResult PvDbArcAlignedText::doExplode(PvDbEntityPtrArray& pieces) const
{
    checkReadAccess();
    return PvGiDrawObjectForExplodeMTextGeometry().explode(*this, pieces);
}

PvDbObject::Replacement PvDbArcAlignedText::replacementForSave(const PvDbConversion& to)
{
    return pvDbTextReplacementForSave(*this, to);
}

/// The style record's fonts, unless the entity names its own: an SHX file, or a TrueType type face.
void PvDbArcAlignedText::buildStyle(PvGiTextStyle& style) const
{
    const auto record = textStyle().openObject<PvDbTextStyleTableRecord>();
    if (record)
        pvGiTextStyleFromDb(textStyle(), style);
    if (m_shx) {
        if (!m_fontName.isEmpty())
            style.setFileName(m_fontName);
        if (!m_bigFontName.isEmpty())
            style.setBigFontFileName(m_bigFontName);
    } else if (!m_fontName.isEmpty()) {
        style.setFont(m_fontName, m_bold, m_italic, m_charset, m_pitchAndFamily);
    }
    const bool sized = std::abs(m_textSize) > kNoSize || !record;
    style.setTextSize(sized ? m_textSize : record->textSize());
    style.setXScale(m_widthFactor);
    style.setObliquingAngle(m_oblique);
    style.setBackward(false);
    style.setUpsideDown(false);
    style.setVertical(false);
    style.setOverlined(false);
    style.setUnderlined(false);
    style.loadFonts(database());
}

std::vector<PvDbArcAlignedCharLayout> PvDbArcAlignedText::layOut(PvGiContext& context, const PvGiTextStyle& style) const
{
    std::vector<PvString> characters = charactersOf(PvStringView(m_text));
    if (characters.empty())
        return {};
    const bool inward = m_direction == Direction::kInward;
    const Alignment alignment = [&] {
        if (inward && m_alignment == Alignment::kLeft)
            return Alignment::kRight;
        if (inward && m_alignment == Alignment::kRight)
            return Alignment::kLeft;
        return m_alignment;
    }();
    const double size = style.textSize();
    const double spacing = m_alignment == Alignment::kFit ? 0.0 : m_spacing;
    const double a0 = m_startAngle;
    double a1 = m_endAngle;
    if (!std::isfinite(a0) || !std::isfinite(a1))
        return {};
    if (a1 < a0)
        a1 += std::ceil((a0 - a1) / kFullTurn) * kFullTurn;
    double baseline = m_side == kOutside ? m_radius + m_offsetFromArc : m_radius - m_offsetFromArc - size;
    if (inward)
        baseline += size;
    if (!(m_radius > 0.0) || !(baseline > 0.0))
        return {};
    if (m_reversed)
        std::reverse(characters.begin(), characters.end());

    std::vector<PvDbArcAlignedCharLayout> records;
    double total = 0.0;
    for (PvString& character : characters) {
        const PvGiTextExtents extents = context.textExtentsBox(style, PvStringView(character), PvGiTextFlag::Raw);
        PvDbArcAlignedCharLayout record;
        record.width = character == PvStringView(&kSpace, 1) ? 0.0 : extents.max.x - extents.min.x;
        record.advance = extents.endPosition.x;
        record.minX = extents.min.x;
        record.cornerRadius = std::hypot(record.width / 2.0, baseline);
        const std::optional<double> angle = chordAngle(record.width / record.cornerRadius);
        const std::optional<double> step = chordAngle((record.width + spacing) / record.cornerRadius);
        if (!angle || !step)
            return {};
        record.angle = *angle;
        total += *step;
        record.character = std::move(character);
        records.push_back(std::move(record));
    }
    const std::optional<double> gapAngle = chordAngle(spacing / baseline);
    if (!gapAngle)
        return {};
    const double right = m_rightOffset / baseline;
    const double left = m_leftOffset / baseline;
    double from = 0.0;
    double to = 0.0;
    switch (alignment) {
    case Alignment::kFit:
        from = a0 + (m_endAngle < m_startAngle ? left + right : right);
        to = a1 - left;
        break;
    case Alignment::kLeft:
        to = a1 - left;
        from = to - (total - *gapAngle - (inward ? records.back().angle : 0.0));
        break;
    case Alignment::kRight:
        from = a0 + right;
        to = from + (total - *gapAngle);
        break;
    case Alignment::kCenter: {
        const double span = total - *gapAngle;
        from = a0 + ((a1 - a0) - span) / 2.0;
        to = from + span;
        break;
    }
    }
    PvGeVector3d radial = PvGeVector3d::kXAxis;
    radial.rotateBy(inward ? from : to, PvGeVector3d::kZAxis);
    const double turn = inward ? 1.0 : -1.0;
    const std::size_t count = records.size();
    const double fitGap = count > 1 ? ((to - from) - records.front().angle) / double(count - 1) : 0.0;
    const double underlinePos = style.font() ? style.font()->getUnderlinePos(size) : 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        PvDbArcAlignedCharLayout& record = records[i];
        const double half = std::atan((record.width / 2.0) / baseline);
        record.direction =
            radial.crossProduct(PvGeVector3d::kZAxis).rotateBy(turn * half, PvGeVector3d::kZAxis) * -turn;
        record.position = PvGePoint3d() + radial * record.cornerRadius;
        if (m_underlined) {
            const PvGeVector3d along = record.direction.normal();
            const PvGeVector3d down = along.crossProduct(-PvGeVector3d::kZAxis).normal();
            const PvGePoint3d base = record.position + down * underlinePos;
            const double start = style.isShxFont() ? record.minX : std::min(0.0, record.minX);
            const double length = style.isShxFont() ? record.width : record.advance;
            record.underlined = true;
            record.underlineStart = base + along * start;
            record.underlineEnd = record.underlineStart + along * length;
        }
        double step = 0.0;
        if (alignment == Alignment::kFit)
            step = i + 1 < count ? record.angle / 2.0 - records[i + 1].angle / 2.0 + fitGap : 0.0;
        else
            step = *chordAngle((record.width + spacing) / record.cornerRadius);
        radial.rotateBy(turn * step, PvGeVector3d::kZAxis);
    }
    return records;
}

std::vector<PvDbArcAlignedCharLayout> PvDbArcAlignedText::charLayout(PvGiContext& context) const
{
    checkReadAccess();
    PvGiTextStyle style;
    buildStyle(style);
    std::lock_guard lock(m_layoutMutex);
    if (!m_layout) {
        m_layout = layOut(context, style);
        if (m_layout->empty() && !m_text.isEmpty() && !m_reportedNoRoom && database()) {
            m_reportedNoRoom = true;
            database()->warning(pvFormat(u"The text \"%ls\" along an arc of radius %ls has no room: it is not drawn",
                                         m_text, numberText(m_radius)));
        }
    }
    return *m_layout;
}

bool PvDbArcAlignedText::doWorldDraw(PvGiWorldDraw& draw) const
{
    checkReadAccess();
    PvGiTextStyle style;
    buildStyle(style);
    const std::vector<PvDbArcAlignedCharLayout> records = charLayout(draw.context());
    if (records.empty())
        return true;
    PvGiTransformScope placed(draw.geometry(),
                              PvGeMatrix3d::translation(m_center.asVector()) * PvGeMatrix3d::planeToWorld(m_normal));
    for (const PvDbArcAlignedCharLayout& record : records) {
        draw.geometry().text(record.position, PvGeVector3d::kZAxis, record.direction, PvStringView(record.character),
                             true, style);
        if (record.underlined) {
            const PvGePoint3d segment[] = {record.underlineStart, record.underlineEnd};
            draw.geometry().polyline(segment);
        }
    }
    return true;
}

// Filing

void PvDbArcAlignedText::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbEntity::readDwgFields(filer);
    clearLayout();
    m_textSize = pvStrToD(PvStringView(filer.readString()));
    m_widthFactor = pvStrToD(PvStringView(filer.readString()));
    m_spacing = pvStrToD(PvStringView(filer.readString()));
    const PvString styleName = filer.readString();
    if (PvDbDatabase* const drawing = database() ? database() : filer.database()) {
        if (const PvDbObjectId style = pvDbFindSymbol(drawing->getTextStyleTableId(), PvStringView(styleName)))
            m_textStyle = style;
    }
    m_fontName = filer.readString();
    m_bigFontName = filer.readString();
    m_text = filer.readString();
    m_offsetFromArc = pvStrToD(PvStringView(filer.readString()));
    m_rightOffset = pvStrToD(PvStringView(filer.readString()));
    m_leftOffset = pvStrToD(PvStringView(filer.readString()));
    m_center = filer.readPoint3d();
    m_radius = filer.readDouble();
    m_startAngle = filer.readDouble();
    m_endAngle = filer.readDouble();
    m_normal = filer.readVector3d();
    m_colorIndex = filer.readInt32();
    m_charset = static_cast<std::uint8_t>(filer.readInt16());
    m_pitchAndFamily = static_cast<std::uint8_t>(filer.readInt16());
    m_shx = filer.readInt16() != 0;
    m_bold = filer.readInt16() != 0;
    m_italic = filer.readInt16() != 0;
    m_underlined = filer.readInt16() != 0;
    m_alignment = static_cast<Alignment>(filer.readInt16());
    m_reversed = filer.readInt16();
    m_flagByte = filer.readInt16();
    m_side = filer.readInt16();
    m_direction = static_cast<Direction>(filer.readInt16());
    m_arc = filer.readSoftPointerId();
}

void PvDbArcAlignedText::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbEntity::writeDwgFields(filer);
    filer.writeString(numberText(m_textSize));
    filer.writeString(numberText(m_widthFactor));
    filer.writeString(numberText(m_spacing));
    const auto style = textStyle().openObject<PvDbTextStyleTableRecord>();
    filer.writeString(style ? style->getName() : PvString());
    filer.writeString(m_fontName);
    filer.writeString(m_bigFontName);
    filer.writeString(m_text);
    filer.writeString(numberText(m_offsetFromArc));
    filer.writeString(numberText(m_rightOffset));
    filer.writeString(numberText(m_leftOffset));
    filer.writePoint3d(m_center);
    filer.writeDouble(m_radius);
    filer.writeDouble(m_startAngle);
    filer.writeDouble(m_endAngle);
    filer.writeVector3d(m_normal);
    filer.writeInt32(m_colorIndex);
    for (const int value :
         {int(m_charset), int(m_pitchAndFamily), int(m_shx), int(m_bold), int(m_italic), int(m_underlined),
          int(m_alignment), int(m_reversed), int(m_flagByte), int(m_side), int(m_direction)})
        filer.writeInt16(static_cast<std::int16_t>(value));
    filer.writeSoftPointerId(m_arc);
}

void PvDbArcAlignedText::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbEntity::readDxfFields(filer);
    if (!filer.hasSubclass(kSubclass))
        return;
    clearLayout();
    for (const int code : filer.groups(kSubclass)) {
        switch (code) {
        case 1: m_text = filer.readString(); break;
        case 2: m_fontName = filer.readString(); break;
        case 3: m_bigFontName = filer.readString(); break;
        case 7:
            if (PvDbDatabase* const drawing = database() ? database() : filer.database()) {
                if (const PvDbObjectId style = pvDbFindSymbol(drawing->getTextStyleTableId(), filer.readString()))
                    m_textStyle = style;
            }
            break;
        case 10: m_center = filer.readPoint3d(); break;
        case 40: m_radius = filer.readDouble(); break;
        case 41: m_widthFactor = filer.readDouble(); break;
        case 42: m_textSize = filer.readDouble(); break;
        case 43: m_spacing = filer.readDouble(); break;
        case 44: m_offsetFromArc = filer.readDouble(); break;
        case 45: m_rightOffset = filer.readDouble(); break;
        case 46: m_leftOffset = filer.readDouble(); break;
        case 50: m_startAngle = filer.readAngle(); break;
        case 51: m_endAngle = filer.readAngle(); break;
        case 70: m_reversed = filer.readInt16(); break;
        case 71: m_direction = static_cast<Direction>(filer.readInt16()); break;
        case 72: m_alignment = static_cast<Alignment>(filer.readInt16()); break;
        case 73: m_side = filer.readInt16(); break;
        case 74: m_bold = filer.readInt16() != 0; break;
        case 75: m_italic = filer.readInt16() != 0; break;
        case 76: m_underlined = filer.readInt16() != 0; break;
        case 77: m_charset = static_cast<std::uint8_t>(filer.readInt16()); break;
        case 78: m_pitchAndFamily = static_cast<std::uint8_t>(filer.readInt16()); break;
        case 79: m_shx = filer.readInt16() != 0; break;
        case 90: m_colorIndex = filer.readInt32(); break;
        case 210: m_normal = pvDbValidateNormal(filer.readVector3d(), filer); break;
        case 280: m_flagByte = filer.readInt16(); break;
        case 330: m_arc = filer.readObjectId(); break;
        default: readCommonDxfGroup(filer, code); break;
        }
    }
}

void PvDbArcAlignedText::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbEntity::writeDxfFields(filer);
    filer.writeSubclassName(kSubclass);
    filer.writeString(1, m_text);
    filer.writeString(2, m_fontName);
    filer.writeString(3, m_bigFontName);
    const auto style = textStyle().openObject<PvDbTextStyleTableRecord>();
    filer.writeString(7, style ? style->getName() : PvString());
    filer.writePoint3d(10, m_center);
    filer.writeDouble(40, m_radius);
    filer.writeDouble(41, m_widthFactor);
    filer.writeDouble(42, m_textSize);
    filer.writeDouble(43, m_spacing);
    filer.writeDouble(44, m_offsetFromArc);
    filer.writeDouble(45, m_rightOffset);
    filer.writeDouble(46, m_leftOffset);
    filer.writeAngle(50, m_startAngle);
    filer.writeAngle(51, m_endAngle);
    const std::pair<int, int> integers[] = {
        {70, m_reversed}, {71, int(m_direction)}, {72, int(m_alignment)}, {73, m_side},           {74, m_bold},
        {75, m_italic},   {76, m_underlined},     {77, m_charset},        {78, m_pitchAndFamily}, {79, m_shx},
    };
    for (const auto& [code, value] : integers)
        filer.writeInt16(code, static_cast<std::int16_t>(value));
    filer.writeInt32(90, m_colorIndex);
    filer.writeVector3d(210, m_normal);
    filer.writeInt16(280, m_flagByte);
    filer.writeObjectId(330, m_arc);
}
