#include "kernel/db/entities/text/PvMTextLayout.h"

#include "kernel/db/entities/text/MTextCharacters.h"
#include "kernel/db/entities/text/MTextLineMetrics.h"
#include "kernel/db/entities/text/MTextStack.h"
#include "kernel/gi/PvGiContext.h"
#include "kernel/gi/text/PvGiTextIterator.h"
#include "kernel/runtime/text/PvCodePage.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <span>

namespace {

/// A run's characters are measured as they are drawn, as they stand: no "%%" is a code of theirs, the signs that a
/// multiline text names so being read as it is cut into runs. Measured, the pen-up moves of a shape font count.
constexpr PvGiTextFlags kMeasured{PvGiTextFlag::Measuring, PvGiTextFlag::Raw};

/// Tabs stop at multiples of this many text heights, unless the paragraph gives its own stops.
constexpr double kTabInterval = 4.0;
/// The least interval of tabs, the least distance to a tab stop and the least width of blanks, in text heights:
/// lengths of a text a trillionth high are of its own size.
constexpr double kSmallestTabInterval = 0.00001;
/// A length within this many text heights of none is none: the room that a line spreads its words over, an indent.
constexpr double kEpsilon = 1e-10;
/// A flattened text puts no more blanks than this in place of an indent or a tab: far more than a line of any drawing
/// holds, and a bound on what a stop far beyond the text, or a blank far narrower than the stop, costs.
constexpr std::size_t kMostBlanks = 4096;
/// No line wraps in a text whose width is this small a part of its height.
constexpr double kSmallestWrappingWidth = 0.1;

using Kind = PvMTextRun::Kind;

/// The font in which the characters that a Unicode shape font lacks are drawn: one whose twins every system has,
/// and whose own missing characters come from any installed font that has them.
const PvMTextFont kStandInForMissing{.typeface = u"Arial", .pitchAndFamily = 34, .setsCharset = true};
using Spacing = PvMTextParagraphSpacing;

/// Where the ink of a run's characters without their trailing blanks begins and ends, from the run's start; a stack's
/// from where its parts begin.
struct Ink {
    double left = 0.0;
    double right = 0.0;
    bool ofShapes = false; ///< Drawn in a shape font.
};

/// A run with its measure, in a line.
struct Placed {
    const PvMTextRun* run;
    double x = 0.0; ///< From the start of the line.
    double advance = 0.0;
    double visible = 0.0; ///< The advance without trailing blanks.
    /// A shape font's is drawn apart when first asked for (`inkOf`), since its measure counts the pen-up moves.
    std::optional<Ink> ink;
    /// Of a text, no less than the width of its ink without trailing blanks.
    double mostInkWidth = 0.0;
    MTextFragmentMeasures measures;
    std::optional<MTextStack> stack;
};

struct Line {
    PvArray<Placed> items;
    MTextLineMetrics metrics;
    double width = 0.0;       ///< From the ink of its first run to that of its last visible one.
    double leading = 0.0;     ///< How far right of its start the line's ink begins.
    double startOffset = 0.0; ///< The indent that the line starts at, from the paragraph's left.
    const ParagraphProps* props = nullptr;
    bool firstOfParagraph = false;
    bool endsParagraph = false;
    bool endsColumn = false; ///< "\N": the next line opens a column.
    /// From the top of the column to the baseline, when the line opens a column, and from the previous baseline.
    double firstPitch = 0.0;
    double laterPitch = 0.0;
    double extraBelow = 0.0;
    /// Whether a part lower than the line aligns to its tallest text or to all it holds.
    bool alignsToTallestText = false;

