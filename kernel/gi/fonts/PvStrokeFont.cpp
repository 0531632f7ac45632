#include "kernel/gi/fonts/PvStrokeFont.h"

#include "generated/SimplexGlyphs.inc"
#include "kernel/geometry/PvGeAngles.h"
#include "kernel/gi/PvGiCommonDraw.h"
#include "kernel/gi/PvGiGeometry.h"
#include "kernel/gi/conveyor/PvGiConveyorGeometry.h"
#include "kernel/gi/conveyor/PvGiXform.h"
#include "kernel/gi/fonts/PvFontTable.h"
#include "kernel/gi/fonts/PvTrueTypeFont.h"
#include "platform/PvOutlineFace.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <mutex>
#include <string_view>
#include <utility>

PV_DEFINE_CLASS(PvStrokeFont);

namespace {

using Glyph = PvStrokeFont::Glyph;

constexpr char32_t kFirstAscii = U' ';
constexpr char32_t kLastAscii = U'~';
constexpr char32_t kMissing = U'?';

// Where "%%d", "%%p" and "%%c" put their signs in the font, and the GD&T symbols that a GD&T font adds.
constexpr char32_t kDegreeCode = 256;
constexpr char32_t kPlusMinusCode = 257;
constexpr char32_t kDiameterCode = 258;
constexpr char32_t kDegreeSign = U'\u00B0';
constexpr char32_t kPlusMinusSign = U'\u00B1';
constexpr char32_t kDiameterSign = U'\u2205';
// Where the shape fonts of the first version keep the same signs. Old texts name them by number ("%%127"), so the
// font that stands in for a shape font that is not found keeps them there too; in Unicode these are control codes.
constexpr char32_t kFirstShapeFontDegree = 127;
constexpr char32_t kFirstShapeFontPlusMinus = 128;
constexpr char32_t kFirstShapeFontDiameter = 129;
constexpr char32_t kGdtFlatness = 130;
constexpr char32_t kGdtCylindricity = 131;
constexpr char32_t kGdtConcentricity = 132;

// Heights of the decorations, in font units over the baseline.
constexpr double kUnderline = -4.0;
constexpr double kOverline = PvStrokeFont::kAbove + 4.0;
constexpr double kStrikeThrough = PvStrokeFont::kAbove / 2.0;

/// A Hershey coordinate is a letter's distance from 'R'; its y grows downwards, and a capital reaches from -12 to 9.
constexpr int kHersheyOrigin = 'R';
constexpr double kHersheyBaseline = 9.0;

/// Reads one glyph of the "jhf" form: a five-digit number, a three-digit count of pairs, then the pairs, of which the
/// first gives the left and right side and " R" lifts the pen. Long glyphs go on over following lines.
Glyph parseHersheyGlyph(std::string_view& text)
{
    Glyph glyph;
    while (!text.empty() && text.front() == '\n')
        text.remove_prefix(1);
    constexpr std::size_t kHeader = 8;
    if (text.size() < kHeader)
        return glyph;
    std::string_view count = text.substr(5, 3);
    while (!count.empty() && count.front() == ' ')
        count.remove_prefix(1);
    int pairs = 0;
    std::from_chars(count.data(), count.data() + count.size(), pairs);
    text.remove_prefix(kHeader);

    const auto nextPair = [&text]() -> std::optional<std::pair<int, int>> {
        while (!text.empty() && text.front() == '\n')
            text.remove_prefix(1);
        if (text.size() < 2)
            return std::nullopt;
        const std::pair pair{text[0] - kHersheyOrigin, text[1] - kHersheyOrigin};
        text.remove_prefix(2);
        return pair;
    };
    const auto sides = nextPair();
    if (!sides)
        return glyph;
    const int left = sides->first;
    glyph.advance = sides->second - left;
    bool penUp = true;
    for (int i = 1; i < pairs; ++i) {
        const auto pair = nextPair();
        if (!pair)
            break;
        // " R" is a pen-up: ' ' is 'R' - 50.
        if (pair->first == ' ' - kHersheyOrigin) {
            penUp = true;
            continue;
        }
        if (penUp && !glyph.points.empty())
            glyph.strokeEnds.push_back(static_cast<std::uint32_t>(glyph.points.size()));
        penUp = false;
        glyph.points.emplace_back(pair->first - left, kHersheyBaseline - pair->second, 0.0);
    }
    if (!glyph.points.empty())
        glyph.strokeEnds.push_back(static_cast<std::uint32_t>(glyph.points.size()));
    const std::size_t lineEnd = text.find('\n');
    text.remove_prefix(lineEnd == std::string_view::npos ? text.size() : lineEnd);
    return glyph;
}

/// A point of a glyph of our own, in font units over the baseline.
struct At {
    double x;
    double y;
};

/// Builds glyphs of our own from straight strokes and circles.
class GlyphBuilder
{
public:
    explicit GlyphBuilder(double advance) { m_glyph.advance = advance; }

