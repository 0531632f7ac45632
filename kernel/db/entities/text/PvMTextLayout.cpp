#include "kernel/db/entities/text/PvMTextLayout.h"

#include "kernel/gi/PvGiContext.h"

namespace {

/// Single spacing puts baselines five thirds of the text height apart.
constexpr double kLinePitch = 5.0 / 3.0;
/// A stacked pair's parts are this much of the text's height.
constexpr double kStackScale = 0.7;
/// A tab moves the pen to the next multiple of this many text heights.
constexpr double kTabInterval = 4.0;

using Kind = PvMTextRun::Kind;

/// A run with its measure, in a line.
struct Placed {
    const PvMTextRun* run;
    double x = 0.0;
    double advance = 0.0;
    double height = 0.0; ///< Above the baseline.
};

struct Line {
    PvArray<Placed> items;
    double width = 0.0; ///< Without trailing blanks.
    double tallest = 0.0;
    PvMTextParagraphAlignment alignment = PvMTextParagraphAlignment::Default;
    bool endsParagraph = false;
};

bool isBlank(const PvMTextRun& run)
{
    const PvStringView text = run.text;
    return run.kind == Kind::Text && !text.empty() && std::ranges::all_of(text, [](char16_t c) { return c == u' '; });
}

bool endsWithBlank(const PvMTextRun& run)
{
    const PvStringView text = run.text;
    return run.kind == Kind::Text && !text.empty() && text.back() == u' ';
}

class LayOut
{
public:
    LayOut(const PvMTextLayoutSettings& settings, const PvGiTextStyle& style, PvGiContext& context)
        : m_settings(settings), m_style(style), m_context(context)
    {}

    PvMTextLayout run(const PvArray<PvMTextParagraph>& paragraphs)
    {
        for (const PvMTextParagraph& paragraph : paragraphs)
            breakIntoLines(paragraph);
        return place();
    }

private:
    double advanceOf(PvStringView text, const PvMTextFormat& format, double* blankless = nullptr)
    {
        const PvGiTextStyle style = pvMTextFragmentStyle(m_style, format);
        const PvGiTextExtents box = m_context.textExtentsBox(style, text, PvGiTextFlags(PvGiTextFlag::Measuring));
        if (blankless) {
            std::size_t end = text.size();
            while (end > 0 && text[end - 1] == u' ')
                --end;
            *blankless =
                end == text.size()
                    ? box.endPosition.x
                    : m_context.textExtentsBox(style, text.substr(0, end), PvGiTextFlags(PvGiTextFlag::Measuring))
                          .endPosition.x;
        }
        return box.endPosition.x;
    }

    Placed measure(const PvMTextRun& run, double x, double* blankless)
    {
        Placed placed{.run = &run, .x = x, .height = run.format.height};
        switch (run.kind) {
        case Kind::Text: placed.advance = advanceOf(run.text, run.format, blankless); return placed;
        case Kind::Stacked: {
            PvMTextFormat part = run.format;
            if (run.stacking != PvMTextRun::Stacking::Tolerance)
                part.height *= kStackScale;
            else
                part.height *= kStackScale;
            placed.advance = std::max(advanceOf(run.text, part), advanceOf(run.lower, part));
            *blankless = placed.advance;
            return placed;
        }
        case Kind::Tab: {
            const double interval = kTabInterval * m_settings.textHeight;
            placed.advance = (std::floor(x / interval) + 1) * interval - x;
            *blankless = placed.advance;
            return placed;
        }
        default: *blankless = 0.0; return placed;
        }
    }

    /// Words go on a line while they fit; a word wider than the line stands alone on it.
    void breakIntoLines(const PvMTextParagraph& paragraph)
    {
        Line line{.alignment = paragraph.alignment};
        double x = 0.0;
        const double limit = m_settings.referenceWidth;
        for (const PvMTextRun& run : paragraph.runs) {
            double blankless = 0.0;
            Placed placed = measure(run, x, &blankless);
            const bool wraps = limit > 0.0 && !line.items.empty() && x + blankless > limit && !isBlank(run) &&
                               endsWithBlank(*line.items.back().run);
            if (wraps) {
                m_lines.push_back(std::move(line));
                line = Line{.alignment = paragraph.alignment};
                x = 0.0;
                placed = measure(run, x, &blankless);
            }
            line.tallest = std::max(line.tallest, placed.height);
            if (!isBlank(run))
                line.width = x + blankless;
            x += placed.advance;
            line.items.push_back(placed);
        }
        if (line.tallest == 0.0)
            line.tallest = m_settings.textHeight;
        line.endsParagraph = true;
        m_lines.push_back(std::move(line));
    }

