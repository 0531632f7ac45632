/// Lays the dash pattern of a linetype along a curve.
#pragma once

#include "kernel/gi/traits/PvGiLinetypeTraits.h"

/// It knows a curve by its length alone, and reports distances from the start. What they become is the taker's affair.
class PvGiLinetypeApplier
{
public:
    class SegTaker
    {
    public:
        virtual ~SegTaker() = default;

        virtual void addPoint(double at) = 0;
        virtual void addSegment(double from, double to) = 0;
        /// The element's offset and size are still to be multiplied by `scale`.
        virtual void addShape(double at, const PvGiLinetypeDash& element, double scale) = 0;
        virtual bool isAborted() const { return false; }
    };

    enum class Fit {
        Centered,      ///< The pattern keeps its size, and both ends share what is left over.
        WholePatterns, ///< It is stretched until a whole number of them fits.
    };

    /// A curve that needs more patterns than this is drawn solid.
    static constexpr int kMaxRepetitions = 10000;

    PvGiLinetypeApplier() = default;
    explicit PvGiLinetypeApplier(const PvGiLinetype& linetype);

    /// At scale 1.
    double patternLength() const { return m_patternLength; }
    /// Whether there is more to it than dots and gaps.
    bool hasDashes() const { return m_hasDashes; }
    /// Whether it writes texts or shapes along the curve, which may reach far beyond it.
    bool hasSymbols() const { return m_hasSymbols; }

    /// A curve that cannot be dashed is reported whole if the pattern has dashes. If it has none, nothing is reported
    /// and the answer is false.
    bool apply(double curveLength, double scale, Fit fit, SegTaker& taker) const;

private:
    class Walk;

    PvArray<PvGiLinetypeDash> m_elements;
    double m_patternLength = 0;
    bool m_hasDashes = false;
    bool m_isBroken = false; ///< It has gaps, texts or shapes.
    bool m_hasSymbols = false;
};