    GlyphBuilder& line(std::initializer_list<At> points)
    {
        for (const At& point : points)
            m_glyph.points.emplace_back(point.x, point.y, 0.0);
        return endStroke();
    }

    /// A circle of 24 sides, enough at the sizes at which text is read.
    GlyphBuilder& circle(At center, double radius)
    {
        constexpr int kSides = 24;
        for (int i = 0; i <= kSides; ++i) {
            const double angle = kPvTwoPi * i / kSides;
            m_glyph.points.emplace_back(center.x + radius * std::cos(angle), center.y + radius * std::sin(angle), 0.0);
        }
        return endStroke();
    }

    Glyph take() { return std::move(m_glyph); }

private:
    GlyphBuilder& endStroke()
    {
        m_glyph.strokeEnds.push_back(static_cast<std::uint32_t>(m_glyph.points.size()));
        return *this;
    }

    Glyph m_glyph;
};

Glyph degreeSign()
{
    return GlyphBuilder(10).circle({5, 18}, 3).take();
}

Glyph plusMinusSign()
{
    return GlyphBuilder(26).line({{13, 18}, {13, 4}}).line({{4, 11}, {22, 11}}).line({{4, 0}, {22, 0}}).take();
}

Glyph diameterSign()
{
    return GlyphBuilder(22).circle({11, 7}, 7).line({{3, -1}, {19, 15}}).take();
}

Glyph flatness()
{
    return GlyphBuilder(24).line({{6, 4}, {22, 14}, {18, 14}, {2, 4}, {6, 4}}).take();
}

Glyph cylindricity()
{
    return GlyphBuilder(26).circle({13, 10.5}, 7).line({{2, 0}, {10, 21}}).line({{16, 0}, {24, 21}}).take();
}

Glyph concentricity()
{
    return GlyphBuilder(26).circle({13, 10.5}, 4.5).circle({13, 10.5}, 9).take();
}

enum class Accent : std::uint8_t { Grave, Acute, Circumflex, Tilde, Diaeresis, Ring, Cedilla };

struct AccentedLetter {
    char32_t code;
    char32_t letter;
    Accent accent;
};

// The letters of Latin-1 that are a letter of the font and an accent.
constexpr AccentedLetter kAccentedLetters[] = {
    {0xC0, U'A', Accent::Grave},      {0xC1, U'A', Accent::Acute},      {0xC2, U'A', Accent::Circumflex},
    {0xC3, U'A', Accent::Tilde},      {0xC4, U'A', Accent::Diaeresis},  {0xC5, U'A', Accent::Ring},
    {0xC7, U'C', Accent::Cedilla},    {0xC8, U'E', Accent::Grave},      {0xC9, U'E', Accent::Acute},
    {0xCA, U'E', Accent::Circumflex}, {0xCB, U'E', Accent::Diaeresis},  {0xCC, U'I', Accent::Grave},
    {0xCD, U'I', Accent::Acute},      {0xCE, U'I', Accent::Circumflex}, {0xCF, U'I', Accent::Diaeresis},
    {0xD1, U'N', Accent::Tilde},      {0xD2, U'O', Accent::Grave},      {0xD3, U'O', Accent::Acute},
    {0xD4, U'O', Accent::Circumflex}, {0xD5, U'O', Accent::Tilde},      {0xD6, U'O', Accent::Diaeresis},
    {0xD9, U'U', Accent::Grave},      {0xDA, U'U', Accent::Acute},      {0xDB, U'U', Accent::Circumflex},
    {0xDC, U'U', Accent::Diaeresis},  {0xDD, U'Y', Accent::Acute},      {0xE0, U'a', Accent::Grave},
    {0xE1, U'a', Accent::Acute},      {0xE2, U'a', Accent::Circumflex}, {0xE3, U'a', Accent::Tilde},
    {0xE4, U'a', Accent::Diaeresis},  {0xE5, U'a', Accent::Ring},       {0xE7, U'c', Accent::Cedilla},
    {0xE8, U'e', Accent::Grave},      {0xE9, U'e', Accent::Acute},      {0xEA, U'e', Accent::Circumflex},
    {0xEB, U'e', Accent::Diaeresis},  {0xEC, U'i', Accent::Grave},      {0xED, U'i', Accent::Acute},
    {0xEE, U'i', Accent::Circumflex}, {0xEF, U'i', Accent::Diaeresis},  {0xF1, U'n', Accent::Tilde},
    {0xF2, U'o', Accent::Grave},      {0xF3, U'o', Accent::Acute},      {0xF4, U'o', Accent::Circumflex},
    {0xF5, U'o', Accent::Tilde},      {0xF6, U'o', Accent::Diaeresis},  {0xF9, U'u', Accent::Grave},
    {0xFA, U'u', Accent::Acute},      {0xFB, U'u', Accent::Circumflex}, {0xFC, U'u', Accent::Diaeresis},
    {0xFD, U'y', Accent::Acute},      {0xFF, U'y', Accent::Diaeresis},
};

// Where accents sit, in font units over the baseline: above a capital, above a small letter.
constexpr double kAboveCapital = 24.0;
constexpr double kAboveSmall = 17.0;

/// The letter with the accent's strokes over it, or under it for a cedilla.
Glyph accented(const Glyph& letter, Accent accent, bool isCapital)
{
    GlyphBuilder builder(letter.advance);
    const double c = letter.advance / 2;
    const double y = isCapital ? kAboveCapital : kAboveSmall;
    switch (accent) {
    case Accent::Grave: builder.line({{c - 2, y + 4}, {c + 1, y}}); break;
    case Accent::Acute: builder.line({{c - 1, y}, {c + 2, y + 4}}); break;
    case Accent::Circumflex: builder.line({{c - 3, y}, {c, y + 3}, {c + 3, y}}); break;
    case Accent::Tilde: builder.line({{c - 4, y + 1}, {c - 2, y + 3}, {c + 2, y + 1}, {c + 4, y + 3}}); break;
    case Accent::Diaeresis: builder.line({{c - 3, y}, {c - 3, y + 1.5}}).line({{c + 3, y}, {c + 3, y + 1.5}}); break;
    case Accent::Ring: builder.circle({c, y + 2}, 2); break;
    case Accent::Cedilla: builder.line({{c, 0}, {c, -2}, {c + 2, -3}, {c, -5}, {c - 2, -5}}); break;
    }
    Glyph glyph = builder.take();
    glyph.points.insert(glyph.points.begin(), letter.points.begin(), letter.points.end());
    const auto shift = static_cast<std::uint32_t>(letter.points.size());
    for (std::uint32_t& end : glyph.strokeEnds)
        end += shift;
    glyph.strokeEnds.insert(glyph.strokeEnds.begin(), letter.strokeEnds.begin(), letter.strokeEnds.end());
    return glyph;
}

/// The system's sans-serif face, which takes what it lacks in turn from the installed faces that have it; null on a
/// system without outline fonts. Shared by both variants, and opened when a text first needs it.
struct StandIn {
    std::mutex mutex;
    /// Set once, when the face was opened or there is none: until then each text that needs it tries again.
    std::atomic<bool> isSettled = false;
    PvSmartPtr<PvTrueTypeFont> font;
    /// Why the face could not be opened, since they were last taken.
    std::vector<PvString> failures;
};

StandIn& standIn()
{
    static StandIn theStandIn;
    return theStandIn;
}

PvTrueTypeFont* standInFont()
{
    StandIn& standIn = ::standIn();
    if (standIn.isSettled.load(std::memory_order_acquire))
        return standIn.font.get();
    const std::lock_guard lock(standIn.mutex);
    if (!standIn.isSettled.load(std::memory_order_relaxed)) {
        const std::optional<std::string> file = pvFindDefaultSansFontFile();
        try {
            standIn.font = file ? PvTrueTypeFont::open(PvString::fromUtf8(*file), {}) : nullptr;
            standIn.isSettled.store(true, std::memory_order_release);
        } catch (const PvError& error) {
            // Changed while it was read, or could not be opened: the text draws without a stand-in.
            if (std::ranges::find(standIn.failures, error.message()) == standIn.failures.end())
                standIn.failures.push_back(error.message());
        }
    }
    return standIn.font.get();
}

/// From the stand-in's units to the stroke font's: capitals of one height.
double standInScale(const PvTrueTypeFont& standIn)
{
    return PvStrokeFont::kAbove / standIn.getAbove();
}

/// The stand-in draws the glyph alone, at its plain advance: the stroke font tracks and decorates it as its own.
PvTextProperties glyphOnly(const PvTextProperties& properties)
{
    using Flag = PvTextProperties::Flag;
    PvTextProperties glyph = properties;
    for (const Flag decoration : {Flag::Underlined, Flag::Overlined, Flag::Striked, Flag::Measuring})
        glyph.flags.set(decoration, false);
    glyph.tracking = 1.0;
    return glyph;
}

} // namespace

