// Texts, and the text styles that the fonts of a sheet become.

#include "import/dwf/w2d/builder/W2dSheetBuilder.h"
#include "import/dwf/w2d/reader/W2dBounds.h"

#include "kernel/db/objects/groups/PvDbGroup.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/gi/PvGiTextStyle.h"
#include "kernel/gi/fonts/PvFont.h"
#include "kernel/gi/text/PvGiTextIterator.h"
#include "kernel/layout/rendering/PvGiContextForDbDatabase.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace {

constexpr double kAngleUnitsPerTurn = 65536.0;
constexpr double kRadiansPerAngleUnit = 2 * std::numbers::pi / kAngleUnitsPerTurn;
constexpr double kDegreesPerAngleUnit = 360.0 / kAngleUnitsPerTurn;
/// Width, spacing and scale factors count 1024 to the whole.
constexpr double kFactorUnit = 1024.0;
constexpr std::uint16_t kNormalFactor = 1024;
constexpr double kTolerance = 1e-10;
/// The text size at which a new style's font is measured.
constexpr double kMeasuringSize = 100.0;
constexpr double kSmallestTracking = 0.75;
constexpr double kLargestTracking = 4.0;

double length(const W2dPoint& a, const W2dPoint& b)
{
    return std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y);
}

/// Turns an angle into [-π, π] by one whole turn at most.
double withinHalfTurn(double angle)
{
    if (angle > std::numbers::pi)
        return angle - 2 * std::numbers::pi;
    if (angle < -std::numbers::pi)
        return angle + 2 * std::numbers::pi;
    return angle;
}

/// Characters are about this wide for their height, on average over the fonts of drawings.
constexpr double kAverageCharacterWidth = 0.6;

/// A logical coordinate moved by a length, kept within the logical space.
std::int32_t movedBy(std::int32_t from, double by)
{
    return static_cast<std::int32_t>(std::clamp(from + by, double{std::numeric_limits<std::int32_t>::min()},
                                                double{std::numeric_limits<std::int32_t>::max()}));
}

/// The box that a text without bounds of its own takes: its characters at an average width, turned by its font. Its
/// first corner is the text's position.
W2dBounds estimatedBounds(const W2dText& text, const W2dFont& font)
{
    const double height = font.height;
    const double width =
        height * kAverageCharacterWidth * (font.widthScale / kFactorUnit) * static_cast<double>(text.length);
    const W2dPoint p = text.position;
    if (font.rotation == 0) {
        // Most texts lie along the sheet: the box is the position and the corner opposite it.
        const std::int32_t x = movedBy(p.x, width), y = movedBy(p.y, height);
        return {{std::min(p.x, x), std::min(p.y, y)}, {std::max(p.x, x), std::max(p.y, y)}};
    }
    const double angle = font.rotation * kRadiansPerAngleUnit;
    const double c = std::cos(angle), s = std::sin(angle);
    W2dBounds bounds{p, p};
    const std::pair<double, double> offsets[] = {{width, 0}, {width, height}, {0, height}};
    for (const auto& [dx, dy] : offsets) {
        const W2dPoint corner{movedBy(p.x, dx * c - dy * s), movedBy(p.y, dx * s + dy * c)};
        bounds.min = {std::min(bounds.min.x, corner.x), std::min(bounds.min.y, corner.y)};
        bounds.max = {std::max(bounds.max.x, corner.x), std::max(bounds.max.y, corner.y)};
    }
    return bounds;
}

/// Whether the font puts codes before a text's contents that it does not lay out by its bounds: underline, overline,
/// tracking, obliquing or a width factor.
bool decoratesContents(const W2dFont& font)
{
    return font.underline != 0 || (font.flags & (kFontUnderlined | kFontOverlined)) || font.spacing != kNormalFactor ||
           font.oblique != 0 || font.widthScale != kNormalFactor;
}

