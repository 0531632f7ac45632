/// One line of text, placed by its insertion point or aligned to a second point.
#pragma once

#include "kernel/db/entities/PvDbPlanarEntity.h"
#include "kernel/geometry/PvGePoint2d.h"

#include <array>

class PvGiTextStyle;

/// Points are kept in the text's plane, sharing one elevation. Unless the text is left/baseline, the alignment point
/// is where it is anchored and its position follows from measuring the string.
class PvDbText : public PvDbPlanarEntity<PvDbEntity>
{
    PV_DECLARE_CLASS(PvDbText, PvDbEntity);

    enum class HorizontalMode : std::uint8_t { Left = 0, Center = 1, Right = 2, Aligned = 3, Middle = 4, Fit = 5 };
    enum class VerticalMode : std::uint8_t { Baseline = 0, Bottom = 1, Middle = 2, Top = 3 };
    /// Generation flags.
    static constexpr std::uint8_t kMirroredInX = 0x2;
    static constexpr std::uint8_t kMirroredInY = 0x4;

    /// In world coordinates.
    PvGePoint3d position() const;
    PvGePoint3d alignmentPoint() const;
    void setPosition(const PvGePoint3d& point);
    void setAlignmentPoint(const PvGePoint3d& point);

    double height() const { return checked(m_height); }
    double rotation() const { return checked(m_rotation); }
    double widthFactor() const { return checked(m_widthFactor); }
    double oblique() const { return checked(m_oblique); }
    void setHeight(double height);
    /// An angle above 1e16 is taken as 0.
    void setRotation(double angle);
    void setWidthFactor(double factor);
    /// Throws InvalidInput beyond 85 degrees to either side.
    void setOblique(double angle);

    HorizontalMode horizontalMode() const { return checked(m_horizontalMode); }
    VerticalMode verticalMode() const { return checked(m_verticalMode); }
    void setHorizontalMode(HorizontalMode mode);
    void setVerticalMode(VerticalMode mode);
    bool isMirroredInX() const { return (checked(m_generation) & kMirroredInX) != 0; }
    bool isMirroredInY() const { return (checked(m_generation) & kMirroredInY) != 0; }
    void setMirroredInX(bool on);
    void setMirroredInY(bool on);

    const PvString& textString() const { return checked(m_text); }
    void setTextString(PvString text);
    /// The database's standard style while none is set.
    PvDbObjectId textStyle() const;
    void setTextStyle(PvDbObjectId id);

    /// The corners of the box that the string takes where it is drawn, in the world: top left, top right, bottom left,
    /// bottom right.
    std::array<PvGePoint3d, 4> getBoundingPoints() const;

    /// Computes the position from the alignment point, or the rotation and height or width from both points.
    void adjustAlignment();

    PvDbPlanarity getPlane(PvGePlane& plane) const override;

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;
    void writeDxfFieldsR12(PvDbDxfFiler& filer) const override;

protected:
    bool doWorldDraw(PvGiWorldDraw& draw) const override;
    void doApplyDatabaseDefaults(PvDbDatabase& database) override;

    /// Draws this string in the text's place and format: attribute definitions show their tag so.
    void drawString(PvGiWorldDraw& draw, PvStringView string) const;
    /// Reads one group of the text's DXF forms; false for a group that is not the text's.
    virtual bool readTextGroup(PvDbDxfFiler& filer, int code);
    /// The text's own groups, without subclass markers.
    void writeDxfGroups(PvDbDxfFiler& filer, bool r12) const;
    /// Attributes file the vertical mode under a group of their own.
    void readVerticalMode(PvDbDxfFiler& filer);

private:
    /// Where and how the text is drawn, once its alignment is applied.
    struct Placement {
        PvGePoint2d position; ///< In the text's plane.
        double rotation;
        double height;
        double widthFactor;
    };

    bool isLeftBaseline() const;
    bool isAlignable() const;
    Placement alignedPlacement(PvStringView string) const;
    template <class Measure>
    Placement verticalPlacement(Placement placement, Measure&& measure) const;
    static bool readsDownwards(const PvGiTextStyle& style);
    /// The style of the text's style record, as the text draws it, at the given size and width.
    PvGiTextStyle measuringStyle(double size, double widthFactor) const;
    PvGePoint3d toWorld(const PvGePoint2d& inPlane) const;
    PvGePoint2d toPlane(const PvGePoint3d& world, double* elevation) const;

    void readDwgCompact(PvDbDwgFiler& filer);
    void writeDwgCompact(PvDbDwgFiler& filer) const;
    void readDwgFull(PvDbDwgFiler& filer);
    void writeDwgFull(PvDbDwgFiler& filer) const;
    void readDxfStyle(PvDbDxfFiler& filer);

    PvGePoint2d m_position;
    PvGePoint2d m_alignment;
    double m_elevation = 0.0;
    double m_height = 1.0;
    double m_rotation = 0.0;
    double m_widthFactor = 1.0;
    double m_oblique = 0.0;
    HorizontalMode m_horizontalMode = HorizontalMode::Left;
    VerticalMode m_verticalMode = VerticalMode::Baseline;
    std::uint8_t m_generation = 0;
    PvString m_text;
    PvDbObjectId m_styleId;
    PvGeVector3d m_readNormal; ///< While a DXF record is read.
};
