#include "kernel/gi/linetypes/PvGiLinetypeApplier.h"

#include <algorithm>

namespace {

bool leavesNoMark(const PvGiLinetypeDash& element)
{
    return element.length < 0 || (element.flags.has(PvGiLinetypeDash::Flag::Shape) && pvIsZero(element.length));
}

} // namespace

/// One pass of the pattern along one curve.
class PvGiLinetypeApplier::Walk
{
public:
    /// `margin` is the length of the part dash at each end or, when negative, of the part gap.
    Walk(std::span<const PvGiLinetypeDash> elements, double length, double scale, double margin, SegTaker& taker)
        : m_elements(elements), m_length(length), m_scale(scale), m_margin(margin), m_taker(taker)
    {}

    void run(int repetitions)
    {
        constexpr std::size_t kElementsBetweenAbortChecks = 10;
        const std::size_t count = m_elements.size() * repetitions;
        for (std::size_t step = 0; step < count && m_at < m_length; ++step) {
            if ((step + 1) % kElementsBetweenAbortChecks == 0 && m_taker.isAborted())
                return;
            if (step > 0 && step == count - 1 && m_margin < 0)
                break;
            takeStep(step);
            if (const PvGiLinetypeDash& element = elementAt(step); element.hasTextOrShape() && m_at <= m_length)
                m_taker.addShape(m_at, element, m_scale);
        }
        finish();
    }

private:
    const PvGiLinetypeDash& elementAt(std::size_t step) const { return m_elements[step % m_elements.size()]; }
    bool startsWithGap() const { return m_elements.front().length < 0; }

    void drawOn(double distance)
    {
        const double from = m_at;
        m_at = std::min(m_at + distance, m_length);
        if (m_at > from)
            m_taker.addSegment(from, m_at);
    }

    /// The margin stands in for the first element that has a length.
    void takeStep(std::size_t step)
    {
        const double length = m_scale * elementAt(step).length;
        if (step == 0 && m_margin > 0) {
            drawOn(m_margin);
        } else if (step == 0 && m_margin < 0 && startsWithGap()) {
            m_margin = -m_margin;
            m_at += m_margin;
        } else if (step == 1 && m_margin < 0) {
            m_at -= m_margin;
        } else if (length > 0) {
            drawOn(length);
        } else if (length < 0) {
            m_at -= length;
        } else if (step == 0 || !pvIsPositive(m_scale * elementAt(step - 1).length)) {
            m_taker.addPoint(m_at);
        }
    }

    void finish()
    {
        if (m_margin > 0)
            drawOn(startsWithGap() ? 2 * m_margin : m_margin);
        else if (m_margin < 0)
            m_taker.addPoint(std::min(m_at - m_margin, m_length));
    }

    std::span<const PvGiLinetypeDash> m_elements;
    double m_length;
    double m_scale;
    double m_margin;
    SegTaker& m_taker;
    double m_at = 0;
};

/// A pattern that would draw nothing before its last element gets a dot in front, so that a curve's start shows.
/// The pattern is as long as its elements: a length that the linetype stores otherwise, as files from other programs
/// do, would count repetitions of a pattern that the walk does not lay, and cut the curve short or leave it solid.
PvGiLinetypeApplier::PvGiLinetypeApplier(const PvGiLinetype& linetype) : m_elements(linetype.dashes())
{
    const bool needsDot = m_elements.empty() || std::all_of(m_elements.begin(), m_elements.end() - 1, leavesNoMark);
    if (needsDot)
        m_elements.insertAt(0, {});
    for (const PvGiLinetypeDash& element : m_elements) {
        m_patternLength += std::abs(element.length);
        m_hasDashes = m_hasDashes || pvIsPositive(element.length);
        m_isBroken = m_isBroken || element.length < 0 || element.hasTextOrShape();
        m_hasSymbols = m_hasSymbols || element.hasTextOrShape();
    }
}

bool PvGiLinetypeApplier::apply(double curveLength, double scale, Fit fit, SegTaker& taker) const
{
    const double pattern = m_patternLength * scale;
    const double repetitions = std::floor(curveLength / pattern + (fit == Fit::WholePatterns ? 0.5 : kPvEpsilon));
    // A pattern of any length is one, where it fits on the curve: that of a line a trillionth long is a trillionth
    // as long as at the size of a unit.
    if (!(m_isBroken && pattern > 0 && pattern <= curveLength && repetitions <= kMaxRepetitions)) {
        if (m_hasDashes && pvIsZero(curveLength))
            taker.addPoint(0);
        else if (m_hasDashes)
            taker.addSegment(0, curveLength);
        return m_hasDashes;
    }

    double margin = 0;
    if (fit == Fit::WholePatterns) {
        scale *= curveLength / (pattern * repetitions);
    } else {
        const double leftOver = curveLength - pattern * repetitions;
        const double first = scale * m_elements[0].length;
        margin = first == 0 ? -leftOver / 2 - std::abs(scale * m_elements[1].length) : (leftOver + first) / 2;
        if (first < 0 && margin < 0)
            margin += first;
    }
    Walk(m_elements, curveLength, scale, margin, taker).run(static_cast<int>(repetitions));
    return true;
}
