#include "kernel/gi/traits/PvGiLinetypeTraits.h"

double PvGiLinetype::patternLength() const
{
    if (pvIsNonZero(m_patternLength))
        return m_patternLength;

    double sum = 0.0;
    for (const PvGiLinetypeDash& dash : m_dashes)
        sum += std::abs(dash.length);
    return sum;
}