/// Extents that enclose nothing come back all zero. Compared exactly: a mark a hair from the pen still counts.
bool enclosesNothing(const PvGiTextExtents& extents)
{
    const auto isOrigin = [](const PvGePoint3d& p) { return p.x == 0 && p.y == 0 && p.z == 0; };
    return isOrigin(extents.min) && isOrigin(extents.max);
}

} // namespace

void W2dSheetBuilder::fontAction(const W2dFont& object)
{
    settle();
    if (!m_extentsPass)
        fontToTextStyle(object);
}

void W2dSheetBuilder::fontToTextStyle(const W2dFont& font)
{
    W2dFontCache::StyleKey key = W2dFontCache::styleKeyOf(font);
    if (const auto found = m_fonts.recordOfStyle.find(key); found != m_fonts.recordOfStyle.end()) {
        const W2dFontRecord& record = m_fonts.records[found->second];
        m_database.header().setTEXTSTYLE(record.textStyle);
        m_textStyle = record.textStyle;
        m_fonts.current = static_cast<std::ptrdiff_t>(found->second);
        return;
    }

    const PvDbObjectId tableId = m_database.getTextStyleTableId();
    const auto style = pvCreate<PvDbTextStyleTableRecord>();
    style->setName(uniqueRecordName(tableId, u"style", static_cast<int>(m_fonts.records.size())));
    style->setIsShapeFile(false);
    const PvDbObjectId styleId = tableId.safeOpenObject<PvDbSymbolTable>(PvDbOpenMode::Write)->add(style.get());
    m_fonts.records.push_back({font, styleId, 1.0});
    m_fonts.recordOfStyle.emplace(std::move(key), m_fonts.records.size() - 1);
    m_fonts.current = static_cast<std::ptrdiff_t>(m_fonts.records.size()) - 1;

    style->setFont(font.name, font.bold != 0, font.italic != 0, font.charset,
                   static_cast<std::uint8_t>(font.pitch | font.family));
    measureFontHeightRatio(m_fonts.records.back());
    if (!(font.flags & kFontBoundsGiveGeometry)) {
        style->setXScale(font.widthScale / kFactorUnit);
        style->setObliquingAngle(font.oblique * kRadiansPerAngleUnit);
        style->setIsVertical(font.flags & kFontVertical);
        style->setIsBackwards(font.flags & kFontBackwards);
        style->setIsUpsideDown(font.flags & kFontUpsideDown);
    }
    m_database.header().setTEXTSTYLE(styleId);
    m_textStyle = styleId;
}

void W2dSheetBuilder::measureFontHeightRatio(W2dFontRecord& record)
{
    const auto style = record.textStyle.safeOpenObject<PvDbTextStyleTableRecord>(PvDbOpenMode::Write);
    style->setTextSize(kMeasuringSize);
    PvGiTextStyle measured = style->giStyle();
    measured.loadFonts(&m_database);
    // A W2D font height is that of the font's whole cell; a drawing's text height is that of its capitals.
    const PvFont* font = measured.font();
    const double ratio = font && font->getAbove() > 0 ? font->getHeight() / font->getAbove() : 1.0;
    record.heightRatio = std::isfinite(ratio) && ratio > 0 ? ratio : 1.0;
    style->setTextSize(std::max(0.0, record.font.height * m_state.scale / record.heightRatio));
}

double W2dSheetBuilder::textHeightFromWhip(double height) const
{
    if (m_fonts.current < 0)
        return height * m_state.scale;
    return height * m_state.scale / m_fonts.records[static_cast<std::size_t>(m_fonts.current)].heightRatio;
}