PvStrokeFont::PvStrokeFont(bool withGdtSymbols)
{
    // Both keep the degree, plus-minus and diameter signs at the codes that stand for them, whatever the symbols.
    m_flags.set(Flag::Version11);

    std::string_view text = kSimplexGlyphs;
    for (char32_t c = kFirstAscii; c <= kLastAscii; ++c)
        m_ascii.push_back(parseHersheyGlyph(text));

    m_symbols = {
        {kDegreeCode, degreeSign()},
        {kPlusMinusCode, plusMinusSign()},
        {kDiameterCode, diameterSign()},
        {kDegreeSign, degreeSign()},
        {kPlusMinusSign, plusMinusSign()},
        {kDiameterSign, diameterSign()},
        {kFirstShapeFontDegree, degreeSign()},
        {kFirstShapeFontPlusMinus, plusMinusSign()},
        {kFirstShapeFontDiameter, diameterSign()},
    };
    for (const AccentedLetter& letter : kAccentedLetters) {
        const bool isCapital = letter.letter >= U'A' && letter.letter <= U'Z';
        m_symbols.emplace(letter.code, accented(m_ascii[letter.letter - kFirstAscii], letter.accent, isCapital));
    }
    if (withGdtSymbols) {
        m_symbols.emplace(kGdtFlatness, flatness());
        m_symbols.emplace(kGdtCylindricity, cylindricity());
        m_symbols.emplace(kGdtConcentricity, concentricity());
    }
}

