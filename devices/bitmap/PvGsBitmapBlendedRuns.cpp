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

void PvGsBitmapBlendedRuns::addMerged(int first, int last, Part part)
{
    if (first > last)
        return;
    if (!m_merged.empty() && m_merged.back().part == part && m_merged.back().last + 1 >= first) {
        m_merged.back().last = std::max(m_merged.back().last, last);
        return;
    }
    m_merged.push_back({first, last, part, kNone});
}

void PvGsBitmapBlendedRuns::relink(int row, std::int32_t before, std::int32_t after)
{
    // New places first: they may move the runs, and with them the link to the first.
    while (m_places.size() < m_merged.size()) {
        m_places.push_back(static_cast<std::int32_t>(m_runs.size()));
        m_runs.push_back({});
    }
    std::int32_t* link = before == kNone ? &firstRunOf(row) : &m_runs[std::size_t(before)].next;
    for (std::size_t i = 0; i < m_merged.size(); ++i) {
        Run& run = m_runs[std::size_t(m_places[i])];
        run = m_merged[i];
        *link = m_places[i];
        link = &run.next;
    }
    *link = after;
}
