/// The dash pattern of a linetype.
#pragma once

#include "kernel/geometry/PvGeVector2d.h"
#include "kernel/gi/PvGiFlags.h"
#include "kernel/gi/traits/PvGiDrawableTraits.h"
#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvString.h"

#include <span>

struct PvGiLinetypeDash {
    /// The numbers are those in drawing files.
    enum class Flag : std::uint16_t {
        AbsoluteRotation = 0x1, ///< Measured from the world X axis, not from the curve.
        Text = 0x2,
        Shape = 0x4,
        Upright = 0x8,
    };

    double length = 0.0; ///< Negative for a gap, zero for a dot.
    double shapeScale = 1.0;
    double rotation = 0.0;
    PvFlags<Flag> flags;
    std::uint16_t shapeNumber = 0;
    PvGeVector2d offset; ///< Along the curve and across it.
    PvString text;
    PvDbStub* styleId = nullptr;

    bool hasTextOrShape() const { return flags.has(Flag::Text) || flags.has(Flag::Shape); }
};

/// The length of a run of dashes and gaps: the sum of their lengths, a gap's as much as a dash's.
double pvGiDashesLength(std::span<const PvGiLinetypeDash> dashes);

class PvGiLinetype
{
public:
    PvArray<PvGiLinetypeDash>& dashes() { return m_dashes; }
    const PvArray<PvGiLinetypeDash>& dashes() const { return m_dashes; }

    /// The length that was set or, when that is zero, the sum of the dashes and gaps.
    double patternLength() const;
    void setPatternLength(double length) { m_patternLength = length; }

private:
    PvArray<PvGiLinetypeDash> m_dashes;
    double m_patternLength = 0.0;
};

/// A linetype fills these in doSetAttributes.
struct PvGiLinetypeTraits : PvGiDrawableTraits {
    PvGiLinetype linetype;
    /// Set by the caller; the linetype may change it.
    double scale = 1.0;
};