void W2dSheetBuilder::textAction(W2dText&& object)
{
    if (m_extentsPass)
        return growExtents(object.bounds ? boundsOf(object) : estimatedBounds(object, rendition().font));

    const W2dFont& font = rendition().font;
    const double height = textHeightFromWhip(font.height);
    const bool boundsGiveGeometry = font.flags & kFontBoundsGiveGeometry;
    const bool fits = boundsGiveGeometry && object.bounds && (*object.bounds)[0] != (*object.bounds)[1] &&
                      (*object.bounds)[0] != (*object.bounds)[3];
    // A text refuses a height below 0 as it is made: made here, it leaves its object out as the reader reads it.
    const bool refused = std::abs(height) > kTolerance && height < 0;
    // A plain text goes to the making thread as it lies in the stream, unless that one is behind: it is made here then.
    if (m_appender && !fits && !refused && !decoratesContents(font) && !m_appender->isMakingBehind())
        return handOverPlainText(std::move(object), height);

    W2dEntityParts entity(std::in_place_type<W2dTextParts>);
    W2dTextParts& parts = std::get<W2dTextParts>(entity);
    parts.location = m_state.toDrawingPoint(object.position);
    if (std::abs(height) > kTolerance)
        parts.height = height;
    if (!boundsGiveGeometry && font.rotation != 0)
        parts.rotation = font.rotation * kRadiansPerAngleUnit;
    if (refused)
        return applyRenditionPropertiesAndHandOver(w2dMakeText(std::move(parts)));

    parts.descent = textDescent(object, height);
    parts.textStyle = m_textStyle;

    // The contents, with what the font puts before them.
    PvString& contents = parts.contents;
    contents = std::move(object.string);
    parts.ascii = object.ascii;
    if (font.underline != 0 || (font.flags & kFontUnderlined))
        contents = PvString(u"\\L") + contents;
    if (font.flags & kFontOverlined)
        contents = PvString(u"\\O") + contents;
    if (font.spacing != kNormalFactor)
        contents = pvFormat(u"\\T%.3g;", std::clamp(font.spacing / kFactorUnit, kSmallestTracking, kLargestTracking)) +
                   contents;

    if (!fits) {
        if (font.oblique != 0)
            contents = pvFormat(u"\\Q%d;", static_cast<std::int64_t>(font.oblique * kDegreesPerAngleUnit)) + contents;
        if (font.widthScale != kNormalFactor)
            contents = pvFormat(u"\\W%.3g;", font.widthScale / kFactorUnit) + contents;
        return applyRenditionPropertiesAndHandOver(std::move(entity));
    }
    const PvGePoint3d location = parts.location;
    const double descent = parts.descent;
    PvSmartPtr<PvDbMText> mtext = w2dMakeText(std::move(parts));
    settle(); // the text is laid out in its style, which the database holds
    fitTextToBounds(*mtext, *object.bounds);
    w2dPlaceText(*mtext, location, descent); // along the rotation that the bounds give
    applyRenditionPropertiesAndHandOver(PvSmartPtr<PvDbEntity>(std::move(mtext)));
}

void W2dSheetBuilder::handOverPlainText(W2dText&& object, double height)
{
    const W2dFont& font = rendition().font;
    // Whatever may settle or throw comes first: once begun, the text is only written.
    const double descent = textDescent(object, height);
    const std::span<const W2dUrlItem> links = renditionLinks();
    const PvDbEntity* properties = renditionPrototype(Visibility::FromRendition).get();
    W2dEntityAppender::TextFormat format;
    if (std::abs(height) > kTolerance)
        format.height = height;
    if (!(font.flags & kFontBoundsGiveGeometry) && font.rotation != 0)
        format.rotation = font.rotation * kRadiansPerAngleUnit;
    format.textStyle = m_textStyle;
    W2dEntityAppender::Text& text = m_appender->handOverText(format, std::move(object.string), properties,
                                                             m_target.currentGroup.get(), links, m_reader->offset());
    text.ascii = object.ascii;
    text.location = m_state.toDrawingPoint(object.position);
    text.descent = descent;
}

