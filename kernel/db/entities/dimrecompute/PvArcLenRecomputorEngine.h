/// The layout engine of arc-length dimensions: an angular engine that measures the arc's length, lays its dimension
/// arc out radially or parallel to the bisector, and carries the arc-length symbol before or above the text.
#pragma once

#include "kernel/db/entities/dimrecompute/PvAngularRecomputorEngine.h"

class PvDbMText;

class PvArcLenRecomputorEngine : public PvAngularRecomputorEngine
{
public:
    /// Where the symbol goes, as DIMARCSYM says.
    enum Symbol : std::int16_t { SymbolBeforeText = 0, SymbolAboveText = 1, NoSymbol = 2 };

    /// Each measurement of the text builds the symbol anew around it.
    void calcTextExtents(PvDbMText* text, bool force) override;
    void calcInspectionExtents(PvDbMText* label, PvDbMText* rate, bool force) override;
    /// The box reaches out to take the symbol in.
    void calcTextBox() override { calcTextBox(true); }
    void calcTextBox(bool withSymbol);
    PvGeVector3d bisectorDirection() const override;
    /// The length of the arc, in drawing units.
    double measureAngle() override;
    void computeArcGeometry() override;
    void computeLegDirections() override;
    void placeTextDefault(double offset) override;
    /// The symbol before the text.
    double leadBeforeText() const override;

    /// Whether the arc spans a quarter turn or more, which lays it out radially, and whether it spans more, which
    /// gives a flagged dimension its leader. A quarter turn is told within the builds' tolerance, so that an arc of a
    /// quarter turn keeps its layout whatever way its points lie.
    bool spansAQuarterTurn() const { return angle >= kPvHalfPi - kPvDimZero; }
    bool spansMoreThanAQuarterTurn() const { return angle > kPvHalfPi + kPvDimZero; }

    void buildArcSymbol();
    /// Builds the symbol and turns it with the text.
    void placeArcSymbol(const PvDbMText& text);
    /// For user-placed text: arrowheads that lack room turn round when the text lies across their chord.
    void checkTextAgainstArrows();
    bool textCrossesArrowChord() const;

    std::int16_t dimarcsym = NoSymbol;
    PvGeCircArc2d arcSymbol;

private:
    /// The inspection box has no room for the symbol.
    bool showsInspectionText() const { return inspectionLabelShown || inspectionRateShown; }
    /// How far the right end of the symbol before the text stands left of the text's middle.
    double symbolEndBeforeMiddle() const;
};