    double h() const { return metrics.maxTextHeight; }
    double s() const { return metrics.maxStackHeight; }
    double t() const { return metrics.highest; }
    bool underParagraphSpacing() const { return props->lineSpacingSet && props->lineSpacingStyle != Spacing::None; }
};

/// A column of lines as the column layout fills it.
struct Column {
    std::size_t firstLine = 0;
    double height = 0.0;
    /// The height that the column was allowed; negative without a limit.
    double limit = -1.0;
};

/// The horizontal and vertical place of an attachment point, 1 to 9 row by row; a file's value outside the grid
/// counts as the top left, as it does for the text's corners.
bool isInGrid(std::uint8_t attachment)
{
    return attachment >= 1 && attachment <= 9;
}
int attachmentColumn(std::uint8_t attachment)
{
    return isInGrid(attachment) ? (attachment - 1) % 3 : 0; // 0 left, 1 centre, 2 right.
}
int attachmentRow(std::uint8_t attachment)
{
    return isInGrid(attachment) ? (attachment - 1) / 3 : 0; // 0 top, 1 middle, 2 bottom.
}

/// Where a box of this width starts, left of the reference x by none, half or all of it.
double boxLeftOf(int column, double width)
{
    return column == 0 ? 0.0 : column == 1 ? -width / 2 : -width;
}

/// How far a box of this height rises above the location: by none, half or all of it.
double boxTopOf(int row, double height)
{
    return row == 0 ? 0.0 : row == 1 ? height / 2 : height;
}

bool isBlank(const PvMTextRun& run)
{
    const PvStringView text = run.text;
    return run.kind == Kind::Text && !text.empty() && std::ranges::all_of(text, [](char16_t c) { return c == u' '; });
}

PvStringView withoutTrailingBlanks(PvStringView text)
{
    const std::size_t last = text.find_last_not_of(u' ');
    return text.substr(0, last == PvStringView::npos ? 0 : last + 1);
}

bool endsWithBlank(const PvMTextRun& run)
{
    const PvStringView text = run.text;
    return run.kind == Kind::Text && !text.empty() && text.back() == u' ';
}

/// The style that a run's characters are measured in. An outline font's slant is set aside: its characters count as
/// they stand upright, and the overhang of the slant is room that only a decoration takes.
struct MeasuringStyle {
    PvGiTextStyle style;
    bool ofShapes = false;
    bool leans = false; ///< An outline font's slant was set aside.
    /// How far a decorated run that leans adds to its advance: the slant's tangent times the text height.
    double overhang = 0.0;
};

/// A run is measured without its underline and overline, whose room is taken apart: measured with the characters,
/// a rule would widen their box to the whole advance and lower or raise it to where the font draws the rule.
PvGiTextStyle withoutRules(PvGiTextStyle style)
{
    style.setUnderlined(false);
    style.setOverlined(false);
    return style;
}

MeasuringStyle measuringStyleOf(PvGiTextStyle drawn)
{
    const double slant = drawn.obliquingAngle();
    MeasuringStyle measuring{.ofShapes = drawn.isShxFont()};
    measuring.leans = !measuring.ofShapes && std::abs(slant) > kEpsilon;
    if (measuring.leans) {
        if (drawn.isUnderlined() || drawn.isOverlined() || drawn.isStriked())
            measuring.overhang = std::abs(std::tan(slant) * drawn.textSize());
        drawn.setObliquingAngle(0.0);
    }
    measuring.style = withoutRules(std::move(drawn));
    return measuring;
}

/// The ink in a box of a text's characters without their trailing blanks. A text begins at its start where it begins
/// with a blank, a no-break space or, in an outline font, an ideographic space, and where its outline font's slant
/// was set aside. The box of a text in an outline font that begins with an ideographic space ends at its start; a
/// shape font's ideographic space that ends a text counts as far as its pen goes (`penRight`), though it draws
/// nothing. A box of trailing blanks is that of the characters before them, as measured. A text without ink reaches
/// from its start to its last visible character.
Ink inkWithin(const PvGiTextExtents& box, PvStringView text, double visibleEnd, const MeasuringStyle& measuring,
              double penRight)
{
    const bool ofShapes = measuring.ofShapes;
    const bool beginsWithIdeographicSpace = startsWithCharacter(text, kIdeographicSpace);
    const bool beginsAtStart = text.empty() || startsWithCharacter(text, u' ') ||
                               startsWithCharacter(text, kNoBreakSpace) || (!ofShapes && beginsWithIdeographicSpace) ||
                               measuring.leans;
    if (!(box.min.x <= box.max.x))
        return {.right = visibleEnd, .ofShapes = ofShapes};
    double right = box.max.x;
    if (!endsWithCharacter(text, u' ')) {
        if (!ofShapes && beginsWithIdeographicSpace)
            right = 0.0;
        else if (ofShapes && endsWithCharacter(text, kIdeographicSpace))
            right = penRight;
    }
    return {.left = beginsAtStart ? 0.0 : box.min.x, .right = right, .ofShapes = ofShapes};
}

/// The ink of a text's characters without their trailing blanks, in its measuring style. `measured`, when given, is
/// their box with the pen-up moves; a shape font's ink is drawn apart, since its measure counts those moves.
Ink measureInk(PvGiContext& context, const MeasuringStyle& measuring, PvStringView text, double visibleEnd,
               const PvGiTextExtents* measured = nullptr)
{
    const PvStringView visible = withoutTrailingBlanks(text);
    const auto penBox = [&] {
        return measured ? *measured : context.textExtentsBox(measuring.style, visible, kMeasured);
    };
    if (!measuring.ofShapes) {
        const PvGiTextExtents box = penBox();
        return inkWithin(box, text, visibleEnd, measuring, box.max.x);
    }
    const PvGiTextExtents ink = context.textExtentsBox(measuring.style, visible, PvGiTextFlag::Raw);
    return inkWithin(ink, text, visibleEnd, measuring,
                     endsWithCharacter(text, kIdeographicSpace) ? penBox().max.x : ink.max.x);
}

/// How far right of its start a run's ink begins, as far as placing it goes: an outline font's glyph that hangs left
/// of the start is left where it hangs, a shape font's ink is taken as it lies.
double leadingOf(const Ink& ink)
{
    return ink.left >= 0 || ink.ofShapes ? ink.left : 0.0;
}

/// Where a text measured in this box ends for what follows it: where the pen ends, or where its ink ends beyond that,
/// as a glyph that hangs right may reach. Only a measure that reaches beyond the pen is looked at again: a shape font's
/// takes in its pen-up moves, which are not ink, unless an ideographic space ends the text, whose moves count.
double reachOf(const PvGiTextExtents& measured, PvStringView text, const MeasuringStyle& measuring,
               PvGiContext& context)
{
    const double end = measured.endPosition.x;
    if (!(measured.max.x > end))
        return end;
    if (!measuring.ofShapes || endsWithCharacter(text, kIdeographicSpace))
        return measured.max.x;
    const PvGiTextExtents ink = context.textExtentsBox(measuring.style, text, PvGiTextFlag::Raw);
    return ink.min.x <= ink.max.x ? std::max(end, ink.max.x) : end;
}

/// Lines break after a blank, and before and after an ideograph.
bool mayBreakBetween(const PvMTextRun& before, const PvMTextRun& after)
{
    return endsWithBlank(before) || before.isIdeograph || after.isIdeograph;
}

/// The space that a line leaves below it for the next, in a text of height `textHeight` spaced by `factor`.
double gapBelow(const Line& line, double factor)
{
    const double f = factor;
    const double h = line.h();
    const double t = line.t();
    const double s = line.s();
    const double e = line.metrics.heightAtHighest;
    if (std::max(h, t) < s) {
        const double x = (e / 3 - (s - t)) * f;
        const double y = (4 * h / 3 - s) * f;
        return x > 0 && y > 0 ? std::max(x, y) + (f - 1) * s : (f - 1) * s;
    }
    if (h >= t)
        return f * h / 3 + (f - 1) * h;
    if (h <= s)
        return f * e / 3 + (f - 1) * t;
    return std::max(f * h / 3 - (t - h) + (f - 1) * h, f * e / 3 + (f - 1) * t);
}

/// The next tab stop after x: the paragraph's own, else the next multiple of the tab interval.
double nextTabStop(double x, const ParagraphProps& props, double textHeight)
{
    const double interval = props.tabInterval > 0 ? props.tabInterval : kTabInterval * textHeight;
    const double smallestInterval = kSmallestTabInterval * std::abs(textHeight);
    double stop = x + smallestInterval;
    if (interval > smallestInterval) {
        stop = std::trunc(x / interval + 1) * interval;
        if (std::abs(stop - x) < kEpsilon * std::abs(textHeight))
            stop += interval;
    }
    if (props.tabStops.empty())
        return stop;
    const auto beyond = std::ranges::find_if(props.tabStops, [&](double at) { return at > x; });
    const double own = beyond != props.tabStops.end() ? *beyond : props.tabStops.back();
    return own > x + smallestInterval ? own : stop;
}

/// The paragraph codes of some contents give way to others, or to none.
void appendWithoutParagraphCodes(std::u16string& text, PvStringView span)
{
    for (std::size_t i = 0; i < span.size(); ++i) {
        if (span[i] != u'\\' || i + 1 >= span.size()) {
            text += span[i];
        } else if (span[i + 1] == u'p') {
            const std::size_t end = span.find(u';', i);
            i = end == PvStringView::npos ? span.size() : end;
        } else {
            text += span.substr(i, 2);
            ++i;
        }
    }
}

/// The two parts of a stack, the bar going with the lower one.
void emitStack(PvMTextLayout& layout, const PvMTextRun& run, const MTextStack& stack, const PvGePoint2d& at)
{
    const MTextStackPlacement placement = stack.place(at);
    layout.fragments.push_back(
        {.position = placement.upper, .text = run.text, .format = run.format, .isStackPart = true});
    layout.fragments.push_back({.position = placement.lower,
                                .text = run.lower,
                                .format = run.format,
                                .bar = placement.bar,
                                .isStackPart = true});
}

class LayOut
{
public:
    LayOut(PvStringView contents, const PvMTextLayoutSettings& settings, const PvGiTextStyle& style,
           PvGiContext& context)
        : m_contents(contents), m_settings(settings), m_style(style), m_context(context),
          m_factor(settings.lineSpacingFactor > 0 ? settings.lineSpacingFactor : 1.0)
    {}

    PvMTextLayout run(const PvArray<PvMTextParagraph>& paragraphs)
    {
        for (const PvMTextParagraph& paragraph : paragraphs)
            breakIntoLines(paragraph);
        for (std::size_t i = 0; i < m_lines.size(); ++i) {
            settle(m_lines[i]);
            setPitch(m_lines[i], i == 0 ? nullptr : &m_lines[i - 1]);
        }
        PvMTextLayout layout = place();
        if (!m_lines.empty()) {
            const Line& first = m_lines.front();
            layout.firstLineHeight = first.firstPitch;
            layout.firstLineDescent = descentOf(first);
            layout.lastLineDescent = descentOf(m_lines.back());
        }
        return layout;
    }

private:
    static double descentOf(const Line& line) { return line.metrics.lowest < 0 ? -line.metrics.lowest : 0.0; }

    /// The ink of a placed run. A shape font draws its pen-up moves into its measure, so its ink is drawn apart, and
    /// only for the runs whose ink counts: at the ends of a line, at the start of a run in another format, and those
    /// that blanks end in a text that wraps.
    const Ink& inkOf(Placed& placed) const
    {
        if (!placed.ink)
            placed.ink = measureInk(m_context, styleOf(placed.run->format), placed.run->text, placed.visible);
        return *placed.ink;
    }

    /// Whether a run from `start` reaches beyond `limit`: by its advance, or, when blanks end it, by the width of its
    /// ink with the overhang of a decorated slant. A shape font's ink is drawn apart only where the box of the pen's
    /// way leaves that open.
    bool reachesBeyond(Placed& placed, double start, double limit) const
    {
        if (placed.run->kind != Kind::Text || !endsWithBlank(*placed.run) || isBlank(*placed.run))
            return start + placed.visible > limit;
        if (!placed.ink && !(start + placed.mostInkWidth > limit))
            return false;
        const Ink& ink = inkOf(placed);
        return start + (ink.right - ink.left + styleOf(placed.run->format).overhang) > limit;
    }

    /// The measuring style of a run's format; runs one after the other mostly share theirs.
    const MeasuringStyle& styleOf(const PvMTextFormat& format) const
    {
        if (!m_lastStyle || m_lastStyle->first != format)
            m_lastStyle.emplace(format, measuringStyleOf(pvMTextFragmentStyle(m_style, format, m_context.database())));
        return m_lastStyle->second;
    }

    /// The advance of a text, and its advance and ink without its trailing blanks, as its characters stand upright.
    /// The ink of an outline font is the box of its glyphs, as measured; that of a shape font is left for `inkOf`.
    double advanceOf(PvStringView text, const MeasuringStyle& measuring, double* blankless = nullptr,
                     PvGiTextExtents* box = nullptr, std::optional<Ink>* ink = nullptr) const
    {
        const PvGiTextExtents measured = m_context.textExtentsBox(measuring.style, text, kMeasured);
        if (box)
            *box = measured;
        if (blankless) {
            const PvStringView visible = withoutTrailingBlanks(text);
            const PvGiTextExtents visibleBox = visible.size() == text.size() ? measured
                                               : visible.empty()
                                                   ? PvGiTextExtents{}
                                                   : m_context.textExtentsBox(measuring.style, visible, kMeasured);
            *blankless = reachOf(visibleBox, visible, measuring, m_context);
            if (ink && !measuring.ofShapes)
                *ink = measureInk(m_context, measuring, text, *blankless, &visibleBox);
        }
        return reachOf(measured, text, measuring, m_context);
    }

