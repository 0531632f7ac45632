/// The layout engine of aligned and rotated dimensions: the dimension line, the fit of text and arrowheads between
/// the extension lines, and where the text, its landing or leader, and the line's pieces go.
#pragma once

#include "kernel/db/entities/dimrecompute/PvRecomputorEngine.h"

#include <array>
#include <vector>

class PvDbMText;

/// `dimLineStart` and `dimLineEnd` are the origins of extension lines 1 and 2; `splitPoint1` and `splitPoint2` where
/// the dimension line meets them. End 1 of the base's arrowhead fields is at extension line 1. PvAlignedRecomputor-
/// Engine.cpp holds the geometry, the fit and the default text placement; PvAlignedRecomputorEnginePieces.cpp the text
/// that the user placed, the line's pieces, the jog and the second text line.
class PvAlignedRecomputorEngine : public PvRecomputorEngine
{
public:
    /// Also moves `dimLinePoint`, and keeps the elevation of extension line 1's origin.
    void transformPoints(const PvGeMatrix3d& matrix) override;
    void moveDimLineWithText(double arrowFitSize) override;
    void moveTextAddLeader(double arrowFitSize, double dimexe) override;
    void moveTextNoLeader(double dimexe) override;
    virtual void placeTextInside(double dimexe);
    /// Moves the text off the line by DIMTAD and DIMTVP.
    virtual void offsetTextVertically();

    /// Where the dimension line runs, from the origins, the dimension line point, the oblique angle and, for a
    /// rotated dimension, its rotation.
    void calcDimLineGeometry(double oblique, bool isRotated, double rotation);
    void fitTextAndArrows(int dimatfit, bool dimtix);
    void checkFit(bool withText, bool withArrows, bool withGap);
    /// Places text that the user has not placed.
    void placeText(int dimtmove, double dimexe);
    void placeTextOutside();
    void moveTextOverDimLine(int dimtmove, double dimexe);

    void calcArrowDirections();
    void calcLinePieces();
    void calcTextGapPoints();
    void calcCentredTextGap();
    void calcDimLineTails(bool dimsoxd, double dimdle);
    /// The zigzag of a jogged dimension line: four points, or false where it does not fit. `jogPosition` is moved.
    bool calcJogSymbol(PvGePoint3d& jogPosition, double heightFactor, std::array<PvGePoint3d, 4>& points,
                       PvDbMText* secondText, bool side1Blocked, bool side2Blocked);
    /// Puts the part of a split text below the first; a framed text gets the frame's four corners.
    void placeSecondTextLine(PvDbMText& secondText, std::vector<PvGePoint3d>& framePoints);

    void makeTextReadable();
    double textExtentAlongDimLine();
    double textExtentAlongXAxis();
    /// The crossings of the text box with the dimension line, and how many there are.
    int intersectTextBoxWithLine(PvGePoint3d& first, PvGePoint3d& second, bool useArrowTips) const;
    double textHalfExtentAlong() const;
    void calcTextOffsetDirection();
    double verticalTextOffset() const;
    void extendExtLineUnderText();
    void setLeaderPoints(const PvGePoint3d& point, const PvGeVector3d& direction);

    double cachedTextExtent = 0.0;
    bool cachedTextExtentValid = false;
    PvGeVector3d leaderDirection;
    bool dimLineHorizontal = false;
    PvGePoint3d dimLinePoint;
    PvGePoint3d dimLineMidpoint;
    PvGePoint3d lineStart;
    PvGePoint3d lineEnd;
    PvGePoint3d gapStart;
    PvGePoint3d gapEnd;
    PvGeVector3d dimLineDir;
    PvGeVector3d extLineDir;
    PvGePoint3d tail1Start;
    PvGePoint3d tail1End;
    bool hasTail1 = false;
    PvGePoint3d tail2Start;
    PvGePoint3d tail2End;
    bool hasTail2 = false;
    bool oneHalfSuppressed = false;
    bool textAndArrowsFitInside = true;
    double elevation = 0.0;
    bool hasJogGapLine = false;
    PvGePoint3d jogGapStart;
    PvGePoint3d jogGapEnd;
    bool textMovedAway = false;
    int dimatfit = 0;
    bool textOnFirstSide = false;

private:
    /// A point in the frame of the dimension line: origin at its middle, X along it.
    PvGePoint3d inLineFrame(const PvGePoint3d& point) const;
    PvGePoint3d fromLineFrame(double x, double y) const;
    /// Calls calcTextBox, then decides `arrowsFit` and so `dimLineInside` anew.
    void retestArrows();
    void classifyUserText();
    bool classifyLeaderText(double dimexe);
    void classifyFreeText(double dimexe);
    void moveDimLineThroughText(const PvGePoint3d& point);
    void setLandingToText(const PvGePoint3d& point, double length);
    void setLeaderWithBend(const PvGePoint3d& endPoint, const PvGePoint3d& bendPoint);
    void placeTextOutsideAligned(double arrowSize);
    void placeTextOutsideHorizontal();
    /// Moves both ends of the dimension line onto the line through the point along it.
    void moveDimLineThrough(const PvGePoint3d& point);
    /// The overlap tests of text inside: it breaks the line when it clears both arrowheads by `half`.
    void decideGapForInsideText(double tx, double ty, double a, double b, double half);
    double halfWidthForRotation(bool alongX);
};
