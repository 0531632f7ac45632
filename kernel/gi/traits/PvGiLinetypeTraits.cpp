#include "kernel/gi/traits/PvGiLinetypeTraits.h"

double pvGiDashesLength(std::span<const PvGiLinetypeDash> dashes)
{
    double sum = 0.0;
    for (const PvGiLinetypeDash& dash : dashes)
        sum += std::abs(dash.length);
    return sum;
}

double PvGiLinetype::patternLength() const
{
    return pvIsNonZero(m_patternLength) ? m_patternLength : pvGiDashesLength(m_dashes);
}