    /// x is from the start of the line, which starts `offset` from the paragraph's left.
    Placed measure(const PvMTextRun& run, double x, double offset, const ParagraphProps& props)
    {
        Placed placed{.run = &run, .x = x};
        MTextFragmentMeasures& measures = placed.measures;
        measures.textHeight = run.format.height;
        measures.widthFactor = run.format.widthFactor;
        switch (run.kind) {
        case Kind::Text: {
            PvGiTextExtents box;
            const MeasuringStyle& measuring = styleOf(run.format);
            placed.advance = advanceOf(run.text, measuring, &placed.visible, &box, &placed.ink);
            // A decorated run whose slant was set aside makes room for the decoration's lean; blanks alone need none.
            const double overhang = measuring.overhang;
            placed.advance += overhang;
            if (!isBlank(run))
                placed.visible += overhang;
            // The box of the pen's way holds the ink, which may begin left of the start.
            placed.mostInkWidth = box.min.x <= box.max.x
                                      ? std::max(placed.visible, box.max.x + overhang) - std::min(0.0, box.min.x)
                                      : placed.visible;
            measures.hasContent = !run.text.isEmpty();
            if (!isBlank(run)) {
                measures.bottom = box.min.y;
                measures.top = box.max.y;
                takeInDecorations(run.format, measures);
                measures.measuredHeight = measures.top - measures.bottom;
                if (!measuring.ofShapes)
                    keepMarksWithinTheHeight(run.format, measures);
            }
            break;
        }
        case Kind::Stacked: {
            const MTextStack& stack = placed.stack.emplace(MTextStackMeasurer(m_style, m_context).measure(run));
            placed.advance = placed.visible = stack.advance;
            measures.isStacked = true;
            measures.hasContent = !run.text.isEmpty() || !run.lower.isEmpty();
            // The stack stands on the baseline: what counts for the line is how far it reaches above it.
            measures.measuredHeight = measures.top = stack.height;
            measures.stackRight = stack.width;
            placed.ink = Ink{.left = stack.minX, .right = stack.advance, .ofShapes = styleOf(run.format).ofShapes};
            break;
        }
        case Kind::Tab: {
            const double at = offset + x;
            placed.advance = nextTabStop(at, props, m_settings.textHeight) - at;
            placed.visible = placed.advance;
            break;
        }
        default: break;
        }
        if (run.kind != Kind::Text && run.kind != Kind::Stacked)
            placed.ink = Ink{.right = placed.visible};
        measures.advance = placed.advance;
        measures.inkRight = placed.visible;
        measures.trailingSpaceAdvance = placed.advance - placed.visible;
        return placed;
    }

    /// The runs of a paragraph, where a Unicode shape font lacks some characters of a run cut into pieces that it
    /// has and pieces that it lacks, which are drawn in an outline font that has them.
    PvArray<const PvMTextRun*> withMissingCharactersApart(const PvArray<PvMTextRun>& runs)
    {
        PvArray<const PvMTextRun*> result;
        result.reserve(runs.size());
        for (const PvMTextRun& run : runs) {
            if (run.kind != Kind::Text || run.format.font || !lacksSome(run.text)) {
                result.push_back(&run);
                continue;
            }
            const PvStringView text = run.text;
            std::size_t pieceStart = 0;
            bool pieceLacks = false;
            const auto addPiece = [&](std::size_t end) {
                PvMTextRun& piece = m_pieces.emplace_back(run);
                piece.text = PvString(text.substr(pieceStart, end - pieceStart));
                if (pieceLacks)
                    piece.format.font = kStandInForMissing;
                result.push_back(&piece);
            };
            forEachCharacter(text, [&](std::size_t start, bool lacks) {
                if (start > 0 && lacks != pieceLacks) {
                    addPiece(start);
                    pieceStart = start;
                }
                pieceLacks = lacks;
                return true;
            });
            addPiece(text.size());
        }
        return result;
    }

    /// Only a shape font that says it is one of Unicode characters is asked.
    bool lacksSome(PvStringView text) const
    {
        const PvFont* font = m_style.font();
        if (!font || !font->isShxFont() || !font->flags().has(PvFont::Flag::Unicode))
            return false;
        bool lacks = false;
        forEachCharacter(text, [&](std::size_t, bool missing) {
            lacks = missing;
            return !missing;
        });
        return lacks;
    }

    /// Calls `visit` with where each character of the text starts and whether the style's fonts lack it, until it
    /// returns false. The characters are taken as drawing takes them: a big font keeps its characters at their codes
    /// in its own code page, and a text read without conversion keeps one of them as its lead and its trail byte.
    template <class Visit>
    void forEachCharacter(PvStringView text, Visit visit) const
    {
        const PvFont* font = m_style.font();
        const PvFont* bigFont = m_style.bigFont();
        PvGiTextIterator characters(text, true, font, bigFont, m_style.codePage());
        for (std::size_t start = 0; start < text.size();) {
            const std::optional<PvGiTextIterator::Character> drawn = characters.next();
            const bool has = font->hasCharacter(text[start]) || (bigFont && bigFont->hasCharacter(text[start])) ||
                             (drawn && drawn->fromBigFont);
            if (!visit(start, !has))
                return;
            start = std::max(characters.position(), start + 1);
        }
    }

    /// A tab that would stop beyond the width at the start of a line is dropped; the first tab of a paragraph with
    /// a hanging indent stops at the left indent when that comes first.
    void stopTab(Placed& tab, const Line& line, double x, double limit, bool firstTab) const
    {
        const ParagraphProps& props = *line.props;
        const double at = line.startOffset + x;
        double stop = at + tab.advance;
        if (wraps() && stop > limit && line.items.empty()) {
            stop = at;
        } else if (firstTab && props.hasHangingIndent()) {
            const double indent = std::max(props.leftIndent, 0.0);
            if (indent > at && indent < stop)
                stop = indent;
        }
        tab.advance = tab.visible = stop - at;
        tab.ink = Ink{.right = tab.advance};
        tab.measures.advance = tab.measures.inkRight = tab.advance;
    }

    /// An overline reaches to at least 1.2 text heights; an underline lies as low as the font draws it.
    void takeInDecorations(const PvMTextFormat& format, MTextFragmentMeasures& measures) const
    {
        constexpr double kOverlineHeight = 1.2;
        if (format.overlined)
            measures.top = std::max(measures.top, kOverlineHeight * format.height);
        if (format.underlined) {
            const PvGiTextStyle style = pvMTextFragmentStyle(m_style, format, m_context.database());
            measures.bottom = std::min(measures.bottom, style.font()->getUnderlinePos(format.height));
        }
    }

    /// Characters of an outline font that stand wholly above a third of the height, as a degree sign or an accent
    /// does, raise the line no higher than the text height, however far above it they reach.
    static void keepMarksWithinTheHeight(const PvMTextFormat& format, MTextFragmentMeasures& measures)
    {
        constexpr double kLowestMark = 1.0 / 3.0; // Of the text height.
        if (measures.top > format.height && measures.bottom > kLowestMark * format.height)
            measures.top = format.height;
    }

    Line newLine(const PvMTextParagraph& paragraph, bool first) const
    {
        return Line{.startOffset = first ? paragraph.props.firstLineOffset() : paragraph.props.leftOffset(),
                    .props = &paragraph.props,
                    .firstOfParagraph = first};
    }

    bool wraps() const
    {
        return m_settings.referenceWidth > 0 &&
               m_settings.referenceWidth > kSmallestWrappingWidth * m_settings.textHeight;
    }

    static void addToLine(Line& line, const Placed& placed, double& x)
    {
        line.metrics.addFragment(placed.measures);
        x += placed.advance;
        line.items.push_back(placed);
    }

    /// Where a line's runs stand by their ink. The line is placed by the ink of its first run: ink that begins left
    /// of the start, as an outline font's glyph may hang there, is left where it hangs; a shape font's is taken as it
    /// lies. A run in another format than the one before, or a stack, starts a part of its own: one that follows a tab
    /// has its ink begin at the tab's stop, and the room of one whose ink begins left of its start grows by that much.
    /// The line is as wide as from its first ink to where that of its last visible run ends.
    void settle(Line& line) const
    {
        if (line.items.empty())
            return;
        const Ink& first = inkOf(line.items.front());
        line.leading = leadingOf(first);
        double shift = 0.0;
        for (std::size_t i = 1; i < line.items.size(); ++i) {
            Placed& item = line.items[i];
            const Placed& previous = line.items[i - 1];
            if (!continuesText(previous, item)) {
                const double inkLeft = inkOf(item).left;
                // A tab stops where it stops, whatever moved the runs before it; the line's leading, which moves the
                // whole line back, is given back.
                if (previous.run->kind == Kind::Tab)
                    shift = line.leading - inkLeft;
                item.x += shift;
                shift += std::max(0.0, -inkLeft);
            } else {
                item.x += shift;
            }
        }
        const auto lastVisible = std::ranges::find_if(line.items.rbegin(), line.items.rend(),
                                                      [](const Placed& item) { return !isBlank(*item.run); });
        if (lastVisible != line.items.rend())
            line.width = lastVisible->x + inkOf(*lastVisible).right - line.leading;
    }

