/// The layout of one dimension build: where its text, arrowheads and lines go, and whether they fit inside.
#pragma once

#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/geometry/PvGeVector3d.h"

#include <cstdint>

class PvDbMText;

/// A plain object on the stack of one `buildDimBlock`: the kind fills it, lets it decide, and reads the positions
/// back. The engines of the kinds derive from it. All points lie in the dimension's plane.
class PvRecomputorEngine
{
public:
    /// An empty box: its minimum above its maximum.
    static constexpr PvGeExtents3d kEmptyBox{{1e20, 1e20, 1e20}, {-1e20, -1e20, -1e20}};

    PvRecomputorEngine() = default;
    virtual ~PvRecomputorEngine() = default;
    PvRecomputorEngine(const PvRecomputorEngine&) = default;
    PvRecomputorEngine& operator=(const PvRecomputorEngine&) = default;

    /// Moves the two base points by the matrix, onto z = 0.
    virtual void transformPoints(const PvGeMatrix3d& matrix);
    virtual void setArrowParams(double size1, double size2, double fitSize, bool flip1, bool flip2);
    /// The box of the text, measured unturned at its location; kept unless `force` or not yet valid. Without a text,
    /// the point `textPosition`.
    virtual void calcTextExtents(PvDbMText* text, bool force);
    virtual void calcInspectionExtents(PvDbMText* label, PvDbMText* rate, bool force);
    /// The text's box with the gap, and with the inspection parts beside it.
    virtual void calcTextBox();
    /// How far the text box reaches along the dimension line.
    virtual double textBoxExtentAlongLine() const;
    /// 0 before anything is measured, without a gap.
    virtual double textHeight(bool withGap) const;
    virtual double textWidth(bool withGap) const;
    /// DIMTMOVE 0 moves the dimension line with the text, 1 adds a leader, 2 moves the text alone.
    virtual void applyTextMovement(int dimtmove, double a, double b);
    virtual void moveDimLineWithText(double /*a*/) {}
    virtual void moveTextAddLeader(double /*a*/, double /*b*/) {}
    virtual void moveTextNoLeader(double /*b*/) {}

    /// DIMJUST, DIMTAD, and DIMGAP × DIMSCALE: a negative gap frames the text.
    void setTextParams(int dimjust, int dimtad, double gap);
    /// A frame frames the text; without one, `textFramed` stays as it was.
    void setInspectionParams(bool labelShown, bool rateShown, bool framed);
    /// Decides `dimLineInside` and `textInside` by DIMATFIT, from the fit flags.
    void applyFit(int dimatfit);
    /// The text's width with the inspection label and rate, and their gaps.
    double totalTextWidth() const;
    /// The tallest of the text, label and rate boxes.
    double maxTextHeight() const;
    /// The angle that a chord of that length spans on a circle of that radius; π for a radius of about 0.
    static double chordAngle(double chord, double radius);

    std::int16_t dimjust = 0;
    std::int16_t dimtad = 0;
    /// |DIMGAP × DIMSCALE|.
    double textGap = 0.0;
    bool textFramed = false;
    /// The room that each arrowhead takes on the dimension line, and the arrow length of the fit tests.
    double arrowSize1 = 0.0;
    double arrowSize2 = 0.0;
    double arrowFitSize = 0.0;
    bool flipArrow1 = false;
    bool flipArrow2 = false;
    bool arrow1Inside = true;
    bool arrow2Inside = true;
    bool inspectionLabelShown = false;
    bool inspectionRateShown = false;
    bool inspectionFramed = false;
    PvGePoint3d dimLineStart;
    PvGePoint3d dimLineEnd;
    PvGePoint3d splitPoint1;
    PvGePoint3d splitPoint2;
    PvGeVector3d extLine1Dir = PvGeVector3d::kXAxis;
    PvGeVector3d extLine2Dir = PvGeVector3d::kXAxis;
    PvGeVector3d arrowDir1 = PvGeVector3d::kXAxis;
    PvGeVector3d arrowDir2 = PvGeVector3d::kXAxis;
    PvGePoint3d arrowTip1;
    PvGePoint3d arrowTip2;
    bool dimLineInside = true;
    bool textInside = true;
    bool textAndArrowsFit = false;
    bool textFits = false;
    bool textWiderThanArrows = true;
    bool arrowsFit = false;
    PvGePoint3d requestedTextPosition;
    PvGePoint3d textPosition;
    PvGeVector3d textDirection = PvGeVector3d::kXAxis;
    double textAngle = 0.0;
    bool hasTextRotation = false;
    PvGeVector3d textUpDirection = PvGeVector3d::kYAxis;
    PvGePoint3d labelPosition;
    PvGePoint3d ratePosition;
    bool clipAtText = true;
    PvGeExtents3d textExtents = kEmptyBox;
    PvGeExtents3d textBox = kEmptyBox;
    PvGeExtents3d labelExtents = kEmptyBox;
    PvGeExtents3d rateExtents = kEmptyBox;
    bool userPositioned = false;
    PvGePoint3d landingStart;
    PvGePoint3d landingEnd;
    bool hasLanding = false;
    /// 2: the dimension line in two pieces around the text; 1: in one.
    std::int16_t splitCount = 2;
    PvGePoint3d leaderStart;
    PvGePoint3d leaderBend;
    PvGePoint3d leaderEnd;
    bool hasLeader = false;
    PvGeVector3d textXAxis = PvGeVector3d::kXAxis;
    PvGeVector3d textYAxis = PvGeVector3d::kYAxis;
    bool dimtih = false;
    bool dimtoh = false;
    double dimtvp = 0.0;
    bool horizontalText = false;
    /// The text's height and width are given, not measured.
    bool fixedTextSize = false;
    double secondLineHeight = 0.0;
    double fixedTextHeight = 0.0;
    double fixedTextWidth = 0.0;

protected:
    bool hasInspectionParts() const { return inspectionLabelShown || inspectionRateShown || inspectionFramed; }
};

/// The box of a text as it stands unturned at its location; the point `fallback` without a text.
PvGeExtents3d pvDimTextBoxUnturned(PvDbMText* text, const PvGePoint3d& fallback);
