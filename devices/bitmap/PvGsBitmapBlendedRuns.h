/// The runs of each row that the face being filled, or the line being stroked, has blended already, so that a
/// translucent face blends each of its pixels once where its triangles meet, and once more for each triangle that
/// truly lies over another, and a translucent line once wherever its pieces lie.
///
/// A triangle's run holds the pixels whose middles lie within it, so that triangles that meet along an edge share no
/// pixel and only triangles that overlap do: such a run is a core. The runs of a stroke, its bands, joins and ends,
/// overlap where its pieces meet: such a run is a rim. A pixel blends for each core that holds it, or once for the
/// rims alone where none does.
///
/// Triangles that meet where a corner of one lies on the edge of another may overlap by a pixel, as their corners are
/// rounded to pixels, and so may a sliver among them: cores that overlap by a pixel or two at an end of each do not
/// blend there again, nor does a core of one pixel.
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

    /// A triangle's pixels: those of its core, or those of its rim.
    enum class Part : std::uint8_t { Rim, Core };

    /// Calls `blend(first, last)` for each piece of the run, left to right, that it blends: where the face has blended
    /// nothing yet, and in the core where only cores have blended. Counts the run as blended in that part. Outside a
    /// face, the run is one piece.
    template <class Blend>
    void forEachNewPiece(int row, int first, int last, Part part, Blend&& blend);

private:
    /// Pixels first to last of one row, both included, the part that blended them, and the next run of that row to
    /// the right, or kNone.
    struct Run {
        int first;
        int last;
        Part part;
        std::int32_t next;
    };
    static constexpr std::int32_t kNone = -1;

    /// The first run of the row within the current face, kNone where the face has blended none of it.
    std::int32_t& firstRunOf(int row);
    /// Puts the runs that `m_merged` holds in the row after the run `before` (kNone for the row's first) and before
    /// the run `after`, in the places of those that they replace and in new ones; a place left over is unlinked.
    void relink(int row, std::int32_t before, std::int32_t after);
    /// Whether the core `first` to `last` meets the core `run`, which it overlaps from `from` to `to`, rather than
    /// lying over it: where it is a sliver, or the two overlap by a pixel or two at their ends.
    static bool isMeeting(int first, int last, const Run& run, int from, int to)
    {
        constexpr int kMeetingPixels = 2;
        const bool isAtItsEnd = from == first || to == last;
        const bool isAtTheOthersEnd = from == run.first || to == run.last;
        return first == last || (isAtItsEnd && isAtTheOthersEnd && to - from < kMeetingPixels);
    }
    /// Appends a run to `m_merged`, joined to the one before where they touch and are of one part.
    void addMerged(int first, int last, Part part);

    /// The face to which the row's list belongs: a row of an earlier face holds no run of this one.
    std::vector<std::uint32_t> m_rowFace;
    std::vector<std::int32_t> m_rowFirstRun;
    std::vector<Run> m_runs;
    /// The runs that a new one touches, as they are after it, and the places that they held.
    std::vector<Run> m_merged;
    std::vector<std::int32_t> m_places;
    std::uint32_t m_face = 0;
    int m_depth = 0;
};

template <class Blend>
void PvGsBitmapBlendedRuns::forEachNewPiece(int row, int first, int last, Part part, Blend&& blend)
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
    // Those that overlap or touch it are walked left to right, the gaps between them blended and filled.
    m_merged.clear();
    m_places.clear();
    int unblended = first;
    std::int32_t after = link();
    while (after != kNone && m_runs[std::size_t(after)].first <= last + 1) {
        const Run run = m_runs[std::size_t(after)];
        m_places.push_back(after);
        if (run.first > unblended) {
            const int gapLast = std::min(run.first - 1, last);
            blend(unblended, gapLast);
            addMerged(unblended, gapLast, part);
        }
        const int from = std::max(run.first, first);
        const int to = std::min(run.last, last);
        if (run.first < from)
            addMerged(run.first, from - 1, run.part);
        if (from <= to) {
            // A core over a core is a triangle over another, but where they meet; a rim adds nothing to what blended.
            if (part == Part::Core && run.part == Part::Core && !isMeeting(first, last, run, from, to))
                blend(from, to);
            addMerged(from, to, part == Part::Core ? Part::Core : run.part);
        }
        if (to < run.last)
            addMerged(std::max(to + 1, run.first), run.last, run.part);
        unblended = std::max(unblended, run.last + 1);
        after = run.next;
    }
    if (unblended <= last) {
        blend(unblended, last);
        addMerged(unblended, last, part);
    }
    relink(row, before, after);
}
