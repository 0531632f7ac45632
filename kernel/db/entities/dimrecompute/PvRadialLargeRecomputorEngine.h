/// The layout engine of jogged radius dimensions: a dimension line from an override centre that reaches the arc
/// through a zig-zag at a jog point.
#pragma once

#include "kernel/db/entities/dimrecompute/PvRecomputorEngine.h"
#include "kernel/geometry/PvGeAngles.h"

class PvRadialLargeRecomputorEngine : public PvRecomputorEngine
{
public:
    /// Moves its own points, not the base's.
    void transformPoints(const PvGeMatrix3d& matrix) override;

    /// The line's direction, the two corners of the jog, where the line ends at the arrowhead, and whether the line
    /// is cut at the text.
    void placeJog();
    void computeTextDirectionLarge();
    void offsetTextLarge(int dimtmove);
    /// Halfway between the arrowhead's base and the chord-side corner of the jog.
    void placeTextDefaultLarge(int dimtmove);
    /// Where the text interrupts the chord-side part of the line.
    void splitAtTextLarge();
    bool computeExtensionArcLarge(double startAngle, double endAngle, double dimexe, double dimexo);

    PvGePoint3d center;
    PvGePoint3d chordPoint;
    PvGePoint3d overrideCenter;
    PvGePoint3d jogPoint;
    /// Where the dimension line ends at the arrowhead.
    PvGePoint3d arrowBase;
    /// The jog's corners on the lines through the override centre and through the chord point.
    PvGePoint3d overrideJogCorner;
    PvGePoint3d chordJogCorner;
    double jogAngle = kPvHalfPi;
    bool hasTextGap = false;
    PvGePoint3d textGapStart;
    PvGePoint3d textGapEnd;
    std::int16_t textGapCount = 0;
    /// From the chord point towards the centre's side, of unit length.
    PvGeVector3d lineDir = PvGeVector3d::kXAxis;
    double extArcStart = 0;
    double extArcEnd = 0;
};