    /// Ends the line before the runs of its last word, from `wordStart`, which go on to a new line: a tab among them
    /// stops anew from where it now stands, the others keep their measures. x is then where the new line ends.
    void carryWordOver(const PvMTextParagraph& paragraph, Line& line, std::size_t wordStart, double& x, double limit)
    {
        Line ended = newLine(paragraph, line.firstOfParagraph);
        double endedX = 0.0;
        for (std::size_t i = 0; i < wordStart; ++i)
            addToLine(ended, line.items[i], endedX);
        Line next = newLine(paragraph, false);
        x = 0.0;
        for (std::size_t i = wordStart; i < line.items.size(); ++i) {
            const PvMTextRun& run = *line.items[i].run;
            Placed placed = line.items[i];
            placed.x = x;
            if (run.kind == Kind::Tab) {
                placed = measure(run, x, next.startOffset, paragraph.props);
                stopTab(placed, next, x, limit, false);
            }
            addToLine(next, placed, x);
        }
        m_lines.push_back(std::move(ended));
        line = std::move(next);
    }

    /// In a table's cells, a word too wide for a line of its own is cut between its characters: a run that opens
    /// the line, or one that goes on with a word that does, in another format.
    bool cutsWord(const Line& line, Placed& placed, double x, double limit, bool goesOnWithLinesWord) const
    {
        const PvMTextRun& run = *placed.run;
        if (!m_settings.breaksLongWords || !wraps() || run.kind != Kind::Text)
            return false;
        const bool opensLine = line.items.empty();
        return (opensLine ? run.text.view().size() > 1 : goesOnWithLinesWord) &&
               reachesBeyond(placed, line.startOffset + x, limit);
    }

    /// Each piece that fills a line stands alone on it, the first after what the line holds; the last piece starts
    /// the next line, on which the text goes on. A piece holds as many characters as fit, one at least on a line of
    /// its own, and never half of a surrogate pair.
    void cutWord(const PvMTextParagraph& paragraph, Line& line, double& x, const PvMTextRun& run, double limit)
    {
        PvStringView rest = run.text;
        while (!rest.empty()) {
            const bool alone = line.items.empty();
            const std::size_t count = charactersThatFit(run, rest, limit - line.startOffset - x, alone);
            if (count == 0) {
                m_lines.push_back(std::move(line));
                line = newLine(paragraph, false);
                x = 0.0;
                continue;
            }
            PvMTextRun& piece = m_pieces.emplace_back(run);
            piece.text = PvString(rest.substr(0, count));
            rest = rest.substr(count);
            const Placed placed = measure(piece, x, line.startOffset, *line.props);
            addToLine(line, placed, x);
            if (rest.empty())
                break;
            m_lines.push_back(std::move(line));
            line = newLine(paragraph, false);
            x = 0.0;
        }
    }

    /// The most characters from the start of the text whose ink fits the width, found by halving, as the widths
    /// grow with the count; where none fits, the first or none.
    std::size_t charactersThatFit(const PvMTextRun& run, PvStringView text, double width, bool atLeastOne) const
    {
        const auto fits = [&](std::size_t count) {
            double visible = 0.0;
            advanceOf(text.substr(0, count), styleOf(run.format), &visible);
            return visible <= width;
        };
        const auto whole = [&](std::size_t count) {
            // A count that would split a surrogate pair takes the pair's second half too.
            return count < text.size() && text[count] >= 0xDC00 && text[count] <= 0xDFFF ? count + 1 : count;
        };
        if (fits(text.size()))
            return text.size();
        if (!fits(whole(1)))
            return atLeastOne ? whole(1) : 0;
        std::size_t low = 1;
        std::size_t high = text.size() - 1;
        while (low < high) {
            const std::size_t middle = low + (high - low + 1) / 2;
            if (fits(whole(middle)))
                low = middle;
            else
                high = middle - 1;
        }
        return whole(low);
    }

    /// Words go on a line while they fit; a word wider than the line stands alone on it.
    void breakIntoLines(const PvMTextParagraph& paragraph)
    {
        Line line = newLine(paragraph, true);
        double x = 0.0;
        const double limit = m_settings.referenceWidth - paragraph.props.rightIndent;
        bool firstTab = true;
        // Where the word that the line ends with begins among its runs: a word in several formats, or a tab with the
        // word after it, wraps as a whole.
        std::size_t wordStart = 0;
        for (const PvMTextRun* run : withMissingCharactersApart(paragraph.runs)) {
            Placed placed = measure(*run, x, line.startOffset, paragraph.props);
            if (run->kind == Kind::Tab) {
                stopTab(placed, line, x, limit, firstTab);
                firstTab = false;
            }
            const bool opensWord =
                line.items.empty() || run->kind == Kind::Tab || mayBreakBetween(*line.items.back().run, *run);
            const bool reaches =
                wraps() && !line.items.empty() && !isBlank(*run) && reachesBeyond(placed, line.startOffset + x, limit);
            if (reaches && opensWord) {
                m_lines.push_back(std::move(line));
                line = newLine(paragraph, false);
                x = 0.0;
                placed = measure(*run, x, line.startOffset, paragraph.props);
                if (run->kind == Kind::Tab)
                    stopTab(placed, line, x, limit, false);
            } else if (reaches && wordStart > 0) {
                carryWordOver(paragraph, line, wordStart, x, limit);
                placed = measure(*run, x, line.startOffset, paragraph.props);
                // The word opens the new line: too wide for it as well, it goes on past the width there.
                wordStart = 0;
            }
            if (opensWord)
                wordStart = reaches ? 0 : line.items.size();
            if (cutsWord(line, placed, x, limit, !opensWord && wordStart == 0)) {
                cutWord(paragraph, line, x, *run, limit);
                continue;
            }
            addToLine(line, placed, x);
        }
        if (line.metrics.maxTextHeight == 0.0) {
            // The paragraph break of an empty line is as high as the text.
            line.metrics.addFragment({.textHeight = m_settings.textHeight});
        }
        line.endsParagraph = true;
        line.endsColumn = paragraph.endsColumn;
        m_lines.push_back(std::move(line));
    }

    /// The distances from the top, or from the previous baseline, to the line's baseline, and the room that the line
    /// leaves below it.
    void setPitch(Line& line, const Line* previous) const
    {
        if (line.underParagraphSpacing()) {
            setParagraphPitch(line, previous);
            return;
        }
        const double H = m_settings.textHeight;
        const double f = m_factor;
        const double h = line.h();
        if (m_settings.exactSpacing) {
            line.firstPitch = H;
            line.laterPitch = f * 5.0 / 3.0 * H;
        } else {
            line.firstPitch = std::max(line.s(), line.t());
            line.laterPitch =
                previous ? f * H / 3 + gapBelow(*previous, f) + std::max(line.t(), line.s()) : line.firstPitch;
        }
        line.extraBelow = (H / 2 + h / 2) * (f - 1) + (H / 3 + h / 3);
        line.alignsToTallestText = m_settings.exactSpacing;
    }

    void setParagraphPitch(Line& line, const Line* previous) const
    {
        const double H = m_settings.textHeight;
        const double g = line.props->lineSpacingFactor;
        const double h = line.h();
        const double s = line.s();
        const double t = line.t();
        const double above = previous ? previous->extraBelow : 0.0;
        switch (line.props->lineSpacingStyle) {
        case Spacing::Exactly:
            line.firstPitch = g * H;
            line.laterPitch = line.firstPitch + above;
            line.extraBelow = g * H * 2 / 3;
            break;
        case Spacing::Multiple:
            line.firstPitch = std::max(s, t);
            line.laterPitch = line.firstPitch + above;
            line.extraBelow = g * (h * 2 / 3) + std::max(s, t) * (g - 1);
            break;
        default: {
            const double E = g * H;
            double G = (g - 1) * 4 / 3 * H;
            line.firstPitch = E <= h ? h : h > H ? h + (E - h) * 4 / 3 : H + G;
            const double hp = previous ? previous->h() : h;
            const double L = E <= hp ? hp * 2 / 3 : hp > H ? g * 5 / 3 * H - hp - (E - hp) * 4 / 3 : (g + 1) * H / 3;
            if (E <= h)
                G = 0.0;
            else if (H < h)
                G = (E - h) * 4 / 3;
            line.laterPitch = previous ? L + G + std::max(h, s) : line.firstPitch;
            line.extraBelow = (g + 1) * H / 3;
            break;
        }
        }
    }

