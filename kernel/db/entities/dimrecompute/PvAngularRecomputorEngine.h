/// The layout engines of angular dimensions: a dimension arc about a vertex between two legs, its arrowheads, the
/// short arcs outside its legs and where its text stands. PvAngularRecomputorEngine.cpp holds the arc and its
/// arrowheads, PvAngularTextPlacement.cpp the text's place on, beside or beyond the arc, and PvAngularFit.cpp the fit
/// tests, the default placement and the legs of a two-line dimension.
#pragma once

#include "kernel/db/entities/dimrecompute/PvDimPlaneMath.h"
#include "kernel/db/entities/dimrecompute/PvRecomputorEngine.h"
#include "kernel/geometry/curves/PvGeCircArc2d.h"
#include "kernel/geometry/curves/PvGeLineSeg2d.h"

#include <array>

#include <vector>

/// What the angular kinds and the arc-length kind share. Every point lies in the dimension's plane, with z 0.
class PvAngularRecomputorEngine : public PvRecomputorEngine
{
public:
    PvAngularRecomputorEngine();

    void transformPoints(const PvGeMatrix3d& matrix) override;
    /// Also the angles that the arrowheads cover, so `radius` must be known.
    void setArrowParams(double size1, double size2, double fitSize, bool flip1, bool flip2) override;
    void moveDimLineWithText(double unused) override;
    void moveTextAddLeader(double landing, double unused) override;
    void moveTextNoLeader(double unused) override;

    /// Where text that stands outside the dimension arc is moved.
    virtual PvGeVector3d bisectorDirection() const { return bisector; }
    /// Orders the legs so that the arc runs counter-clockwise from leg 1 through the arc point to leg 2.
    virtual void orientExtensionLines();
    /// The value that the dimension measures.
    virtual double measureAngle() { return 0; }
    virtual void computeArcGeometry() {}
    virtual void computeLegDirections() {}
    virtual void placeTextDefault(double offset);
    virtual void offsetTextByDimtad();
    /// How far a mark drawn before the text reaches beyond the text's own start: a landing that the text follows in
    /// line leaves it that much room.
    virtual double leadBeforeText() const { return 0; }

    void computeArcAngles();
    /// For text that the user placed with the dimension line following it: the arc goes through the text.
    void arcPointFromText();
    void setArrowSides();
    /// Each arrowhead lies along the chord that it covers on the arc.
    void computeArrowDirections();
    void computeOuterArcs(double arrowSize, bool dimsoxd);
    void trimArcForArrows();
    void splitArcAroundText();
    void computeTextAngles();
    /// The arc point that the dimension keeps: a third of the arc from the leg farther from the text.
    void finalArcPoint();
    double chordAngleOnArc(double length) const { return chordAngle(length, radius); }

    // The text's place (PvAngularTextPlacement.cpp).
    void flipTextDirection();
    void placeTextOutside(double offset, double beyond);
    void placeTextBeyondArrow();
    void placeTextBeyondTwoArrows();
    void extendExtLineForText();
    bool computeExtensionArc(std::int16_t dimtmove);
    void intersectTextBoxWithOuterArc(std::vector<PvGePoint3d>& points);

    // The fit tests and the default placement (PvAngularFit.cpp).
    void checkFit(bool checkText, bool checkArrows, bool withGap);
    bool textBoxClearOfLines(const PvGePoint3d& p1, const PvGePoint3d& p2);
    void applyAtFit(std::int16_t dimatfit, bool dimtix);
    void placeTextInDefaultPosition(std::int16_t dimtmove, double offset);
    void placeTextBeyondArcMiddle(std::int16_t dimtmove);

    PvGePoint3d vertex;
    PvGePoint3d arcCenter;
    PvGePoint3d arcPoint;
    PvGePoint3d arcMidPoint;
    /// From the centre towards `arcMidPoint`, of unit length.
    PvGeVector3d bisector = PvGeVector3d::kYAxis;
    /// Of the legs, about `arcCenter`.
    double startAngle = 0;
    double endAngle = 0;
    /// Where the text box cuts the arc.
    double gapStartAngle = 0;
    double gapEndAngle = 0;
    /// The arc's ends once trimmed for the arrowheads.
    double arcStartAngle = 0;
    double arcEndAngle = 0;
    /// The sweep from leg 1 to leg 2.
    double angle = 0;
    double radius = 0;
    /// From the vertex to the first extension line's origin.
    double extLine1Distance = 0;
    double textEndAngle = 0;
    double textStartAngle = 0;
    double arrow1Angle = 0;
    double arrow2Angle = 0;
    double gapAngle = 0;
    /// The short arcs outside leg 1 and leg 2 that carry arrowheads placed outside.
    PvGeCircArc2d outerArc1;
    PvGeCircArc2d outerArc2;
    bool hasOuterArc1 = false;
    bool hasOuterArc2 = false;
    /// The arc that joins the dimension arc to text placed beyond its ends.
    double extArcStartAngle = 0;
    double extArcEndAngle = 0;

protected:
    /// The radial direction at a point: from the centre towards it, of unit length.
    PvGeVector3d radialAt(const PvGePoint3d& point) const { return pvDimUnit(point - arcCenter); }
    bool textIsTurned() const { return hasTextRotation || horizontalText; }
    /// The turn that text beside a leg keeps from the arc's end for its gaps: their length over the radius, and
    /// nothing on an arc of no radius.
    double gapTurn() const { return pvDimIsZero(radius) ? 0 : 2 * textGap / radius; }
    /// The corners of a rectangle centred on `textPosition` and turned by `textAngle`: lower left, upper left, upper
    /// right, lower right.
    std::array<PvGePoint2d, 4> textBoxCorners(double halfWidth, double halfHeight) const;
    /// Its sides, left, top, right and bottom.
    std::array<PvGeLineSeg2d, 4> textBoxSides(double halfWidth, double halfHeight) const;
    PvGeCircArc2d arcBetween(double fromAngle, double toAngle) const;

private:
    void setOuterArc(PvGeCircArc2d& arc, bool& has, double fromAngle, double toAngle) const;
};

/// An angle given by its vertex and a point on each leg.
class Pv3PointAngularRecomputorEngine : public PvAngularRecomputorEngine
{
public:
    double measureAngle() override;
    void computeArcGeometry() override;
    /// A leg of no length is rebuilt so that the arc point lies a third of the angle from the other leg.
    void computeLegDirections() override;
    void placeTextDefault(double offset) override;
};

/// An angle between two lines, whose legs the recomputor finds beforehand.
class Pv2LineAngularRecomputorEngine : public Pv3PointAngularRecomputorEngine
{
public:
    void computeLegDirections() override { computeLegsFromLines(); }
    void placeTextDefault(double offset) override;
    /// Sets the legs, the sweep, the arc's middle and the arrowheads' tips from the ends that the recomputor found,
    /// swapping the legs when the arc point does not lie between them.
    void computeLegsFromLines();

    bool extLine1Needed = true;
    bool extLine2Needed = true;
    bool legsSwapped = false;
};