    /// A justified line that the paragraph goes on after spreads its words to the width; the gaps take the room.
    static PvArray<double> spreads(const Line& line, double boxWidth)
    {
        PvArray<double> shifts(line.items.size(), 0.0);
        if (line.alignment != PvMTextParagraphAlignment::Justify || line.endsParagraph || line.width >= boxWidth)
            return shifts;
        std::size_t gaps = 0;
        for (std::size_t i = 0; i + 1 < line.items.size(); ++i)
            gaps += endsWithBlank(*line.items[i].run) ? 1 : 0;
        if (gaps == 0)
            return shifts;
        const double gap = (boxWidth - line.width) / static_cast<double>(gaps);
        double shift = 0.0;
        for (std::size_t i = 0; i < line.items.size(); ++i) {
            shifts[i] = shift;
            if (endsWithBlank(*line.items[i].run))
                shift += gap;
        }
        return shifts;
    }

    double pitch(const Line& previous, const Line& line) const
    {
        const double f = m_settings.lineSpacingFactor > 0 ? m_settings.lineSpacingFactor : 1.0;
        if (m_settings.exactSpacing)
            return kLinePitch * f * m_settings.textHeight;
        return f * (line.tallest + (kLinePitch - 1.0) * previous.tallest);
    }

    PvMTextLayout place()
    {
        PvMTextLayout layout;
        double width = 0.0;
        for (const Line& line : m_lines)
            width = std::max(width, line.width);
        const double boxWidth = m_settings.referenceWidth > 0 ? m_settings.referenceWidth : width;

        const int column = (m_settings.attachment - 1) % 3; // 0 left, 1 centre, 2 right.
        const int row = (m_settings.attachment - 1) / 3;    // 0 top, 1 middle, 2 bottom.
        const double boxLeft = column == 0 ? 0.0 : column == 1 ? -boxWidth / 2 : -boxWidth;

        double baseline = 0.0;
        PvArray<double> baselines;
        for (std::size_t i = 0; i < m_lines.size(); ++i) {
            baseline -= i == 0 ? m_lines[0].tallest : pitch(m_lines[i - 1], m_lines[i]);
            baselines.push_back(baseline);
        }
        const double descent = m_lines.empty() ? 0.0 : m_lines.back().tallest / 3.0;
        const double height = -baseline + descent;
        const double shift = row == 0 ? 0.0 : row == 1 ? height / 2 : height;

        for (std::size_t i = 0; i < m_lines.size(); ++i) {
            const Line& line = m_lines[i];
            const double left = boxLeft + lineOffset(line, column, boxWidth);
            const PvArray<double> spread =
                m_settings.referenceWidth > 0 ? spreads(line, boxWidth) : PvArray<double>(line.items.size(), 0.0);
            for (std::size_t item = 0; item < line.items.size(); ++item)
                emit(layout, line.items[item], left + spread[item], baselines[i] + shift, line.tallest);
        }
        layout.width = width;
        layout.height = height;
        return layout;
    }

    static double lineOffset(const Line& line, int column, double boxWidth)
    {
        using Alignment = PvMTextParagraphAlignment;
        const double room = boxWidth - line.width;
        switch (line.alignment) {
        case Alignment::Left:
        case Alignment::Justify: return 0.0;
        case Alignment::Center: return room / 2;
        case Alignment::Right: return room;
        default: return column == 0 ? 0.0 : column == 1 ? room / 2 : room;
        }
    }

    void emit(PvMTextLayout& layout, const Placed& item, double left, double baseline, double tallest) const
    {
        const PvMTextRun& run = *item.run;
        double y = baseline;
        if (item.height < tallest && run.format.verticalAlignment != 0)
            y += (tallest - item.height) / (run.format.verticalAlignment == 1 ? 2.0 : 1.0);
        const double x = left + item.x;
        if (run.kind == Kind::Text) {
            layout.fragments.push_back({.position = {x, y}, .text = run.text, .format = run.format});
            return;
        }
        if (run.kind != Kind::Stacked)
            return;
        PvMTextFormat part = run.format;
        part.height *= kStackScale;
        const double middle = y + run.format.height / 2;
        const double gap = run.format.height * (1.0 - kStackScale) / 2;
        layout.fragments.push_back({.position = {x, middle + gap}, .text = run.text, .format = part});
        layout.fragments.push_back({.position = {x, middle - gap - part.height}, .text = run.lower, .format = part});
        if (run.stacking == PvMTextRun::Stacking::Fraction)
            layout.fragments.back().bar = std::pair{PvGePoint2d(x, middle), PvGePoint2d(x + item.advance, middle)};
        else if (run.stacking == PvMTextRun::Stacking::Diagonal)
            layout.fragments.back().bar = std::pair{PvGePoint2d(x, middle - gap - part.height),
                                                    PvGePoint2d(x + item.advance, middle + gap + part.height)};
    }

    const PvMTextLayoutSettings& m_settings;
    const PvGiTextStyle& m_style;
    PvGiContext& m_context;
    PvArray<Line> m_lines;
};

} // namespace

PvGiTextStyle pvMTextFragmentStyle(const PvGiTextStyle& base, const PvMTextFormat& format)
{
    PvGiTextStyle style = base;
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
    return LayOut(settings, style, context).run(pvMTextParse(contents, base));
}
