/// The runs of each row that the face being filled has blended already, so that a translucent face blends each of its
/// pixels once. The scan converter lights the pixels on an edge for both triangles that share it, a flat-topped
/// triangle's top row twice, and the pieces of a triangle cut at the clip rectangle overlap at the cut: each of those
/// would be blended twice, a darker seam across the face.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

class PvGsBitmapBlendedRuns
{
public:
    /// Rows of the surface, which a new surface sets; forgets every run.
    void setRows(int rows);

    /// Faces nest: what the outermost one blends counts.
    void beginFace();
    void endFace() { m_depth = std::max(m_depth - 1, 0); }
    bool isInFace() const { return m_depth > 0; }

    /// Calls `blend(first, last)` for each piece of the run, left to right, that the face has not blended yet, and
    /// counts the whole run as blended. Outside a face, the run is one piece.
    template <class Blend>
    void forEachNewPiece(int row, int first, int last, Blend&& blend);

private:
    /// Pixels first to last of one row, both included, and the next run of that row to the right, or kNone.
    struct Run {
        int first;
        int last;
        std::int32_t next;
    };
    static constexpr std::int32_t kNone = -1;

    /// The first run of the row within the current face, kNone where the face has blended none of it.
    std::int32_t& firstRunOf(int row);

    /// The face to which the row's list belongs: a row of an earlier face holds no run of this one.
    std::vector<std::uint32_t> m_rowFace;
    std::vector<std::int32_t> m_rowFirstRun;
    std::vector<Run> m_runs;
    std::uint32_t m_face = 0;
    int m_depth = 0;
};

template <class Blend>
void PvGsBitmapBlendedRuns::forEachNewPiece(int row, int first, int last, Blend&& blend)
{
    if (m_depth == 0 || row < 0 || row >= static_cast<int>(m_rowFace.size())) {
        blend(first, last);
        return;
    }
    // The link to the run at hand: the row's first, or the next of the run before. An index, not a pointer, since
    // a new run may move the others.
    std::int32_t before = kNone;
    const auto link = [&]() -> std::int32_t& {
        return before == kNone ? firstRunOf(row) : m_runs[std::size_t(before)].next;
    };
    // Runs that end left of the new one and do not touch it stay as they are.
    while (link() != kNone && m_runs[std::size_t(link())].last < first - 1)
        before = link();
    // Those that overlap or touch it are merged into one with it; the gaps between them are new.
    int mergedFirst = first;
    int mergedLast = last;
    int unblended = first;
    std::int32_t after = link();
    while (after != kNone && m_runs[std::size_t(after)].first <= last + 1) {
        const Run& run = m_runs[std::size_t(after)];
        if (run.first > unblended)
            blend(unblended, std::min(run.first - 1, last));
        unblended = std::max(unblended, run.last + 1);
        mergedFirst = std::min(mergedFirst, run.first);
        mergedLast = std::max(mergedLast, run.last);
        after = run.next;
    }
    if (unblended <= last)
        blend(unblended, last);
    if (link() != after) {
        // The first merged run becomes the merged one; the others are left unlinked.
        m_runs[std::size_t(link())] = {mergedFirst, mergedLast, after};
        return;
    }
    m_runs.push_back({mergedFirst, mergedLast, after});
    link() = static_cast<std::int32_t>(m_runs.size() - 1);
}
