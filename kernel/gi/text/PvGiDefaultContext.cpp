#include "kernel/gi/text/PvGiDefaultContext.h"

#include "kernel/geometry/PvGeAngles.h"
#include "kernel/gi/PvGiCommonDraw.h"
#include "kernel/gi/PvGiGeometry.h"
#include "kernel/gi/PvGiTextStyle.h"
#include "kernel/gi/conveyor/PvGiExtAccum.h"
#include "kernel/gi/conveyor/PvGiXform.h"
#include "kernel/gi/fonts/shx/PvShxFont.h"
#include "kernel/gi/text/PvGiTextExtentsCache.h"
#include "kernel/gi/text/PvGiTextIterator.h"
#include "kernel/gi/traits/PvGiSubEntityTraits.h"

PV_DEFINE_CLASS(PvGiDefaultContext);

namespace {

using TextFlag = PvTextProperties::Flag;

/// A thickness nearer 0 than this share of the text's height draws no extrusion.
constexpr double kThicknessTolerance = 1e-10;

/// Gives the strokes of a shape font the thickness of its text. Filled glyphs pass as they are.
class AddExtrusion final : public PvGiEmptyGeometry
{
public:
    AddExtrusion(PvGiConveyorGeometry& destination, const PvGeVector3d& extrusion)
        : m_destination(destination), m_extrusion(extrusion)
    {}

    void polylineProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal, const PvGeVector3d*,
                      PvGiMarker marker) override
    {
        m_destination.polylineProc(points, normal, &m_extrusion, marker);
    }
    void polygonProc(std::span<const PvGePoint3d> points, const PvGeVector3d* normal, const PvGeVector3d*) override
    {
        m_destination.polygonProc(points, normal, nullptr);
    }
    void shellProc(const PvGiShell& shell) override { m_destination.shellProc(shell); }
    void glyphProc(const PvGiShell& outline, const PvGiGlyphTriangles& triangles) override
    {
        m_destination.glyphProc(outline, triangles);
    }
    void circleProc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal, const PvGeVector3d*) override
    {
        m_destination.circleProc(center, radius, normal, &m_extrusion);
    }
    void circleProc(const PvGePoint3d& first, const PvGePoint3d& second, const PvGePoint3d& third,
                    const PvGeVector3d*) override
    {
        m_destination.circleProc(first, second, third, &m_extrusion);
    }
    void circularArcProc(const PvGePoint3d& center, double radius, const PvGeVector3d& normal,
                         const PvGeVector3d& start, double sweep, PvGiArcType type, const PvGeVector3d*) override
    {
        m_destination.circularArcProc(center, radius, normal, start, sweep, type, &m_extrusion);
    }
    void circularArcProc(const PvGePoint3d& start, const PvGePoint3d& through, const PvGePoint3d& end, PvGiArcType type,
                         const PvGeVector3d*) override
    {
        m_destination.circularArcProc(start, through, end, type, &m_extrusion);
    }
    void ellipArcProc(const PvGeEllipArc3d& arc, std::span<const PvGePoint3d> ends, PvGiArcType type,
                      const PvGeVector3d*) override
    {
        m_destination.ellipArcProc(arc, ends, type, &m_extrusion);
    }

private:
    PvGiConveyorGeometry& m_destination;
    const PvGeVector3d m_extrusion;
};

/// The font's units per unit of the text's axes: a capital is as high as the text.
double unitsPerHeight(const PvFont& font)
{
    const double above = font.getAbove();
    return pvIsZero(above) ? 1.0 : above;
}

/// Which font draws a character. Without a big font every character is the main font's.
struct FontPen {
    PvFont* font;
    PvGeMatrix3d placement; ///< From the font's units to the text's space, with the pen at the origin.
};

PvTextProperties propertiesFor(const PvGiTextStyle& style, const PvGiContext& context, bool fillGlyphs)
{
    PvTextProperties properties;
    properties.flags.set(TextFlag::Vertical, style.isVertical());
    properties.flags.set(TextFlag::GlyphFill, fillGlyphs);
    properties.flags.set(TextFlag::GlyphPath, context.glyphPathOutput());
    // A "%%u" code of a text that is not raw switches the style's underline, and so on.
    properties.flags.set(TextFlag::Underlined, style.isUnderlined());
    properties.flags.set(TextFlag::Overlined, style.isOverlined());
    properties.flags.set(TextFlag::Striked, style.isStriked());
    properties.tracking = style.trackingPercent();
    properties.quality = context.textQuality();
    return properties;
}

