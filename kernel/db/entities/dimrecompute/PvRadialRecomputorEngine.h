/// The layout engine of radius and diameter dimensions: whether text and dimension line lie inside or outside the
/// circle, where the text stands, which pieces of line exist and which way the arrowheads point.
/// PvRadialRecomputorEngine.cpp holds the default placement, the conversion of a stored leader length and the
/// extension arc; PvRadialUserText.cpp the layout of text that the user placed and the cut of the line at the text.
#pragma once

#include "kernel/db/entities/dimrecompute/PvRecomputorEngine.h"

#include <optional>

/// The arc that joins a radial dimension's chord point to the arc from `startAngle` to `endAngle` about `center`,
/// from DIMEXO short of the arc's nearer end to DIMEXE beyond the chord point; nothing when the chord point lies on
/// the arc or the arc has no sweep.
struct PvDimExtensionArc {
    double start = 0;
    double end = 0;
};
std::optional<PvDimExtensionArc> pvDimExtensionArc(const PvGePoint3d& center, double radius,
                                                   const PvGePoint3d& chordPoint, double startAngle, double endAngle,
                                                   double dimexe, double dimexo);

/// The line runs from `dimLineStart` (the centre, or a diameter's far chord point) to `dimLineEnd` (the chord
/// point). Unlike the other engines, `arrowSize1` and `flipArrow2` belong to the arrowhead at the far end, and
/// `arrowSize2` and `flipArrow1` to the one at the chord point; `arrowTip1` and `arrowDir1` are the chord point's.
class PvRadialRecomputorEngine : public PvRecomputorEngine
{
public:
    void applyTextMovement(int dimtmove, double fitSize, double dimexe) override;
    void moveDimLineWithText(double unused) override;
    void moveTextNoLeader(double unused) override;

    void computeCircle();
    void computeTextDirection();
    void computeArrowDirections();
    /// Whether the dimension line lies within 15° of the plane's X axis.
    bool isRadialNearHorizontal() const;
    bool needsTextOffset() const;
    void offsetTextFromLine();
    /// How far a horizontal text box must move off an inclined line so as not to touch it.
    double horizontalTextOffset() const;
    void placeTextFromLeaderLength();
    void fitDefault(std::int16_t dimtmove, std::int16_t dimatfit, bool dimtix, bool dimtofl);
    void placeTextDefault();
    void buildDefaultDimLine(bool dimtofl);
    void finishArrows();
    bool computeExtensionArc(double startAngle, double endAngle, double dimexe, double dimexo);

    // Text that the user placed, and the cut of the line at the text (PvRadialUserText.cpp).
    void placeUserText(std::int16_t dimtmove);
    void locateUserText(std::int16_t dimtmove);
    void placeUserTextInsideMode();
    void settleCenterArrow(bool dimtofl);
    /// Where a line crosses the text box: 0, 1 or 2 points.
    int intersectTextBox(PvGePoint3d& first, PvGePoint3d& second, bool alongDimLine) const;
    double textWidthAlongLine();
    /// True when the caller keeps its own decision on the line.
    bool checkTextInsideFits();
    void clipDimLineAtText();
    void buildOuterLines();

    PvGePoint3d circleCenter;
    double radius = 0;
    /// Where placed text is attached to the dimension line or its extension; a landing starts here.
    PvGePoint3d textAnchor;
    bool isRadial = true;
    /// The piece of dimension line beyond the chord point.
    PvGePoint3d outerLineStart, outerLineEnd;
    bool hasOuterLine = false;
    /// The line is drawn whole although the text lies on it.
    bool lineThroughText = false;
    double leaderLength = 0;
    /// The piece beyond the far end.
    PvGePoint3d farOuterLineStart, farOuterLineEnd;
    bool hasFarOuterLine = false;
    /// The short piece that carries a flipped arrowhead.
    PvGePoint3d flipLineStart, flipLineEnd;
    bool hasFlipLine = false;
    /// From `dimLineStart` towards `dimLineEnd`, of unit length.
    PvGeVector3d radialDir;
    bool textOffsetApplied = false;
    bool farArrowShown = false;
    bool textNearCenter = false;
    std::int16_t dimatfit = 3;
    bool dimtix = false;
    std::int16_t dimtmove = 0;
    double extArcStart = 0;
    double extArcEnd = 0;
    /// The text's foot lies on the dimension line between its ends.
    bool textFootInside = false;
    /// The text position that the dimension keeps where the layout moved the text off the one it was given: a build
    /// from it lays the text out again as this one did.
    std::optional<PvGePoint3d> positionToKeep;

private:
    /// +1 when the text's side of the line reads towards +X, as the landing and the text's shift beside it go.
    double sideAlongXAxis() const;
    void setOuterLine(const PvGePoint3d& start, const PvGeVector3d& direction, double length);
    void setFarOuterLine(const PvGePoint3d& start, const PvGeVector3d& direction, double length);
    void setLanding(const PvGePoint3d& start, const PvGePoint3d& end);
    /// A split segment that runs from the centre to the trimmed chord end.
    void addSplitSegmentAtChord();
};
