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
    bool endsColumn = false; ///< "\N": the next line opens a column.
};

/// A column of lines as the column layout fills it.
struct Column {
    std::size_t firstLine = 0;
    double height = 0.0;
    /// The height that the column was allowed; negative without a limit.
    double limit = -1.0;
};

/// The horizontal and vertical place of an attachment point, 1 to 9 row by row.
int attachmentColumn(std::uint8_t attachment)
{
    return (attachment - 1) % 3; // 0 left, 1 centre, 2 right.
}
int attachmentRow(std::uint8_t attachment)
{
    return (attachment - 1) / 3; // 0 top, 1 middle, 2 bottom.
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
        line.endsColumn = paragraph.endsColumn;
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
        return m_settings.columns.type == PvMTextColumnSettings::Type::None ? placeInOne() : placeInColumns();
    }

    double widestLine() const
    {
        double width = 0.0;
        for (const Line& line : m_lines)
            width = std::max(width, line.width);
        return width;
    }

    double descentOf(const Line& line) const { return line.tallest / 3.0; }

    PvMTextLayout placeInOne()
    {
        PvMTextLayout layout;
        const double width = widestLine();
        const double boxWidth = m_settings.referenceWidth > 0 ? m_settings.referenceWidth : width;
        const int column = attachmentColumn(m_settings.attachment);
        const double boxLeft = boxLeftOf(column, boxWidth);

        double baseline = 0.0;
        PvArray<double> baselines;
        for (std::size_t i = 0; i < m_lines.size(); ++i) {
            baseline -= i == 0 ? m_lines[0].tallest : pitch(m_lines[i - 1], m_lines[i]);
            baselines.push_back(baseline);
        }
        const double descent = m_lines.empty() ? 0.0 : descentOf(m_lines.back());
        const double height = -baseline + descent;
        const double shift = boxTopOf(attachmentRow(m_settings.attachment), height);

        for (std::size_t i = 0; i < m_lines.size(); ++i)
            emitLine(layout, m_lines[i], boxLeft, column, boxWidth, baselines[i] + shift);
        layout.width = width;
        layout.height = height;
        layout.columns.push_back({.left = boxLeft, .top = shift, .width = boxWidth, .height = height});
        return layout;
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

    /// Lines go into a column while they fit its height; the next line opens the next column. Each line's baseline
    /// is measured from the top of its column.
    PvArray<Column> fillColumns(PvArray<double>& baselines) const
    {
        auto [limit, last] = columnLimits();
        PvArray<Column> columns{Column{.limit = limit}};
        double filled = 0.0;
        for (std::size_t i = 0; i < m_lines.size(); ++i) {
            const Line& line = m_lines[i];
            if (i == 0) {
                filled = line.tallest;
            } else {
                const Line& previous = m_lines[i - 1];
                const double next = pitch(previous, line);
                const bool stays = !previous.endsColumn && (limit < 0 || filled + next + descentOf(line) <= limit ||
                                                            columns.size() - 1 >= last);
                if (stays) {
                    filled += next;
                } else {
                    columns.back().height = finishedHeight(filled, previous);
                    limit = manualHeightOf(columns.size(), limit);
                    columns.push_back({.firstLine = i, .limit = limit});
                    filled = line.tallest;
                }
            }
            baselines.push_back(-filled);
        }
        columns.back().height = m_lines.empty() ? 0.0 : finishedHeight(filled, m_lines.back());
        return columns;
    }

    double finishedHeight(double filled, const Line& last) const
    {
        constexpr double kExactDescent = 1.0 / 3.0; // Of the text height.
        return filled + (m_settings.exactSpacing ? kExactDescent * m_settings.textHeight : descentOf(last));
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

        PvArray<double> baselines;
        const PvArray<Column> columns = fillColumns(baselines);
        const bool isStatic = settings.type == PvMTextColumnSettings::Type::Static;
        for (std::size_t k = 0; k < columns.size(); ++k) {
            const Column& filled = columns[k];
            const double x = firstX + static_cast<double>(k) * (w + settings.gutter);
            const double top = boxTopOf(row, filled.height);
            const std::size_t end = k + 1 < columns.size() ? columns[k + 1].firstLine : m_lines.size();
            for (std::size_t i = filled.firstLine; i < end; ++i)
                emitLine(layout, m_lines[i], x + boxLeftOf(column, w), column, w, baselines[i] + top);
            const double boxHeight = isStatic && filled.limit > 0 ? filled.limit : filled.height;
            layout.columns.push_back(
                {.left = x + boxLeftOf(column, w), .top = boxTopOf(row, boxHeight), .width = w, .height = boxHeight});
        }

        const std::size_t lastIndex = columns.size() - 1;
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

    /// Justified lines spread only in a text that wraps.
    void emitLine(PvMTextLayout& layout, const Line& line, double boxLeft, int column, double boxWidth,
                  double baseline) const
    {
        const double left = boxLeft + lineOffset(line, column, boxWidth);
        const PvArray<double> spread =
            m_settings.referenceWidth > 0 ? spreads(line, boxWidth) : PvArray<double>(line.items.size(), 0.0);
        for (std::size_t item = 0; item < line.items.size(); ++item)
            emit(layout, line.items[item], left + spread[item], baseline, line.tallest);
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