/// Whether the characters of a vertical style are set one below the other here. Shape fonts with a vertical mode
/// move their own pen; a TrueType font is set downwards only in a context that asks for it.
bool setsGlyphsDownwards(const PvGiTextStyle& style, const PvGiDefaultContext& context)
{
    if (!style.isVertical() || !context.verticalGlyphLayout())
        return false;
    const PvFont* font = style.font();
    return font && !font->isShxFont();
}

/// What is drawn next: a character, or a glyph that shaping chose.
struct Drawn {
    char32_t character = 0;
    const PvShapedGlyph* shaped = nullptr;
    /// What the text has carried so far in the shape font that draws the character; null for other fonts.
    PvShxFont::SequenceHandle* sequence = nullptr;
};

/// Draws into a conveyor or through a drawing interface; answers the advance in font units.
template <class Target>
std::optional<PvGeVector2d> drawWith(PvFont& font, const Drawn& drawn, Target& target,
                                     const PvTextProperties& properties)
{
    if (drawn.sequence)
        return static_cast<PvShxFont&>(font).drawCharacter(drawn.character, target, properties, *drawn.sequence);
    if (!drawn.shaped)
        return font.drawCharacter(drawn.character, target, properties);
    font.drawGlyph(*drawn.shaped, target, properties);
    return drawn.shaped->advance;
}

/// The characters of a text in a font that must shape it as a whole; nothing when the font can draw them one by
/// one. What needs shaping all lies from the combining accents on, so that Latin texts are passed over at a glance.
std::optional<std::u32string> charactersToShape(PvStringView text, bool raw, const PvGiTextStyle& style)
{
    constexpr char16_t kFirstShapedScript = 0x0300;
    PvFont* font = style.font();
    if (font->isShxFont() || std::ranges::none_of(text, [](char16_t c) { return c >= kFirstShapedScript; }))
        return std::nullopt;
    std::u32string characters;
    PvGiTextIterator iterator(text, raw, font, style.bigFont(), style.codePage());
    while (const auto character = iterator.next()) {
        if (character->code == 0)
            break;
        characters.push_back(character->code);
    }
    if (!font->needsReordering(characters))
        return std::nullopt;
    return characters;
}

/// Draws one character of a vertical text, centred on the column, and moves the pen one capital down: the first
/// character hangs below the text's position. A character that has no advance now has no glyph to draw either: it is
/// not asked for again, so that a font it would come from, which cannot be opened, is tried once.
template <class DrawOne>
PvGeMatrix3d drawBelow(PvFont& font, const PvGeMatrix3d& placement, char32_t character,
                       const PvTextProperties& properties, bool isFirst, DrawOne&& drawOne)
{
    const double above = font.getAbove();
    const std::optional<PvGeVector2d> advance = font.getCharAdvance(character, properties);
    const double offset = above / 2 - advance.value_or(PvGeVector2d()).x / 2;
    const PvGeMatrix3d at = placement * PvGeMatrix3d::translation({offset, isFirst ? -above : 0.0, 0.0});
    if (advance)
        drawOne(font, at, Drawn{.character = character}, properties);
    return at * PvGeMatrix3d::translation({-offset, -above, 0.0});
}