PvSmartPtr<PvStrokeFont> PvStrokeFont::simplex()
{
    static const PvSmartPtr<PvStrokeFont> font = pvCreate<PvStrokeFont>(false);
    return font;
}

PvSmartPtr<PvStrokeFont> PvStrokeFont::gdt()
{
    static const PvSmartPtr<PvStrokeFont> font = pvCreate<PvStrokeFont>(true);
    return font;
}

bool PvStrokeFont::hasCharacter(char32_t character) const
{
    if (character >= kFirstAscii && character <= kLastAscii)
        return character - kFirstAscii < m_ascii.size();
    return m_symbols.contains(character);
}

PvArray<char16_t> PvStrokeFont::getAvailableChars() const
{
    PvArray<char16_t> characters;
    for (char32_t c = kFirstAscii; c <= kLastAscii; ++c)
        characters.push_back(static_cast<char16_t>(c));
    for (const auto& symbol : m_symbols)
        characters.push_back(static_cast<char16_t>(symbol.first));
    return characters;
}

const PvStrokeFont::Glyph& PvStrokeFont::glyphOf(char32_t character) const
{
    if (character >= kFirstAscii && character <= kLastAscii && character - kFirstAscii < m_ascii.size())
        return m_ascii[character - kFirstAscii];
    const auto symbol = m_symbols.find(character);
    return symbol != m_symbols.end() ? symbol->second : m_ascii[kMissing - kFirstAscii];
}