    /// The depth below the last line's baseline that the text's height takes in.
    double depthBelow(const Line& last) const
    {
        if (last.underParagraphSpacing() && last.props->lineSpacingStyle == Spacing::Exactly)
            return last.extraBelow;
        if (m_settings.exactSpacing)
            return m_settings.textHeight / 3;
        return last.metrics.lowest < 0 ? -last.metrics.lowest : 0.0;
    }

    PvMTextLayout place()
    {
        return m_settings.columns.type == PvMTextColumnSettings::Type::None ? placeInOne() : placeInColumns();
    }

    double widestLine() const
    {
        double width = 0.0;
        for (const Line& line : m_lines)
            width = std::max(width, line.width);
        return width;
    }

    PvMTextLayout placeInOne()
    {
        PvMTextLayout layout;
        const double width = widestLine();
        const double boxWidth = m_settings.referenceWidth > 0 ? m_settings.referenceWidth : width;
        const int column = attachmentColumn(m_settings.attachment);

        double height = 0.0;
        for (std::size_t i = 0; i < m_lines.size(); ++i)
            height += i == 0 ? m_lines[i].firstPitch : m_lines[i].laterPitch;
        if (!m_lines.empty())
            height += depthBelow(m_lines.back());
        const int row = attachmentRow(m_settings.attachment);
        const double top = boxTopOf(row, height);

        placeLines(layout, 0, m_lines.size(), {.referenceX = 0.0, .top = top, .column = column, .width = boxWidth});
        layout.width = width;
        layout.height = height;
        const double boxHeight = boxHeightOf(height);
        layout.columns.push_back({.left = boxLeftOf(column, boxWidth),
                                  .top = boxTopOf(row, boxHeight),
                                  .width = boxWidth,
                                  .height = boxHeight});
        return layout;
    }

    /// The height of the box of a text of this height that runs in no columns: the height it was given where it
    /// wraps, else the greater of that and its own; the text height where the box would have none.
    double boxHeightOf(double height) const
    {
        const double least = kEpsilon * std::abs(m_settings.textHeight);
        const double defined = m_settings.definedHeight;
        const bool wraps = std::abs(m_settings.referenceWidth) > least;
        const double boxHeight = wraps && std::abs(defined) > least ? defined : std::max(defined, height);
        return std::abs(boxHeight) > least ? boxHeight : m_settings.textHeight;
    }

    /// The height that the first column may take, and the index of the last column that the text may fill; a
    /// column break opens one more even after that.
    std::pair<double, std::size_t> columnLimits() const
    {
        using Type = PvMTextColumnSettings::Type;
        const PvMTextColumnSettings& columns = m_settings.columns;
        constexpr std::size_t kUnlimited = 65535;
        const std::size_t last = static_cast<std::size_t>(std::max(columns.count, 1) - 1);
        if (columns.type == Type::Static)
            return {m_settings.definedHeight, last};
        if (columns.autoHeight)
            return {m_settings.definedHeight, kUnlimited};
        if (!columns.heights.empty()) {
            constexpr double kSmallestFirstHeight = 1.0 / 5.0; // Of the text height; below it there is no limit.
            const double first = columns.heights[0];
            return {first < kSmallestFirstHeight * m_settings.textHeight ? -1.0 : first, last};
        }
        return {-1.0, 0};
    }

    /// The height that a dynamic column with manual heights may take.
    double manualHeightOf(std::size_t column, double previous) const
    {
        const PvMTextColumnSettings& columns = m_settings.columns;
        if (columns.type != PvMTextColumnSettings::Type::Dynamic || columns.autoHeight || previous < 0)
            return previous;
        return column < columns.heights.size() ? columns.heights[column] : previous;
    }

    /// Lines go into a column while they fit its height; the next line opens the next column.
    PvArray<Column> fillColumns()
    {
        auto [limit, last] = columnLimits();
        PvArray<Column> columns{Column{.limit = limit}};
        double filled = 0.0;
        for (std::size_t i = 0; i < m_lines.size(); ++i) {
            Line& line = m_lines[i];
            if (i == 0) {
                filled = line.firstPitch;
                continue;
            }
            const Line& previous = m_lines[i - 1];
            const bool stays =
                !previous.endsColumn &&
                (limit < 0 || filled + line.laterPitch + depthBelow(line) <= limit || columns.size() - 1 >= last);
            if (stays) {
                filled += line.laterPitch;
            } else {
                columns.back().height = filled + depthBelow(previous);
                limit = manualHeightOf(columns.size(), limit);
                columns.push_back({.firstLine = i, .limit = limit});
                filled = line.firstPitch;
                // The line opens a column: it is placed as a first line.
                line.laterPitch = line.firstPitch;
            }
        }
        columns.back().height = m_lines.empty() ? 0.0 : filled + depthBelow(m_lines.back());
        // A column break at the very end still opens a column, empty but framed as the others.
        if (!m_lines.empty() && m_lines.back().endsColumn)
            columns.push_back({.firstLine = m_lines.size(), .limit = manualHeightOf(columns.size(), limit)});
        return columns;
    }

    PvMTextLayout placeInColumns()
    {
        PvMTextLayout layout;
        const PvMTextColumnSettings& settings = m_settings.columns;
        const double w = settings.width;
        const int column = attachmentColumn(m_settings.attachment);
        const int row = attachmentRow(m_settings.attachment);
        // The first column's reference x: its left, centre or right edge as the attachment says, so that the
        // columns together stand at the location as one box of their total width would.
        const double firstX = column == 0   ? 0.0
                              : column == 1 ? w / 2 - settings.totalWidth() / 2
                                            : w - settings.totalWidth();

        const PvArray<Column> columns = fillColumns();
        const bool isStatic = settings.type == PvMTextColumnSettings::Type::Static;
        for (std::size_t k = 0; k < columns.size(); ++k) {
            const Column& filled = columns[k];
            const double x = firstX + static_cast<double>(k) * (w + settings.gutter);
            const std::size_t end = k + 1 < columns.size() ? columns[k + 1].firstLine : m_lines.size();
            placeLines(layout, filled.firstLine, end,
                       {.referenceX = x, .top = boxTopOf(row, filled.height), .column = column, .width = w});
            layout.columnContents.push_back(contentsOf(filled.firstLine, end));
            const double boxHeight = isStatic && filled.limit > 0 ? filled.limit : filled.height;
            layout.columns.push_back(
                {.left = x + boxLeftOf(column, w), .top = boxTopOf(row, boxHeight), .width = w, .height = boxHeight});
        }

        const std::size_t lastIndex =
            isStatic ? static_cast<std::size_t>(std::max(settings.count, 1) - 1) : columns.size() - 1;
        if (lastIndex > 0) {
            layout.width = w * static_cast<double>(lastIndex + 1) + settings.gutter * static_cast<double>(lastIndex);
            double height = 0.0;
            for (const Column& filled : columns)
                height = std::max(height, filled.limit >= 0 ? filled.limit : filled.height);
            layout.height = height;
        } else {
            layout.width = widestLine();
            layout.height = columns[0].height;
        }
        return layout;
    }

    /// The contents of the lines of a column: what the contents hold of each of their runs, once for the pieces of
    /// one run; each paragraph begins with its code, and a paragraph that a column break did not end is followed by
    /// a paragraph break.
    PvString contentsOf(std::size_t first, std::size_t end) const
    {
        std::u16string text;
        const PvMTextRun* last = nullptr;
        for (std::size_t i = first; i < end; ++i) {
            const Line& line = m_lines[i];
            if (line.firstOfParagraph || i == first)
                text += line.props->formatCode(m_settings.textHeight).view();
            for (const Placed& item : line.items) {
                const PvMTextRun& run = *item.run;
                if (last && run.sourceBegin == last->sourceBegin && run.sourceEnd == last->sourceEnd)
                    continue;
                last = &run;
                if (run.sourceBegin < run.sourceEnd && run.sourceEnd <= m_contents.size())
                    appendWithoutParagraphCodes(text,
                                                m_contents.substr(run.sourceBegin, run.sourceEnd - run.sourceBegin));
            }
            if (line.endsColumn)
                text += u"\\N";
            else if (line.endsParagraph && i + 1 < m_lines.size())
                text += u"\\P";
        }
        return PvString(std::move(text));
    }

    /// Where a run of lines goes: the x that the attachment refers to, the top, the attachment's column (0 left,
    /// 1 centre, 2 right) and the width of the frame.
    struct Frame {
        double referenceX = 0.0;
        double top = 0.0;
        int column = 0;
        double width = 0.0;
    };

