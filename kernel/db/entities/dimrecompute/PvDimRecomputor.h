/// The base of the recomputors, one per dimension kind, that build a dimension's block from its points and its style.
#pragma once

#include "kernel/db/PvDbObjectId.h"
#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/db/entities/dimensions/PvDbDimension.h"
#include "kernel/db/values/PvCmColor.h"
#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/geometry/PvGeVector3d.h"
#include "kernel/runtime/PvCmTransparency.h"
#include "kernel/runtime/PvRxObject.h"
#include "kernel/runtime/PvString.h"

class PvDbDatabase;
class PvDbDimStyleTableRecord;
class PvDbDimensionObjectContextData;
class PvDbLine;
class PvDbMText;
class PvRecomputorEngine;

/// One recompute: the protocol extension fills it from the dimension (`getDimParams`), lets it measure and build the
/// block's entities, and writes back what the build moved (`setDimParams`). Geometry is computed in the dimension's
/// plane; the entities are created in the plane's coordinates. The style record holds the dimension variables in
/// force. PvDimRecomputor.cpp holds the data and the build steps that every kind shares, PvDimRecomputorText.cpp the
/// formatting of the measurement.
class PvDimRecomputor : public PvRxObject
{
    PV_DECLARE_CLASS(PvDimRecomputor, PvRxObject);

    /// The kind's number in DXF group 70.
    using DimensionType = PvDbDimension::Kind;

    /// The dimension's style with its overrides, as a build takes them: a negative DIMSCALE, which the style's setter
    /// refuses though a file may hold one, builds at 1, the default that an audit gives it.
    static void readBuildStyle(const PvDbDimension& dimension, PvDbDimStyleTableRecord& style);
    /// Copies the data that every kind has; a kind calls this first and then reads its own points. The data is the
    /// annotation scale's being built, or null.
    virtual void getDimParams(const PvDbDimension& dimension, const PvDbDimensionObjectContextData* data);
    /// Writes the text position back; a kind calls this first and then writes its own points.
    virtual void setDimParams(PvDbDimension& dimension, PvDbDimensionObjectContextData* data);
    /// Appends the block's entities, in drawing order.
    virtual void buildDimBlock(PvDbEntityPtrArray& entities, const PvDbDimStyleTableRecord& style) = 0;
    /// Moves definition points before measuring: only the linear kinds do.
    virtual void preprocessDimPoints(const PvDbDimStyleTableRecord& /*style*/) {}
    virtual void calcMeasurement(const PvDbDimStyleTableRecord& style) = 0;
    /// The dimension's text: `formatDimText` with its first "\X" made a paragraph break.
    virtual PvString formatMeasurement(const PvDbDimStyleTableRecord& style);
    virtual DimensionType dimensionType() const = 0;
    /// What carries points and lengths to the frame that a build runs in, and back: a point moves by `before`, is
    /// scaled by `factor` about the origin and moves by `after`; a point given in the dimension's plane moves by the
    /// same shifts in the plane's coordinates, `planeBefore` and `planeAfter`.
    struct LengthMap {
        double factor = 1.0;
        PvGeVector3d before, after;
        PvGeVector3d planeBefore, planeAfter;

        PvGePoint3d world(const PvGePoint3d& point) const;
        PvGePoint3d plane(const PvGePoint3d& point) const;
        double length(double length) const { return length * factor; }
        /// The map of the plane's coordinates as a matrix.
        PvGeMatrix3d planeMatrix() const;
        /// The map that undoes this one.
        LengthMap inverse() const;
    };
    /// Carries the points and lengths that the recompute holds by the map; a kind adds its own. A build runs in a
    /// frame of its own between the two calls that carry them there and back.
    virtual void mapLengths(const LengthMap& map);
    /// Whether the measurement is a length, which scales with the points, and not an angle.
    virtual bool measuresLength() const { return true; }

    /// One number in a unit format of DIMLUNIT's codes: 1 scientific, 2 decimal, 3 engineering, 4 architectural,
    /// 5 fractional, 6 decimal with the user's separators, 7 fractional never stacked. Another code gives "".
    /// `separator` 0 keeps ".". `factor` is the height of a stacked fraction.
    struct ValueFormat {
        int unit = 2;
        int precision = 4;
        double roundingStep = 0.0;
        int zeroSuppression = 0;
        char16_t separator = 0;
        int fractionFormat = 0;
        bool insideStack = false;
        bool unstacked = false;
        double factor = 1.0;
    };
    virtual PvString formatValue(double value, const ValueFormat& format) const;
    /// The value with its limits or tolerance, in the prefix and suffix pattern.
    struct ToleranceFormat {
        bool limits = false;
        bool tolerance = false;
        int unit = 2;
        double minus = 0.0;
        double plus = 0.0;
        int toleranceZeroSuppression = 0;
        double toleranceHeightFactor = 1.0;
        int tolerancePrecision = 4;
        double roundingStep = 0.0;
        char16_t separator = 0;
        int fractionFormat = 0;
        double textHeight = 0.0;
        int zeroSuppression = 0;
        int precision = 4;
        PvString pattern;
    };
    virtual PvString formatTolerance(double value, const ToleranceFormat& format) const;