/// Draws the characters one by one, each through `drawOne(font, placement, drawn, properties)`, which answers the
/// advance in font units; a text that its font must shape is drawn glyph by glyph, without decorations. Answers the
/// placement of the pen after the last character.
template <class DrawOne>
PvGeMatrix3d drawCharacters(PvStringView text, bool raw, const PvGiTextStyle& style, PvGeMatrix3d placement,
                            PvTextProperties properties, bool downwards, DrawOne&& drawOne)
{
    PvFont* font = style.font();
    if (!font || text.empty())
        return placement;
    PvFont* bigFont = style.bigFont();
    const PvFlags<TextFlag> fromStyle = properties.flags;
    const double scale = unitsPerHeight(*font);
    placement = placement * PvGeMatrix3d::scaling(1.0 / scale);
    // A big font's cells are as high as the main font's capitals.
    const PvGeMatrix3d toBigFont =
        bigFont ? PvGeMatrix3d::scaling(scale / unitsPerHeight(*bigFont)) : PvGeMatrix3d::kIdentity;
    if (const std::optional<std::u32string> shaped = charactersToShape(text, raw, style)) {
        for (const PvShapedGlyph& glyph : font->getGlyphPlacement(*shaped, properties)) {
            drawOne(*font, placement * PvGeMatrix3d::translation({glyph.offset.x, glyph.offset.y, 0.0}),
                    Drawn{.shaped = &glyph}, properties);
            placement = placement * PvGeMatrix3d::translation({glyph.advance.x, glyph.advance.y, 0.0});
        }
        return placement * PvGeMatrix3d::scaling(scale);
    }
    // A shape program may leave its scale changed for the characters after it in the text, but not for another text.
    PvShxFont::SequenceHandle fontSequence, bigFontSequence;
    PvShxFont::SequenceHandle* const sequenceInFont = pvCast<PvShxFont>(font) ? &fontSequence : nullptr;
    PvShxFont::SequenceHandle* const sequenceInBigFont = pvCast<PvShxFont>(bigFont) ? &bigFontSequence : nullptr;
    PvGiTextIterator characters(text, raw, font, bigFont, style.codePage());
    bool isFirst = true;
    while (const auto character = characters.next()) {
        if (character->code == 0)
            break;
        if (!raw) {
            properties.flags = fromStyle;
            for (const TextFlag decoration : {TextFlag::Underlined, TextFlag::Overlined, TextFlag::Striked}) {
                if (character->decorations.has(decoration))
                    properties.flags.set(decoration, !fromStyle.has(decoration));
            }
        }
        if (character->fromBigFont) {
            const std::optional<PvGeVector2d> advance =
                drawOne(*bigFont, placement * toBigFont,
                        Drawn{.character = character->code, .sequence = sequenceInBigFont}, properties);
            if (advance)
                placement = placement * toBigFont * PvGeMatrix3d::translation({advance->x, advance->y, 0.0}) *
                            toBigFont.inverse();
            continue;
        }
        if (downwards) {
            placement = drawBelow(*font, placement, character->code, properties, isFirst, drawOne);
            isFirst = false;
            continue;
        }
        const std::optional<PvGeVector2d> advance =
            drawOne(*font, placement, Drawn{.character = character->code, .sequence = sequenceInFont}, properties);
        if (advance)
            placement = placement * PvGeMatrix3d::translation({advance->x, advance->y, 0.0});
    }
    return placement * PvGeMatrix3d::scaling(unitsPerHeight(*font));
}

/// The style's size, width, slant and mirroring as two axes, as the drawing-interface form applies them.
std::pair<PvGeVector3d, PvGeVector3d> styleAxes(const PvGiTextStyle& style)
{
    const double size = style.textSize();
    PvGeVector3d u(size * style.xScale(), 0.0, 0.0);
    PvGeVector3d v(0.0, size, 0.0);
    const double angle = style.obliquingAngle();
    if (std::min(angle, kPvTwoPi - angle) <= PvGiTextStyle::kMaxObliquingAngle)
        v.x = size * std::tan(angle);
    if (style.isBackward())
        u.negate();
    if (style.isUpsideDown())
        v.negate();
    return {u, v};
}

PvGiTextExtents extentsOf(const PvGiExtAccum& accumulator, const PvGePoint3d& end)
{
    const std::optional<PvGeExtents3d> box = accumulator.getExtents();
    if (!box)
        return {.endPosition = end};
    return {.min = box->minPoint(), .max = box->maxPoint(), .endPosition = end};
}

/// An outline font draws the same glyphs whether or not its pen-up moves count, so a measure and a plain extents
/// query of a text that no shape font draws share their entry in the cache.
PvGiTextFlags flagsThatChangeExtents(const PvGiTextStyle& style, PvGiTextFlags flags)
{
    const auto isShapeFont = [](const PvFont* font) { return font && font->isShxFont(); };
    if (!isShapeFont(style.font()) && !isShapeFont(style.bigFont()))
        flags.set(PvGiTextFlag::Measuring, false);
    return flags;
}

PvGiTextStyle unmirrored(const PvGiTextStyle& style)
{
    PvGiTextStyle copy = style;
    copy.setBackward(false);
    copy.setUpsideDown(false);
    return copy;
}

} // namespace

