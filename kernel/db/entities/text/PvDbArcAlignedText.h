/// Text set character by character along a circular arc, which it copies from an arc entity that it may follow.
#pragma once

#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/geometry/PvGePoint3d.h"

#include <mutex>

class PvDbArc;
class PvGiContext;
class PvGiTextStyle;

/// Where one character of an arc-aligned text stands, in the arc's plane around its centre.
struct PvDbArcAlignedCharLayout {
    PvString character;
    double width = 0.0;
    double advance = 0.0;
    double minX = 0.0;
    double angle = 0.0;
    double cornerRadius = 0.0;
    PvGePoint3d position;
    PvGeVector3d direction;
    bool underlined = false;
    PvGePoint3d underlineStart;
    PvGePoint3d underlineEnd;
};

class PvDbArcAlignedText : public PvDbEntity
{
    PV_DECLARE_CLASS(PvDbArcAlignedText, PvDbEntity);

    enum class Alignment : std::int16_t { kFit = 1, kLeft = 2, kRight = 3, kCenter = 4 };
    /// 1 reads clockwise around the centre, 2 counter-clockwise.
    enum class Direction : std::int16_t { kOutward = 1, kInward = 2 };
    /// The side of the arc: 1 outside, any other value inside.
    static constexpr std::int16_t kOutside = 1;

    PvString textString() const { return checked(m_text); }
    void setTextString(PvStringView text);
    PvGePoint3d center() const { return checked(m_center); }
    double radius() const { return checked(m_radius); }
    double startAngle() const { return checked(m_startAngle); }
    double endAngle() const { return checked(m_endAngle); }
    PvGeVector3d normal() const { return checked(m_normal); }
    void setArc(const PvGePoint3d& center, double radius, double startAngle, double endAngle,
                const PvGeVector3d& normal);
    double textSize() const { return checked(m_textSize); }
    void setTextSize(double size);
    Alignment alignment() const { return checked(m_alignment); }
    void setAlignment(Alignment alignment);
    Direction direction() const { return checked(m_direction); }
    void setDirection(Direction direction);
    std::int16_t side() const { return checked(m_side); }
    void setSide(std::int16_t side);
    bool isReversed() const { return checked(m_reversed) != 0; }
    void setReversed(bool reversed);
    /// Each character gets a line of its own beneath it.
    bool isUnderlined() const { return checked(m_underlined); }
    void setUnderlined(bool underlined);
    double characterSpacing() const { return checked(m_spacing); }
    void setCharacterSpacing(double spacing);
    /// Radial distance from the arc, and the lengths along it kept free at its start and end.
    void setOffsets(double fromArc, double right, double left);
    PvDbObjectId arcId() const { return checked(m_arc); }
    /// Follows the arc, as one of its persistent reactors, and copies its geometry; null unlinks and keeps the
    /// geometry. NotThatKindOfClass for another kind of object.
    void setArcId(PvDbObjectId id);
    PvDbObjectId textStyle() const;
    void setTextStyle(PvDbObjectId id);

    /// The characters as they are laid out: empty when the arc or the text leaves no room for them.
    std::vector<PvDbArcAlignedCharLayout> charLayout(PvGiContext& context) const;

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

    /// The arc that it follows has changed: it takes the arc's new geometry.
    void modified(const PvDbObject& arc) override;
    /// The arc that it follows is erased: the link goes, and the geometry stays.
    void erased(const PvDbObject& arc, bool erasing) override;

protected:
    bool doWorldDraw(PvGiWorldDraw& draw) const override;
    /// CannotTransformByNonUniformScalingMatrix for a matrix that is not uniformly scaled and orthogonal.
    PvResult doTransformBy(const PvGeMatrix3d& matrix) override;
    void doClose() override;
    /// One text for each character, in a style with the fonts that it is drawn in, and one line for each underline.
    PvResult doExplode(PvDbEntityPtrArray& pieces) const override;
    /// R14 and older files get what it explodes into.
    Replacement replacementForSave(const PvDbConversion& to) override;

private:
    void buildStyle(PvGiTextStyle& style) const;
    std::vector<PvDbArcAlignedCharLayout> layOut(PvGiContext& context, const PvGiTextStyle& style) const;
    void clearLayout();
    void copyArc(const PvDbArc& arc);
    bool isBeingRead() const;

    PvDbObjectId m_textStyle;
    PvString m_fontName;
    PvString m_bigFontName;
    double m_textSize = 0.2;
    double m_widthFactor = 1.0;
    double m_oblique = 0.0;
    std::uint8_t m_pitchAndFamily = 0;
    std::uint8_t m_charset = 0;
    bool m_bold = false;
    bool m_italic = false;
    bool m_underlined = false;
    bool m_shx = false;
    std::int32_t m_colorIndex = 256;
    std::int16_t m_reversed = 0;
    Alignment m_alignment = Alignment::kFit;
    std::int16_t m_side = kOutside;
    std::int16_t m_flagByte = 0;
    Direction m_direction = Direction::kOutward;
    PvString m_text;
    double m_offsetFromArc = 0.0;
    double m_rightOffset = 0.0;
    double m_leftOffset = 0.0;
    PvGePoint3d m_center;
    PvGeVector3d m_normal = PvGeVector3d::kZAxis;
    double m_radius = 0.0;
    double m_startAngle = 0.0;
    double m_endAngle = 0.0;
    double m_spacing = 0.0;
    PvDbObjectId m_arc;
    mutable std::mutex m_layoutMutex;
    mutable std::optional<std::vector<PvDbArcAlignedCharLayout>> m_layout;
    mutable bool m_reportedNoRoom = false;
};