double W2dSheetBuilder::textDescent(const W2dText& text, double height)
{
    if (!m_measuring || m_measuring->id != m_textStyle) {
        settle(); // the style and its fonts come from the database
        m_measuring = MeasuringStyle{m_textStyle, std::nullopt};
        if (const auto record = m_textStyle.openObject<PvDbTextStyleTableRecord>()) {
            m_measuring->style = record->giStyle();
            m_measuring->style->loadFonts(&m_database);
        }
    }
    if (!m_measuring->style)
        return 0;
    PvGiTextStyle& measured = *m_measuring->style;
    if (measured.isShxFont() || std::abs(height) <= kTolerance)
        return 0;
    measured.setTextSize(height);
    PvGiContextForDbDatabase context(&m_database);
    const PvString widened =
        text.ascii.empty() ? PvString() : PvString(std::u16string(text.ascii.begin(), text.ascii.end()));
    const PvStringView string = text.ascii.empty() ? PvStringView(text.string) : PvStringView(widened);
    if (const std::optional<double> lowest = lowestOfCharacters(context, string, height))
        return *lowest;
    return context.textExtentsBox(measured, string, PvGiTextFlags(PvGiTextFlag::Raw)).min.y;
}

/// Glyphs set one after the other move the pen along the baseline only, and a move of the pen shifts their points in x
/// alone: each point's y is, to the last bit, what it is when its character is drawn by itself. Each character is
/// measured once per text height, as the units of the text that write it, so that "\U+0067" is measured as it draws.
std::optional<double> W2dSheetBuilder::lowestOfCharacters(PvGiContextForDbDatabase& context, PvStringView text,
                                                          double height)
{
    const PvGiTextStyle& style = *m_measuring->style;
    if (!context.setsCharactersInLine(text, true, style))
        return std::nullopt;
    auto& depths = m_measuring->depths[height];
    std::optional<double> lowest;
    PvGiTextIterator characters(text, true, style.font(), style.bigFont(), style.codePage());
    std::size_t start = 0;
    while (const auto character = characters.next()) {
        if (character->code == 0)
            break; // the text ends there for its font
        const PvStringView written = text.substr(start, characters.position() - start);
        start = characters.position();
        auto found = depths.find(written);
        if (found == depths.end()) {
            const PvGiTextExtents alone = context.textExtentsBox(style, written, PvGiTextFlags(PvGiTextFlag::Raw));
            const GlyphDepth measured{.lowest = enclosesNothing(alone) ? std::nullopt : std::optional(alone.min.y),
                                      .level = alone.endPosition.y == 0};
            found = depths.emplace(PvString(written), measured).first;
        }
        const GlyphDepth& depth = found->second;
        if (!depth.level)
            return std::nullopt;
        if (depth.lowest)
            lowest = std::min(lowest.value_or(*depth.lowest), *depth.lowest);
    }
    return lowest.value_or(0.0);
}

void W2dSheetBuilder::fitTextToBounds(PvDbMText& mtext, const std::array<W2dPoint, 4>& bounds)
{
    const W2dPoint &p0 = bounds[0], &p1 = bounds[1], &p3 = bounds[3];
    const double baseline = std::atan2(static_cast<double>(p1.y) - p0.y, static_cast<double>(p1.x) - p0.x);
    const double up = std::atan2(static_cast<double>(p3.y) - p0.y, static_cast<double>(p3.x) - p0.x);
    double rotation = baseline;
    double oblique = withinHalfTurn(std::numbers::pi / 2 - (up - baseline));
    if (oblique < -std::numbers::pi / 2 || oblique > std::numbers::pi / 2) {
        // The box is mirrored: the text turns by half a turn and leans from its new baseline.
        rotation = baseline + std::numbers::pi;
        oblique = oblique > 0 ? oblique - std::numbers::pi : oblique + std::numbers::pi;
    }
    mtext.setRotation(rotation);
    PvString contents = pvFormat(u"\\Q%g;", oblique * 180 / std::numbers::pi) + mtext.contents();
    mtext.setContents(contents);
    if (const double height = textHeightFromWhip(std::sin(up - rotation) * length(p0, p3)); height > kTolerance)
        mtext.setTextHeight(height);
    const double boxWidth = m_state.toDrawingLength(length(p0, p1));
    const double laidOut = mtext.actualWidth();
    if (std::abs(laidOut) > kTolerance)
        mtext.setContents(pvFormat(u"\\W%g;", boxWidth / laidOut) + mtext.contents());
}