    /// Each paragraph starts from the reference x in the attachment's alignment, which its own alignment may
    /// change; the space before and after it moves the lines without counting in the height.
    void placeLines(PvMTextLayout& layout, std::size_t first, std::size_t end, const Frame& frame) const
    {
        double y = frame.top;
        double x = frame.referenceX;
        bool centred = frame.column == 1;
        bool right = frame.column == 2;
        for (std::size_t i = first; i < end; ++i) {
            const Line& line = m_lines[i];
            const ParagraphProps& props = *line.props;
            if (line.firstOfParagraph || i == first) {
                if (line.firstOfParagraph)
                    y -= props.spaceBeforeOrZero();
                x = frame.referenceX;
                centred = frame.column == 1;
                right = frame.column == 2;
                props.alignOffset(x, centred, right, frame.width);
            }
            const double pitch = i == first ? line.firstPitch : line.laterPitch;
            y -= pitch;
            emitLine(layout, line, lineStart(line, x, centred, right, frame.width), frame.width, y);
            if (line.endsParagraph)
                y -= props.spaceAfterOrZero();
        }
    }

    static bool isJustified(const Line& line)
    {
        using Alignment = PvMTextParagraphAlignment;
        const ParagraphProps& props = *line.props;
        return props.alignmentSet && (props.alignment == Alignment::Distribute ||
                                      (props.alignment == Alignment::Justify && !line.endsParagraph));
    }

    /// The indent that a centred line with a hanging indent keeps.
    static double keptIndent(const Line& line)
    {
        const ParagraphProps& props = *line.props;
        return line.firstOfParagraph ? std::max(0.0, props.firstIndent + props.leftIndent)
                                     : std::max(0.0, props.leftIndent);
    }

    double lineStart(const Line& line, double x, bool centred, bool right, double width) const
    {
        if (spreadsToWidth(line, width))
            return (centred ? x - width / 2 : right ? x - width : x + line.startOffset) - line.leading;
        if (centred)
            return (line.props->hasHangingIndent() ? x - (line.width - keptIndent(line)) / 2 : x - line.width / 2) -
                   line.leading;
        if (right)
            return x - line.width - line.leading;
        return x + line.startOffset - line.leading;
    }

    /// The room that a justified line spreads over: what its box's width leaves beside it.
    double roomBeside(const Line& line, double boxWidth) const { return boxWidth - line.width - keptIndent(line); }

    /// The blanks between the words of a line, which a justified line widens: the blanks after its last word are none.
    static std::size_t gapCount(const Line& line)
    {
        std::size_t gaps = 0;
        for (std::size_t i = 0; i + 1 < line.items.size(); ++i)
            gaps += endsWithBlank(*line.items[i].run) ? 1 : 0;
        return gaps;
    }

    /// Whether a justified line spreads to the width of its box. One with no room, or with nothing to spread the room
    /// between, as a line of one word, stands where the text's attachment puts any other line.
    bool spreadsToWidth(const Line& line, double boxWidth) const
    {
        if (!isJustified(line) || m_settings.referenceWidth <= 0)
            return false;
        const double room = roomBeside(line, boxWidth);
        if (isDistributed(line)) {
            const std::size_t count = characterCount(line);
            return count >= 2 &&
                   std::abs(room / static_cast<double>(count - 1)) > kEpsilon * std::abs(m_settings.textHeight);
        }
        return gapCount(line) > 0 && room > kEpsilon * std::abs(m_settings.textHeight);
    }

    /// A justified line spreads its words to the width; the gaps take the room.
    PvArray<double> spreads(const Line& line, double boxWidth) const
    {
        PvArray<double> shifts(line.items.size(), 0.0);
        if (isDistributed(line) || !spreadsToWidth(line, boxWidth))
            return shifts;
        const double gap = roomBeside(line, boxWidth) / static_cast<double>(gapCount(line));
        double shift = 0.0;
        for (std::size_t i = 0; i < line.items.size(); ++i) {
            shifts[i] = shift;
            if (endsWithBlank(*line.items[i].run))
                shift += gap;
        }
        return shifts;
    }

    static bool isDistributed(const Line& line)
    {
        return line.props->alignmentSet && line.props->alignment == PvMTextParagraphAlignment::Distribute;
    }

    /// The characters that a distributed line spreads over its width: a stacked fraction counts its longer part. The
    /// blanks after its last visible character are none, as they are no gaps of a justified line: they would take a
    /// share of the room, and the line would stop short of the width by it.
    static std::size_t characterCount(const Line& line)
    {
        std::size_t count = 0;
        std::size_t trailingBlanks = 0;
        for (const Placed& item : line.items) {
            const PvMTextRun& run = *item.run;
            if (run.kind == Kind::Text) {
                const std::size_t size = run.text.view().size();
                count += size;
                const std::size_t blanks = size - withoutTrailingBlanks(run.text).size();
                trailingBlanks = blanks == size ? trailingBlanks + blanks : blanks;
            } else if (run.kind == Kind::Stacked) {
                count += std::max(run.text.view().size(), run.lower.view().size());
                trailingBlanks = 0;
            }
        }
        return count - trailingBlanks;
    }

    /// A distributed line spreads its characters to the width: each is a fragment of its own, the gaps between them
    /// taking the room.
    bool emitDistributed(PvMTextLayout& layout, const Line& line, double left, double boxWidth, double baseline,
                         double lineHeight) const
    {
        if (!isDistributed(line) || !spreadsToWidth(line, boxWidth))
            return false;
        const double extra = roomBeside(line, boxWidth) / static_cast<double>(characterCount(line) - 1);
        double x = left;
        for (const Placed& item : line.items) {
            const PvMTextRun& run = *item.run;
            if (run.kind != Kind::Text) {
                Placed moved = item;
                moved.x = 0.0;
                emit(layout, moved, x, baseline, lineHeight);
                x += item.advance;
                continue;
            }
            const PvStringView text = run.text;
            for (std::size_t i = 0; i < text.size(); ++i) {
                const PvStringView character = text.substr(i, 1);
                layout.fragments.push_back(
                    {.position = {x, baseline}, .text = PvString(character), .format = run.format});
                x += advanceOf(character, styleOf(run.format)) + extra;
            }
        }
        return true;
    }

    /// Justified lines spread only in a text that wraps.
    void emitLine(PvMTextLayout& layout, const Line& line, double left, double boxWidth, double baseline) const
    {
        const PvArray<double> spread =
            m_settings.referenceWidth > 0 ? spreads(line, boxWidth) : PvArray<double>(line.items.size(), 0.0);
        // A part lower than the line aligns to this height.
        const double lineHeight = line.alignsToTallestText && !line.underParagraphSpacing()
                                      ? line.h()
                                      : std::max({line.s(), line.h(), line.t()});
        const std::size_t first = layout.fragments.size();
        if (!emitDistributed(layout, line, left, boxWidth, baseline, lineHeight)) {
            for (std::size_t item = 0; item < line.items.size(); ++item) {
                const PvMTextRun& run = *line.items[item].run;
                // A justified line spreads its words after their blanks: only those that keep their shift join.
                if (item > 0 && spread[item] == spread[item - 1] &&
                    continuesText(line.items[item - 1], line.items[item])) {
                    layout.fragments.back().text += run.text;
                } else {
                    emit(layout, line.items[item], left + spread[item], baseline, lineHeight);
                }
            }
        }
        endLine(std::span(layout.fragments).subspan(first));
        if (layout.fragments.size() > first) {
            layout.fragments[first].startsParagraph = line.firstOfParagraph;
            layout.fragments.back().endsLine = true;
        }
    }

    /// The runs of a line in one format are drawn as one text, its words and blanks, its ideographs and the pieces
    /// of a word that a font lends another: the font sets each character after the one before, where the layout had
    /// placed it.
    static bool continuesText(const Placed& previous, const Placed& item)
    {
        const PvMTextRun& before = *previous.run;
        const PvMTextRun& run = *item.run;
        return before.kind == Kind::Text && run.kind == Kind::Text && before.format == run.format;
    }

    /// Underlines and overlines stop at the line's last visible character: blanks after it lose theirs, and the
    /// fragment that holds it drops its trailing blanks.
    static void endLine(std::span<PvMTextFragment> fragments)
    {
        const auto isBlankText = [](const PvMTextFragment& fragment) {
            return std::ranges::all_of(fragment.text.view(), [](char16_t c) { return c == u' '; });
        };
        std::size_t visible = fragments.size();
        while (visible > 0 && isBlankText(fragments[visible - 1]))
            --visible;
        for (std::size_t i = visible; i < fragments.size(); ++i) {
            fragments[i].format.underlined = false;
            fragments[i].format.overlined = false;
        }
        if (visible == 0)
            return;
        PvMTextFragment& last = fragments[visible - 1];
        if (last.format.underlined || last.format.overlined)
            last.text = PvString(withoutTrailingBlanks(last.text));
    }

