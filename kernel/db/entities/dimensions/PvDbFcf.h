/// The tolerance frame: rows of boxes that hold a geometric tolerance's symbols, values and datum letters.
#pragma once

#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/db/values/PvCmColor.h"
#include "kernel/gi/PvGiTextStyle.h"
#include "kernel/runtime/PvWarningHold.h"

#include <memory>

class PvDbFcfObjectContextData;
class PvDbObjectContextData;
class PvGiCommonDraw;
class PvGiGeometry;
struct PvDbDimVars;

/// The string is MText: "%%v" closes a box, a line feed or "\P" starts a row, font codes choose the symbols. The
/// location is the left end of the first row's centre line; sizes and colours come from the dimension style with
/// the frame's overrides.
class PvDbFcf : public PvDbEntity
{
    PV_DECLARE_CLASS(PvDbFcf, PvDbEntity);

    /// A frame can be annotative, with a location and a direction per annotation scale.
    PvDbFcf() { createContextDataManager(); }

    const PvString& text() const { return checked(m_text); }
    void setText(PvString text);
    const PvGePoint3d& location() const { return checked(m_location); }
    void setLocation(const PvGePoint3d& location);
    const PvGeVector3d& normal() const { return checked(m_normal); }
    const PvGeVector3d& direction() const { return checked(m_direction); }
    void setOrientation(const PvGeVector3d& normal, const PvGeVector3d& direction);
    PvDbObjectId dimensionStyle() const { return checked(m_dimStyle); }
    void setDimensionStyle(PvDbObjectId style);
    /// Takes the location and the direction of an annotation scale's data as its own. NotThatKindOfClass for the
    /// data of anything but a frame.
    void setFromContextData(const PvDbObjectContextData& data);

    /// The four corners of the frame at the current annotation scale, clockwise from the top left; none for a
    /// string without boxes.
    std::vector<PvGePoint3d> frameCorners() const;
    /// The open outline of the frame at the current annotation scale: from the top left corner along the right ends
    /// of the rows to the bottom left corner. None for a string without boxes.
    std::vector<PvGePoint3d> frameOutline() const;

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

    /// Its dimension style has changed: its class's evaluation watcher hears of it.
    void modified(const PvDbObject& changed) override;

protected:
    void doApplyDatabaseDefaults(PvDbDatabase& database) override;
    /// An annotative frame draws in each viewport, sized for the viewport's annotation scale.
    bool doWorldDraw(PvGiWorldDraw& draw) const override;
    void doViewportDraw(PvGiViewportDraw& draw) const override;
    /// A matrix that does not keep the frame's shape gives CannotTransformByNonUniformScalingMatrix.
    PvResult doTransformBy(const PvGeMatrix3d& matrix) override;
    PvResult doExplode(PvDbEntityPtrArray& pieces) const override;
    /// The frame's corners; none for a string without boxes.
    std::optional<PvGeExtents3d> doGetGeomExtents() const override;
    void doAudit(PvDbAuditInfo& info) override;
    void doClose() override;
    /// R12 has no frames: it gets the lines and texts that the frame draws.
    Replacement replacementForSave(const PvDbConversion& to) override;
    /// Before 2007, DWG files kept the string as bytes of the drawing's code page, whatever the font of its text
    /// style reads.
    void doComposeForLoad(const PvDbConversion& from) override;

private:
    /// Where and how large the frame is drawn: its own placement, or that of an annotation scale's data.
    struct Placement {
        PvGePoint3d location;
        PvGeVector3d xAxis;
        PvGeVector3d yAxis;
        /// The annotation scale's ratio, by which the style's sizes are divided; 1 for a frame that is not
        /// annotative.
        double annotationScale = 1.0;

        PvGePoint3d at(double x, double y) const { return location + xAxis * x + yAxis * y; }
    };
    /// A fragment placed in its box, in the style of its fonts and size.
    struct TextItem {
        PvGiTextStyle style;
        PvGePoint3d position;
        PvString text;
    };
    /// The fragments of the string, measured and placed, and where each row's boxes end, for one placement. Laid
    /// out once for each annotation scale, and again only when the string, the placement or the dimension style
    /// changes.
    struct Layout {
        /// What it was laid out for.
        Placement where;
        std::vector<TextItem> texts;
        /// Per row: its left border, then the right border of each box, as distances along the frame. Empty for a
        /// string without boxes.
        std::vector<std::vector<double>> rowBorders;
        double rowHeight = 0.0;
        PvCmColor textColor;
        PvCmColor lineColor;
        /// What laying it out warned of, such as a font substituted, told again by each use.
        PvRetoldWarnings warnings;

        /// The corners and the outline, in the frame's plane.
        std::vector<PvGePoint3d> corners() const;
        std::vector<PvGePoint3d> outline() const;
    };
    using LayoutPtr = std::shared_ptr<const Layout>;

    Placement placement(const PvDbFcfObjectContextData* data, double annotationScale) const;
    /// For the corner and outline queries: the placement of the current annotation scale.
    Placement currentPlacement() const;
    /// The cached layout for the placement, laid out first when there is none or its style has changed since.
    LayoutPtr layoutFor(const Placement& where) const;
    Layout layOut(const Placement& where) const;
    void drawFrame(PvGiCommonDraw& draw, PvGiGeometry& geometry, const Placement& where) const;
    /// Every layout, or those of the annotation scale of the context data.
    void invalidateLayouts() const;
    void invalidateLayouts(const PvDbFcfObjectContextData& data) const;
    PvDbDimVars dimVars() const;
    /// The text style whose font reads the string.
    PvDbObjectId effectiveTextStyle() const;
    /// Files before 2007 get the bytes that the font of the text style reads as the string.
    PvString textForFiler(const PvDbFiler& filer) const;

    PvString m_text;
    PvGePoint3d m_location;
    PvGeVector3d m_direction = PvGeVector3d::kXAxis;
    PvGeVector3d m_normal = PvGeVector3d::kZAxis;
    /// What only R13 and R14 DWG files keep, and nothing reads.
    double m_legacyHeight = 0.0;
    PvDbObjectId m_dimStyle;
    mutable std::vector<LayoutPtr> m_layouts;
    /// The change count of the dimension style that the layouts were made with.
    mutable std::uint32_t m_dimStyleStamp = 0;
};
