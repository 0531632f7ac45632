#include "devices/bitmap/PvGsBitmapBlendedRuns.h"

void PvGsBitmapBlendedRuns::setRows(int rows)
{
    m_rowFace.assign(std::size_t(std::max(rows, 0)), 0);
    m_rowFirstRun.assign(m_rowFace.size(), kNone);
    m_runs.clear();
    m_face = 0;
}

void PvGsBitmapBlendedRuns::beginFace()
{
    if (m_depth++ > 0)
        return;
    m_runs.clear();
    if (++m_face == 0) {
        // After four billion faces the count starts again, and no row may seem to hold runs of the new one.
        std::fill(m_rowFace.begin(), m_rowFace.end(), 0);
        m_face = 1;
    }
}

std::int32_t& PvGsBitmapBlendedRuns::firstRunOf(int row)
{
    const auto at = std::size_t(row);
    if (m_rowFace[at] != m_face) {
        m_rowFace[at] = m_face;
        m_rowFirstRun[at] = kNone;
    }
    return m_rowFirstRun[at];
}