    void emit(PvMTextLayout& layout, const Placed& item, double left, double baseline, double lineHeight) const
    {
        const PvMTextRun& run = *item.run;
        double y = baseline;
        const double height = item.measures.isStacked ? item.measures.measuredHeight : run.format.height;
        if (run.format.verticalAlignment == 1)
            y += lineHeight / 2 - height / 2;
        else if (run.format.verticalAlignment == 2)
            y += lineHeight - height;
        const double x = left + item.x;
        if (run.kind == Kind::Text) {
            layout.fragments.push_back({.position = {x, y}, .text = run.text, .format = run.format});
            return;
        }
        if (run.kind == Kind::Stacked && item.stack)
            emitStack(layout, run, *item.stack, {x, y});
    }

    PvStringView m_contents;
    const PvMTextLayoutSettings& m_settings;
    const PvGiTextStyle& m_style;
    PvGiContext& m_context;
    double m_factor;
    PvArray<Line> m_lines;
    /// Runs cut apart where a font lacks characters; lines point into it.
    std::deque<PvMTextRun> m_pieces;
    mutable std::optional<std::pair<PvMTextFormat, MeasuringStyle>> m_lastStyle;
};

/// Text that flows from top to bottom: each run below the one before, in columns that a paragraph break, or a
/// column grown to the reference width, ends. Columns follow one another to the right, as far apart as their
/// spacing says.
class LayOutVertically
{
public:
    LayOutVertically(const PvMTextLayoutSettings& settings, const PvGiTextStyle& style, PvGiContext& context)
        : m_settings(settings), m_style(style), m_context(context)
    {}

    PvMTextLayout run(const PvArray<PvMTextParagraph>& paragraphs)
    {
        for (const PvMTextParagraph& paragraph : paragraphs) {
            for (const PvMTextRun& run : paragraph.runs)
                add(run);
            closeColumn();
        }
        return place();
    }

private:
    struct Piece {
        PvString text;
        PvMTextFormat format;
        const PvMTextRun* run = nullptr;
        /// A stack's parts are set across the column, one above the other as on a line.
        std::optional<MTextStack> stack;
        double advance = 0.0;     ///< Down the column.
        double firstOffset = 0.0; ///< Where the ink starts across the column.
        double across = 0.0;      ///< How wide its ink is across the column.
    };

    struct Column {
        PvArray<Piece> pieces;
        double length = 0.0;
        double ascent = 0.0; ///< The widest of its pieces across the column.
        double widest = 0.0; ///< The largest text height times width factor.
        double advance = 0.0;
    };

    bool wraps() const { return m_settings.referenceWidth > kSmallestWrappingWidth * m_settings.textHeight; }

    Piece measure(const PvMTextRun& run) const
    {
        Piece piece{.format = run.format, .run = &run};
        if (run.kind == Kind::Stacked)
            return measureStack(run, piece);
        if (run.kind == Kind::Text)
            piece.text = run.text;
        if (piece.text.isEmpty())
            return piece;
        const PvGiTextStyle style = withoutRules(pvMTextFragmentStyle(m_style, run.format, m_context.database()));
        const PvGiTextExtents box = m_context.textExtentsBox(style, piece.text, kMeasured);
        piece.advance = box.max.y - box.min.y;
        piece.firstOffset = box.min.x;
        piece.across = box.max.x - box.min.x;
        return piece;
    }

    /// A stack takes its height down the column, less what its lower part leaves below the middle of a
    /// character, and its width across.
    Piece measureStack(const PvMTextRun& run, Piece& piece) const
    {
        if (run.text.isEmpty() && run.lower.isEmpty())
            return piece;
        constexpr double kLowerGap = 1.0 / 6.0; // Of the text height, between the bar and the lower part.
        const MTextStack& stack = piece.stack.emplace(MTextStackMeasurer(m_style, m_context).measure(run));
        const double h = stack.height / 2 - (stack.size * kLowerGap + stack.lower.height);
        piece.text = run.text + run.lower;
        piece.advance = h + stack.height;
        piece.across = stack.width;
        return piece;
    }

    void add(const PvMTextRun& run)
    {
        Piece piece = measure(run);
        if (piece.text.isEmpty())
            return;
        if (wraps() && !m_column.pieces.empty() && m_settings.referenceWidth <= m_column.length + piece.advance)
            closeColumn();
        m_column.ascent = std::max(m_column.ascent, piece.across);
        m_column.widest = std::max(m_column.widest, piece.format.height * piece.format.widthFactor);
        m_column.length += piece.advance;
        m_column.pieces.push_back(std::move(piece));
    }

    /// Whether a run's characters stand upright on their baseline rather than one below the other: the style given
    /// is vertical only where its font has a vertical form, and so must be a font of the run's own.
    bool isUpright(const PvMTextFormat& format) const
    {
        if (!m_style.isVertical())
            return true;
        if (!format.font)
            return false;
        const PvGiTextStyle style = pvMTextFragmentStyle(m_style, format, m_context.database());
        return !style.font() || !style.font()->supportsVerticalMode();
    }

    /// The upright runs of a column that follow one another in one format are one text, which reads along its
    /// baseline where the first of them stood: the column is as wide as the widest such text, and as long as the
    /// texts are high, one below the other.
    void joinUprightRuns(Column& column) const
    {
        PvArray<Piece> joined;
        joined.reserve(column.pieces.size());
        bool changed = false;
        for (Piece& piece : column.pieces) {
            if (!joined.empty() && joinsUpright(joined.back(), piece)) {
                joined.back().text += piece.text;
                changed = true;
            } else {
                joined.push_back(std::move(piece));
            }
        }
        column.pieces = std::move(joined);
        if (!changed)
            return;
        column.ascent = 0.0;
        column.length = 0.0;
        for (Piece& piece : column.pieces) {
            if (!piece.stack && isUpright(piece.format)) {
                const PvGiTextStyle style =
                    withoutRules(pvMTextFragmentStyle(m_style, piece.format, m_context.database()));
                const PvGiTextExtents box = m_context.textExtentsBox(style, piece.text, kMeasured);
                piece.advance = box.max.y - box.min.y;
                piece.firstOffset = box.min.x;
                piece.across = box.max.x - box.min.x;
            }
            column.ascent = std::max(column.ascent, piece.across);
            column.length += piece.advance;
        }
    }

    bool joinsUpright(const Piece& before, const Piece& piece) const
    {
        return formsOneText(before, piece) && isUpright(piece.format);
    }

    /// Pieces of a column in one format are one text, which the style sets character after character, as a line
    /// does.
    static bool formsOneText(const Piece& before, const Piece& piece)
    {
        return !before.stack && !piece.stack && before.format == piece.format;
    }

    /// An empty paragraph still takes a column as wide as the text is high.
    void closeColumn()
    {
        const double H = m_settings.textHeight;
        joinUprightRuns(m_column);
        if (m_column.pieces.empty()) {
            m_column.ascent = H;
            m_column.widest = H + H / 2;
        }
        const double f = m_settings.lineSpacingFactor > 0 ? m_settings.lineSpacingFactor : 1.0;
        m_column.advance =
            MTextLineSpacing(m_settings.lineSpacingStyle(), f, m_column.ascent, H, m_column.length, m_column.widest)
                .spacing();
        m_columns.push_back(std::move(m_column));
        m_column = Column{};
    }

    PvMTextLayout place() const
    {
        PvMTextLayout layout;
        layout.vertical = true;
        if (m_columns.empty())
            return layout;
        double width = m_columns.back().ascent;
        double height = 0.0;
        for (std::size_t i = 0; i + 1 < m_columns.size(); ++i)
            width += m_columns[i].advance;
        for (const Column& column : m_columns)
            height = std::max(height, column.length);
        const int across = attachmentColumn(m_settings.attachment);
        const int row = attachmentRow(m_settings.attachment);
        double x = boxLeftOf(across, width);
        for (const Column& column : m_columns) {
            double y = boxTopOf(row, column.length);
            const Piece* previous = nullptr;
            for (const Piece& piece : column.pieces) {
                if (piece.stack) {
                    y -= piece.advance;
                    emitStack(layout, *piece.run, *piece.stack, {x, y});
                } else if (previous && formsOneText(*previous, piece)) {
                    // Runs down the column in the font's vertical form: the text goes on below the one before.
                    layout.fragments.back().text += piece.text;
                    y -= piece.advance;
                } else {
                    layout.fragments.push_back(
                        {.position = {x - piece.firstOffset, y}, .text = piece.text, .format = piece.format});
                    y -= piece.advance;
                }
                previous = &piece;
            }
            x += column.advance;
        }
        layout.width = width;
        layout.height = height;
        // A reference width is the length of the box down the columns; across them the box is as wide as the
        // defined height, or the text.
        const double definedHeight = m_settings.definedHeight;
        const double least = kEpsilon * std::abs(m_settings.textHeight);
        const bool hasWidth = std::abs(m_settings.referenceWidth) > least;
        const double boxWidth =
            hasWidth ? (std::abs(definedHeight) > least ? definedHeight : width) : std::max(definedHeight, width);
        const double boxHeight = hasWidth ? m_settings.referenceWidth : height;
        layout.columns.push_back({.left = boxLeftOf(across, boxWidth),
                                  .top = boxTopOf(row, boxHeight),
                                  .width = boxWidth,
                                  .height = boxHeight});
        return layout;
    }

