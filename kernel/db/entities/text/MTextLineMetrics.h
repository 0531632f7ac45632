/// The running measures of one line of multiline text as its fragments are added, and the spacing of a line (or of
/// a column of vertical text) that follows from them.
#pragma once

#include <array>
#include <cstdint>

/// What the line needs to know of one measured fragment. Distances from the fragment's start on its baseline.
struct MTextFragmentMeasures {
    double textHeight = 0.0;
    double widthFactor = 1.0;
    double advance = 0.0;
    double trailingSpaceAdvance = 0.0; ///< All of the advance when the fragment is only spaces.
    double inkRight = 0.0;
    double bottom = 0.0; ///< Negative below the baseline.
    double top = 0.0;
    double measuredHeight = 0.0;
    bool isStacked = false;
    double stackRight = 0.0;
    bool hasContent = false; ///< Characters, or a stacked fraction with a part that is not empty.
    bool columnBreakFollows = false;
};

struct MTextLineMetrics {
    double advance = 0.0;
    double lowest = 0.0;
    double highest = 0.0;
    double inkRight = 0.0;
    double heightAtHighest = 0.0; ///< The text height of the fragment that set `highest` by its top.
    double maxTextHeight = 0.0;
    double maxStackHeight = 0.0;
    double lastTextHeight = 0.0;
    double trailingBlank = 0.0;
    bool endsWithColumnBreak = false;

    void addFragment(const MTextFragmentMeasures& fragment);
};

/// The spacing of a laid-out line. Only the spacing, the width and the tallest measured height are worked out here;
/// the layout fills the rest.
struct MTextLineSpacing {
    /// The MText's own styles: 1 at least, 2 exactly.
    static constexpr std::int16_t kAtLeast = 1;

    /// `maxHeight` is the largest measured height of the line's fragments, `width` the line's width without the
    /// trailing spaces of its last fragment, `maxScaledHeight` the largest text height times width factor.
    MTextLineSpacing(std::int16_t style, double factor, double maxHeight, double textHeight, double width,
                     double maxScaledHeight);

    std::array<double, 11> values{};

    double spacing() const { return values[kSpacing]; }
    double width() const { return values[kWidth]; }
    double maxHeight() const { return values[kMaxHeight]; }

private:
    static constexpr std::size_t kSpacing = 0;
    static constexpr std::size_t kWidth = 1;
    static constexpr std::size_t kMaxHeight = 7;
};