namespace {

/// Calls `stroke` with each decoration of a character whose pen moves by `advance`, and answers that advance.
template <class StrokeSink>
PvGeVector2d strokeDecorations(double advance, const PvTextProperties& properties, StrokeSink&& stroke)
{
    const auto rule = [&](double height) {
        const PvGePoint3d ends[] = {{0.0, height, 0.0}, {advance, height, 0.0}};
        stroke(std::span<const PvGePoint3d>(ends));
    };
    using Decoration = PvTextProperties::Flag;
    if (properties.flags.has(Decoration::Underlined))
        rule(kUnderline);
    if (properties.flags.has(Decoration::Overlined))
        rule(kOverline);
    if (properties.flags.has(Decoration::Striked))
        rule(kStrikeThrough);
    // A measure takes the pen's way, so that blanks have a width; a single point at each end does that.
    if (properties.flags.has(Decoration::Measuring)) {
        const PvGePoint3d origin[] = {{0.0, 0.0, 0.0}};
        const PvGePoint3d end[] = {{advance, 0.0, 0.0}};
        stroke(std::span<const PvGePoint3d>(origin));
        stroke(std::span<const PvGePoint3d>(end));
    }
    return {advance, 0.0};
}

} // namespace

std::vector<PvString> PvStrokeFont::takeStandInReadingFailures()
{
    StandIn& standIn = ::standIn();
    const std::lock_guard lock(standIn.mutex);
    std::vector<PvString> failures = std::exchange(standIn.failures, {});
    if (standIn.font) {
        for (const PvTrueTypeFont::UnopenedFile& unopened : standIn.font->takeUnopenedFiles())
            failures.push_back(pvUnreadableFontFile(unopened.file, unopened.reason));
    }
    return failures;
}

PvTrueTypeFont* PvStrokeFont::standInFor(char32_t character) const
{
    return character > kLastAscii && !hasCharacter(character) ? standInFont() : nullptr;
}

template <class StrokeSink>
PvGeVector2d PvStrokeFont::strokeCharacter(char32_t character, const PvTextProperties& properties,
                                           StrokeSink&& stroke) const
{
    const Glyph& glyph = glyphOf(character);
    std::uint32_t start = 0;
    for (const std::uint32_t end : glyph.strokeEnds) {
        stroke(std::span(glyph.points).subspan(start, end - start));
        start = end;
    }
    return strokeDecorations(glyph.advance * properties.tracking, properties, stroke);
}

std::optional<PvGeVector2d> PvStrokeFont::drawCharacter(char32_t character, PvGiConveyorGeometry& destination,
                                                        const PvTextProperties& properties)
{
    const auto stroke = [&](std::span<const PvGePoint3d> points) {
        destination.polylineProc(points, nullptr, nullptr, kPvGiNoMarker);
    };
    if (PvTrueTypeFont* standIn = standInFor(character)) {
        const double scale = standInScale(*standIn);
        PvGiXform scaled;
        scaled.setDestGeometry(destination);
        scaled.setTransform(PvGeMatrix3d::scaling(scale));
        if (const auto advance = standIn->drawCharacter(character, scaled, glyphOnly(properties)))
            return strokeDecorations(advance->x * scale * properties.tracking, properties, stroke);
    }
    return strokeCharacter(character, properties, stroke);
}

std::optional<PvGeVector2d> PvStrokeFont::drawCharacter(char32_t character, PvGiCommonDraw& draw,
                                                        const PvTextProperties& properties)
{
    PvGiGeometry& geometry = draw.rawGeometry();
    const auto stroke = [&](std::span<const PvGePoint3d> points) { geometry.polyline(points); };
    if (PvTrueTypeFont* standIn = standInFor(character)) {
        const double scale = standInScale(*standIn);
        geometry.pushModelTransform(PvGeMatrix3d::scaling(scale));
        const auto advance = standIn->drawCharacter(character, draw, glyphOnly(properties));
        geometry.popModelTransform();
        if (advance)
            return strokeDecorations(advance->x * scale * properties.tracking, properties, stroke);
    }
    return strokeCharacter(character, properties, stroke);
}

std::optional<PvGeVector2d> PvStrokeFont::getCharAdvance(char32_t character, const PvTextProperties& properties)
{
    if (PvTrueTypeFont* standIn = standInFor(character)) {
        if (const auto advance = standIn->getCharAdvance(character, glyphOnly(properties)))
            return PvGeVector2d(advance->x * standInScale(*standIn) * properties.tracking, 0.0);
    }
    return PvGeVector2d(glyphOf(character).advance * properties.tracking, 0.0);
}