    /// The whole text from `measurement` and `dimText`, "\X" kept.
    PvString formatDimText(const PvDbDimStyleTableRecord& style) const;

    // The fields, as the kinds read and change them.

    double measurement = -1.0;
    /// The text override: "" shows the measurement, and "<>" in it stands for it.
    PvString dimText;
    PvDbObjectId linetypeId;
    double linetypeScale = 0.0;
    PvLineWeight lineWeight = PvLineWeight::ByLayer;
    PvCmTransparency transparency;
    PvGeVector3d normal = PvGeVector3d::kZAxis;
    /// The kind's main definition point, in the world.
    PvGePoint3d dimLinePoint;
    bool userTextPosition = false;
    /// In the plane, with the elevation as z.
    PvGePoint3d textPosition;
    double horizontalRotation = 0.0;
    double textRotation = 0.0;
    PvDbDatabase* database = nullptr;
    double dimlfac = 0.0;
    bool dimtaln = false;
    int textLineSpacingStyle = 0;
    double textLineSpacingFactor = 0.0;
    int textAttachment = 0;
    /// 0 none; bit 1 the drawing's background colour, bit 2 `dimtfillclr`.
    std::int16_t dimtfill = 0;
    PvCmColor dimtfillclr;
    bool dimfxlon = false;
    double fixedExtLineLength = 0.0;
    PvDbObjectId dimLinetypeId;
    PvDbObjectId extLine1LinetypeId;
    PvDbObjectId extLine2LinetypeId;
    bool flipArrow1 = false;
    bool flipArrow2 = false;
    bool isInspection = false;
    /// The bits of `InspectionFlag`.
    int inspectionFlags = 0;
    PvString inspectionLabel;
    PvString inspectionRate;
    bool hasContextData = false;
    /// How many times the dimension's own size the build's lengths are: what `mapLengths` multiplied them by.
    double lengthScale = 1.0;

    enum InspectionFlag : int {
        kFrameRound = 0x1,
        kFrameAngular = 0x2,
        kShowLabel = 0x10,
        kShowRate = 0x20,
    };

    // Geometry that the kinds share

    /// The X and Y axes turned by minus `horizontalRotation`.
    void horizontalDirections(PvGeVector3d& xAxis, PvGeVector3d& yAxis) const;
    /// Where the line through p along v meets the line through q along w, in x and y; the same step along v gives z.
    /// False, leaving `result` as it was, when the lines are parallel or a direction is zero.
    static bool intersectLines(PvGePoint3d& result, const PvGePoint3d& p, const PvGePoint3d& q, const PvGeVector3d& v,
                               const PvGeVector3d& w);
    /// Whether the arrowhead's block is one that takes no room on the dimension line ("_None", "_Oblique", ...).
    static bool arrowTakesNoSpace(PvDbObjectId arrowBlock);
    /// All three components lie outside ±1e-10.
    static bool hasNonZeroComponents(const PvGeVector3d& vector);
    /// A length of the style, such as DIMASZ or DIMGAP, times its DIMSCALE: `scaled(style, style.dimasz())`.
    static double scaled(const PvDbDimStyleTableRecord& style, double length);
    /// DIMTXT times DIMSCALE at the dimension's own size, not the build's: the height that the codes of a text give in
    /// drawing units, since scaling a text leaves the numbers in its contents as they are.
    double textHeightAtOwnSize(const PvDbDimStyleTableRecord& style) const;

protected:
    PvDimRecomputor() = default;

    // The build steps that every kind's buildDimBlock uses. Each appends what it makes to the array.