PvGiTextStyle PvGiDefaultContext::getDefaultTextStyle() const
{
    PvGiTextStyle style;
    style.set({.fileName = u"simplex.shx", .textSize = 1.0, .trackingPercent = 0.0});
    return style;
}

void PvGiDefaultContext::drawText(PvGiConveyorGeometry& destination, const PvGiText& text)
{
    if (!text.style || text.characters.empty())
        return;
    const PvGiTextStyle& style = *text.style;
    const bool extrude = style.isShxFont() && text.extrusion;
    std::optional<AddExtrusion> extrusion;
    if (extrude)
        extrusion.emplace(destination, *text.extrusion);

    PvGiXform xform;
    xform.setDestGeometry(extrusion ? static_cast<PvGiConveyorGeometry&>(*extrusion) : destination);
    const PvGeMatrix3d placement =
        PvGeMatrix3d::coordSystem(text.position, text.u, text.v, text.u.crossProduct(text.v));
    drawCharacters(text.characters, text.raw, style, placement, propertiesFor(style, *this, glyphFillOutput()),
                   setsGlyphsDownwards(style, *this),
                   [&](PvFont& font, const PvGeMatrix3d& at, const Drawn& drawn, const PvTextProperties& properties) {
                       xform.setTransform(at);
                       return drawWith(font, drawn, xform, properties);
                   });
}

std::optional<std::u32string> PvGiDefaultContext::plainCharacters(PvStringView characters, bool raw,
                                                                  const PvGiTextStyle& style) const
{
    if (!style.font() || style.isShxFont() || setsGlyphsDownwards(style, *this) ||
        charactersToShape(characters, raw, style))
        return std::nullopt;
    constexpr PvFlags<TextFlag> kDecorations{TextFlag::Underlined, TextFlag::Overlined, TextFlag::Striked};
    const PvFlags<TextFlag> styleDecorations = PvFlags<TextFlag>().set(TextFlag::Underlined, style.isUnderlined());
    PvFont* const mainFont = style.font();
    std::u32string plain;
    bool isPlain = true;
    drawCharacters(characters, raw, style, PvGeMatrix3d::kIdentity, propertiesFor(style, *this, false), false,
                   [&](PvFont& font, const PvGeMatrix3d&, const Drawn& drawn,
                       const PvTextProperties& properties) -> std::optional<PvGeVector2d> {
                       isPlain = isPlain && &font == mainFont &&
                                 (properties.flags & kDecorations) == styleDecorations &&
                                 font.hasCharacter(drawn.character);
                       plain.push_back(drawn.character);
                       return font.getCharAdvance(drawn.character, properties);
                   });
    if (!isPlain)
        return std::nullopt;
    return plain;
}

bool PvGiDefaultContext::setsCharactersInLine(PvStringView characters, bool raw, const PvGiTextStyle& style) const
{
    return style.font() && !style.isShxFont() && !style.bigFont() && !setsGlyphsDownwards(style, *this) &&
           !charactersToShape(characters, raw, style);
}

void PvGiDefaultContext::drawShape(PvGiConveyorGeometry& destination, const PvGiShape& shape)
{
    const char16_t number[] = {static_cast<char16_t>(shape.number)};
    drawText(destination, PvGiText{.position = shape.position,
                                   .u = shape.u,
                                   .v = shape.v,
                                   .characters = PvStringView(number, 1),
                                   .raw = true,
                                   .style = shape.style,
                                   .extrusion = shape.extrusion});
}

