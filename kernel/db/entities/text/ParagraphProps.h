/// The formatting that the code "\p" gives a paragraph of multiline text: indents, tab stops, alignment, the space
/// around the paragraph and its own line spacing, with the arithmetic that the layout does on them.
#pragma once

#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvString.h"

#include <cstdint>

/// The alignment that "\pxq" gives a paragraph; the numbers are the format's.
enum class PvMTextParagraphAlignment : std::uint8_t { Default, Left, Center, Right, Justify, Distribute };

/// The line spacing that "\pxs" gives a paragraph; the numbers are the format's, and differ from those of an MText.
enum class PvMTextParagraphSpacing : std::uint8_t { None, Exactly, AtLeast, Multiple };

struct ParagraphProps {
    double firstIndent = 0.0; ///< Of the first line, from the left indent; negative for a hanging indent.
    double leftIndent = 0.0;
    double rightIndent = 0.0;
    double tabInterval = 0.0; ///< 0: four text heights.
    PvArray<double> tabStops;
    bool extendedForm = false;
    PvMTextParagraphAlignment alignment = PvMTextParagraphAlignment::Default;
    double spaceBefore = 0.0;
    double spaceAfter = 0.0;
    PvMTextParagraphSpacing lineSpacingStyle = PvMTextParagraphSpacing::None;
    double lineSpacingFactor = 1.0;
    bool alignmentSet = false;
    bool spacingSet = false; ///< The paragraph gives its own space before or after.
    bool lineSpacingSet = false;

    double spaceBeforeOrZero() const { return spacingSet ? spaceBefore : 0.0; }
    double spaceAfterOrZero() const { return spacingSet ? spaceAfter : 0.0; }
    /// Where the paragraph's first line starts.
    double firstLineOffset() const;
    /// Where its other lines start.
    double leftOffset() const;
    bool hasHangingIndent() const { return firstIndent < 0.0; }

    /// Moves the x of a line from the alignment that the flags record to the paragraph's own, over a frame this wide.
    void alignOffset(double& x, bool& centred, bool& right, double width) const;

    /// Reads the letters of a "\p" code, up to its ";", into these properties. Numbers of the extended form count in
    /// base heights.
    void readFormatCode(PvStringView code, double baseHeight);

    /// The code "\px...;" that gives a paragraph these properties, in units of a quarter of its tab interval, as the
    /// text of a column begins a paragraph; empty when there is nothing to give.
    PvString formatCode(double baseHeight) const;

    bool operator==(const ParagraphProps&) const = default;
};

/// "\p", the start of a paragraph format code.
PvString pvParagraphFormatCode();
/// "\P", the paragraph break code.
PvString pvParagraphBreakCode();