    const PvMTextLayoutSettings& m_settings;
    const PvGiTextStyle& m_style;
    PvGiContext& m_context;
    Column m_column;
    PvArray<Column> m_columns;
};

/// Walks the runs of the contents with a running x, as a line would place them, and writes their source again.
class Flatten
{
public:
    Flatten(PvStringView contents, const PvMTextLayoutSettings& settings, const PvGiTextStyle& style,
            PvGiContext& context)
        : m_contents(contents), m_settings(settings), m_style(style), m_context(context)
    {}

    PvString run(const PvArray<PvMTextParagraph>& paragraphs)
    {
        for (std::size_t i = 0; i < paragraphs.size(); ++i) {
            if (i > 0)
                m_text += paragraphs[i - 1].endsColumn ? u"\\N" : u"\\P";
            paragraph(paragraphs[i]);
        }
        return PvString(std::move(m_text));
    }

private:
    /// An indent within this of none is none; it is of the text's own height, as the least room for blanks is.
    double leastIndent() const { return kEpsilon * std::abs(m_settings.textHeight); }

    void paragraph(const PvMTextParagraph& paragraph)
    {
        const ParagraphProps& props = paragraph.props;
        m_x = 0.0;
        const PvMTextFormat& first = paragraph.runs.empty() ? m_base : paragraph.runs.front().format;
        if (const double indent = props.firstIndent + props.leftIndent; indent > leastIndent())
            indentBy(indent, first);
        for (const PvMTextRun& run : paragraph.runs) {
            const PvStringView source = sourceOf(run);
            switch (run.kind) {
            case Kind::LineBreak:
                m_text += source;
                m_x = 0.0;
                if (props.leftIndent > leastIndent())
                    indentBy(props.leftIndent, run.format);
                continue;
            case Kind::Tab: {
                const double advance = nextTabStop(m_x, props, m_settings.textHeight) - m_x;
                std::u16string tab;
                appendWithoutParagraphCodes(tab, source);
                std::erase(tab, u'\t');
                place(tab + blanksFor(advance, run.format), 0.0, advance, props, run.format);
                continue;
            }
            default: break;
            }
            std::u16string text;
            appendWithoutParagraphCodes(text, source);
            const auto [advance, visible] = measure(run);
            place(text, visible, advance, props, run.format);
        }
    }

    /// A line that the text would reach beyond the width with this fragment ends before it, without its blanks.
    void place(const std::u16string& text, double visible, double advance, const ParagraphProps& props,
               const PvMTextFormat& format)
    {
        const double width = m_settings.referenceWidth;
        if (width > 0 && m_x + visible >= width && m_x > 0) {
            while (m_text.ends_with(u' '))
                m_text.pop_back();
            m_text += u"\\P";
            m_x = 0.0;
            indentBy(std::max(0.0, props.leftIndent), format);
        }
        m_text += text;
        m_x += advance;
    }

    void indentBy(double width, const PvMTextFormat& format)
    {
        m_text += blanksFor(width, format);
        m_x += width;
    }

    /// Blanks while their width stays short of the width less half a blank, and no more than kMostBlanks. Lengths
    /// below the least tab interval, in text heights, are none.
    std::u16string blanksFor(double width, const PvMTextFormat& format) const
    {
        const double smallest = kSmallestTabInterval * std::abs(m_settings.textHeight);
        const double blank = endOf(measuringStyleOf(pvMTextFragmentStyle(m_style, format, m_context.database())), u" ");
        std::u16string blanks;
        if (blank <= smallest || width - blank / 2 <= smallest)
            return blanks;
        for (double total = 0.0; total < width - blank / 2 && blanks.size() < kMostBlanks; total += blank)
            blanks.push_back(u' ');
        return blanks;
    }

    /// The advance, and the width that a line needs for the run: that of its ink without trailing blanks, less how
    /// far right of its start the ink begins, as far as placing it goes.
    std::pair<double, double> measure(const PvMTextRun& run) const
    {
        const MeasuringStyle measuring =
            measuringStyleOf(pvMTextFragmentStyle(m_style, run.format, m_context.database()));
        if (run.kind == Kind::Stacked) {
            const MTextStack stack = MTextStackMeasurer(m_style, m_context).measure(run);
            return {stack.advance, stack.advance - leadingOf({.left = stack.minX, .ofShapes = measuring.ofShapes})};
        }
        const PvStringView text = run.text;
        const PvStringView visible = withoutTrailingBlanks(text);
        if (visible.empty())
            return {endOf(measuring, text) + measuring.overhang, 0.0};
        const PvGiTextExtents box = m_context.textExtentsBox(measuring.style, visible, kMeasured);
        const Ink ink = measureInk(m_context, measuring, text, reachOf(box, visible, measuring, m_context), &box);
        const double advance =
            visible.size() == text.size() ? reachOf(box, visible, measuring, m_context) : endOf(measuring, text);
        // A decorated run whose slant was set aside makes room for the decoration's lean.
        return {advance + measuring.overhang, ink.right - ink.left - leadingOf(ink) + measuring.overhang};
    }

    double endOf(const MeasuringStyle& measuring, PvStringView text) const
    {
        return text.empty()
                   ? 0.0
                   : reachOf(m_context.textExtentsBox(measuring.style, text, kMeasured), text, measuring, m_context);
    }

    PvStringView sourceOf(const PvMTextRun& run) const
    {
        if (run.sourceBegin >= run.sourceEnd || run.sourceEnd > m_contents.size())
            return {};
        return m_contents.substr(run.sourceBegin, run.sourceEnd - run.sourceBegin);
    }

    PvStringView m_contents;
    const PvMTextLayoutSettings& m_settings;
    const PvGiTextStyle& m_style;
    PvGiContext& m_context;
    PvMTextFormat m_base;
    std::u16string m_text;
    double m_x = 0.0;
};

} // namespace

/// A font of the run's own replaces the style's, and is loaded through the drawing's font services.
void applyFont(PvGiTextStyle& style, const PvMTextFont& font, PvRxObject* database)
{
    const PvString bigFont = font.bigFontFileName.isEmpty() ? style.bigFontFileName() : font.bigFontFileName;
    if (!font.typeface.isEmpty()) {
        style.setFont(font.typeface, font.bold, font.italic, font.charset, font.pitchAndFamily);
    } else {
        style.setFileName(font.fileName);
        style.setShapeFile(false);
    }
    style.setBigFontFileName(bigFont);
    if (font.setsCharset) {
        if (const PvCodePageIndex codePage = pvCodePageFromCharset(font.charset);
            codePage != PvCodePageIndex::Undefined)
            style.setCodePage(codePage);
    }
    style.loadFonts(database);
}

PvGiTextStyle pvMTextFragmentStyle(const PvGiTextStyle& base, const PvMTextFormat& format, PvRxObject* database)
{
    PvGiTextStyle style = base;
    if (format.font)
        applyFont(style, *format.font, database);
    style.setTextSize(format.height);
    style.setXScale(format.widthFactor * base.xScale());
    style.setObliquingAngle(format.oblique != 0.0 ? format.oblique : base.obliquingAngle());
    style.setTrackingPercent(format.tracking);
    style.setUnderlined(format.underlined);
    style.setOverlined(format.overlined);
    style.setStriked(format.striked);
    style.setBackward(false);
    style.setUpsideDown(false);
    return style;
}

PvMTextLayout pvMTextLayOut(PvStringView contents, const PvMTextLayoutSettings& settings, const PvGiTextStyle& style,
                            PvGiContext& context)
{
    PvMTextFormat base;
    base.height = settings.textHeight;
    if (settings.vertical)
        return LayOutVertically(settings, style, context).run(pvMTextParse(contents, base));
    return LayOut(contents, settings, style, context).run(pvMTextParse(contents, base));
}

PvString pvMTextFlatten(PvStringView contents, const PvMTextLayoutSettings& settings, const PvGiTextStyle& style,
                        PvGiContext& context)
{
    PvMTextFormat base;
    base.height = settings.textHeight;
    return Flatten(contents, settings, style, context).run(pvMTextParse(contents, base));
}