/// The glyphs are drawn in font units under a transform that scales them by the text's size, Z too, so the thickness
/// that extrudes them is given in font units for the drawing.
PvGePoint3d PvGiDefaultContext::drawText(PvGiCommonDraw& draw, PvStringView text, const PvGiTextStyle& style,
                                         PvGiTextFlags flags)
{
    if (text.empty())
        return {};
    PvGiGeometry& geometry = draw.rawGeometry();
    PvGiSubEntityTraits& traits = draw.subEntityTraits();
    PvDbStub* const linetype = traits.lineType();
    traits.setLineType(nullptr);
    const double thickness = traits.thickness();
    const bool isThick = std::abs(thickness) > kThicknessTolerance * std::abs(style.textSize());
    if (isThick)
        traits.setThickness(thickness / (style.textSize() / unitsPerHeight(*style.font())));

    const bool raw = flags.has(PvGiTextFlag::Raw);
    PvTextProperties properties = propertiesFor(style, *this, glyphFillOutput());
    properties.flags.set(TextFlag::Measuring, flags.has(PvGiTextFlag::Measuring));
    const auto [u, v] = styleAxes(style);
    // Mirrored or not, the text's thickness extrudes it towards +Z.
    const PvGeMatrix3d placement = PvGeMatrix3d::coordSystem({}, u, v, PvGeVector3d::kZAxis * style.textSize());
    const PvStringView drawn = flags.has(PvGiTextFlag::Shape) ? text.substr(0, 1) : text;
    const PvGeMatrix3d end = drawCharacters(
        drawn, raw || flags.has(PvGiTextFlag::Shape), style, placement, properties, setsGlyphsDownwards(style, *this),
        [&](PvFont& font, const PvGeMatrix3d& at, const Drawn& drawn, const PvTextProperties& properties) {
            geometry.pushModelTransform(at);
            const std::optional<PvGeVector2d> advance = drawWith(font, drawn, draw, properties);
            geometry.popModelTransform();
            return advance;
        });
    if (isThick)
        traits.setThickness(thickness);
    traits.setLineType(linetype);
    return end.getCsOrigin();
}

void PvGiDefaultContext::drawText(PvGiCommonDraw& draw, const PvGePoint3d& position, double height, double, double,
                                  PvStringView message)
{
    PvGiTextStyle style;
    style.setFontsLoaded(true);
    style.setTextSize(height);
    draw.rawGeometry().text(position, PvGeVector3d::kZAxis, PvGeVector3d::kXAxis, message, true, style);
}

PvGePoint3d PvGiDefaultContext::drawShape(PvGiCommonDraw& draw, std::uint16_t number, const PvGiTextStyle& style)
{
    const char16_t shape[] = {static_cast<char16_t>(number)};
    return drawText(draw, PvStringView(shape, 1), style, PvGiTextFlags(PvGiTextFlag::Shape));
}

/// Draws the text into a measuring stage rather than through a vectorizer, which would cost far more for the same box.
PvGiTextExtents PvGiDefaultContext::textExtentsBox(const PvGiTextStyle& style, PvStringView text, PvGiTextFlags flags)
{
    const bool downwards = setsGlyphsDownwards(style, *this);
    const PvGiTextExtentsKey key{.style = style,
                                 .characters = text,
                                 .flags = flagsThatChangeExtents(style, flags),
                                 .glyphsDownwards = downwards};
    if (const std::optional<PvGiTextExtents> cached = pvGiTextExtentsCacheLookup(key))
        return *cached;

    const PvGiTextStyle upright = unmirrored(style);
    PvGiExtAccum accumulator;
    const bool raw = flags.has(PvGiTextFlag::Raw) || flags.has(PvGiTextFlag::Shape);
    PvTextProperties properties = propertiesFor(upright, *this, glyphFillOutput());
    properties.flags.set(TextFlag::Measuring, flags.has(PvGiTextFlag::Measuring));
    const auto [u, v] = styleAxes(upright);
    PvGiXform xform;
    xform.setDestGeometry(accumulator);
    const PvStringView measured = flags.has(PvGiTextFlag::Shape) ? text.substr(0, 1) : text;
    const PvGeMatrix3d end = drawCharacters(
        measured, raw, upright, PvGeMatrix3d::coordSystem({}, u, v, PvGeVector3d::kZAxis), properties, downwards,
        [&](PvFont& font, const PvGeMatrix3d& at, const Drawn& drawn, const PvTextProperties& properties) {
            xform.setTransform(at);
            return drawWith(font, drawn, xform, properties);
        });
    const PvGiTextExtents extents = extentsOf(accumulator, end.getCsOrigin());
    pvGiTextExtentsCacheStore(key, extents);
    return extents;
}

PvGiTextExtents PvGiDefaultContext::shapeExtentsBox(const PvGiTextStyle& style, std::uint16_t number)
{
    const char16_t shape[] = {static_cast<char16_t>(number)};
    return textExtentsBox(style, PvStringView(shape, 1), PvGiTextFlags(PvGiTextFlag::Shape));
}