    /// A multiline text set up for dimension text: style, colour, height, attachment, spacing, background.
    PvSmartPtr<PvDbMText> initTextEntity(const PvDbDimStyleTableRecord& style) const;
    /// The dimension's text at `textPosition`, or null for the override " ", which means no text.
    PvSmartPtr<PvDbMText> makeMeasurementText(const PvDbDimStyleTableRecord& style);
    /// The inspection label and rate that the flags show; null where a part is not shown.
    void makeInspectionTexts(PvSmartPtr<PvDbMText>& label, PvSmartPtr<PvDbMText>& rate,
                             const PvDbDimStyleTableRecord& style) const;
    /// An extension line from near `origin` to beyond `dimLinePoint`, or along `fallback` where the two coincide.
    void makeExtensionLine(const PvGePoint3d& origin, const PvGePoint3d& dimLinePoint, PvDbEntityPtrArray& entities,
                           const PvDbDimStyleTableRecord& style, double extraLength, const PvGeVector3d& fallback,
                           double oblique) const;
    void makeExtensionLine1(const PvGePoint3d& origin, const PvGePoint3d& dimLinePoint, PvDbEntityPtrArray& entities,
                            const PvDbDimStyleTableRecord& style, double textWidth, const PvGeVector3d& fallback) const;
    void makeExtensionLine2(const PvGePoint3d& origin, const PvGePoint3d& dimLinePoint, PvDbEntityPtrArray& entities,
                            const PvDbDimStyleTableRecord& style, double textWidth, const PvGeVector3d& fallback) const;
    /// An arrowhead with its tip at `tip`, its tail along `direction`: a reference to the block, or without one a
    /// filled triangle.
    void makeArrowhead(const PvGePoint3d& tip, const PvGeVector3d& direction, PvDbEntityPtrArray& entities,
                       const PvDbDimStyleTableRecord& style, PvDbObjectId arrowBlock) const;
    void makeArrowhead1(const PvGePoint3d& tip, const PvGeVector3d& direction, PvDbEntityPtrArray& entities,
                        const PvDbDimStyleTableRecord& style) const;
    void makeArrowhead2(const PvGePoint3d& tip, const PvGeVector3d& direction, PvDbEntityPtrArray& entities,
                        const PvDbDimStyleTableRecord& style) const;
    /// The box of a basic dimension (a negative DIMGAP) around the text.
    void makeTextBox(const PvDbDimStyleTableRecord& style, PvDbMText& text, PvDbEntityPtrArray& entities) const;
    /// Places the measurement, label and rate texts side by side and draws the inspection frame around them.
    void makeInspectionFrame(const PvDbDimStyleTableRecord& style, PvRecomputorEngine& engine,
                             PvDbEntityPtrArray& entities) const;
    /// The inspection frame, then the measurement, label and rate texts that exist at the places that it gave them,
    /// reading along `direction`, in the plane of the block.
    void appendInspectionTexts(const PvDbDimStyleTableRecord& style, PvRecomputorEngine& engine,
                               const PvGeVector3d& direction, const PvSmartPtr<PvDbMText>& text,
                               const PvSmartPtr<PvDbMText>& label, const PvSmartPtr<PvDbMText>& rate,
                               PvDbEntityPtrArray& entities) const;
    /// The layer "Defpoints", made when missing.
    PvDbObjectId defpointsLayerId() const;
    /// A point of the definition on the layer "Defpoints", by block.
    void makeDefinitionPoint(const PvGePoint3d& point, PvDbEntityPtrArray& entities) const;
    /// A line of the dimension line's traits: DIMCLRD, DIMLWD, the dimension line's linetype.
    PvSmartPtr<PvDbLine> makeDimLine(const PvGePoint3d& start, const PvGePoint3d& end,
                                     const PvDbDimStyleTableRecord& style) const;
    /// A line of the frame's traits: DIMCLRD, DIMLWD, the entity's own linetype.
    PvSmartPtr<PvDbLine> makeFrameLine(const PvGePoint3d& start, const PvGePoint3d& end,
                                       const PvDbDimStyleTableRecord& style) const;

    // Formatting steps, in PvDimRecomputorText.cpp

    static double roundValue(double value, double roundingStep, int precision);
    struct Fraction {
        long long whole = 0;
        long long numerator = 0;
        long long denominator = 1;
    };
    static Fraction toFraction(double value, int precision);
    static PvString formatScientific(int precision, double value, double roundingStep);
    static PvString formatDecimal(bool suppressLeading, bool suppressTrailing, int precision, double value,
                                  double roundingStep, char16_t separator);
    static PvString formatFraction(double value, const ValueFormat& format);
    static PvString formatArchitectural(double value, const ValueFormat& format, bool suppressZeroFeet,
                                        bool suppressZeroInches);
    static PvString convertUnderlineOverline(PvStringView text);

private:
    /// The layer of the definition points, once found.
    mutable PvDbObjectId m_defpoints;
};

/// The recomputor as the protocol extension holds it.
using PvDimRecomputorPtr = PvSmartPtr<PvDimRecomputor>;
