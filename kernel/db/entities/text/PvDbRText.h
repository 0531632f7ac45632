/// Text that a drawing takes from elsewhere: the contents of a text file, or the value of a DIESEL expression,
/// laid out as multiline text at a position, in a plane, with a rotation, a height and a text style.
#pragma once

#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/geometry/PvGePoint3d.h"

#include <mutex>

class PvDbMText;

class PvDbRText : public PvDbEntity
{
    PV_DECLARE_CLASS(PvDbRText, PvDbEntity);

    enum Flag : std::int16_t { kDieselExpression = 1, kInterpretsFormatCodes = 2 };

    /// What is shown in the entity's place when its file cannot be read.
    static constexpr PvStringView kFileOpenError = u"RTEXT: file open error";
    /// The largest file that an RText shows.
    static constexpr std::int64_t kMostFileBytes = 1 << 20;

    PvGePoint3d position() const { return checked(m_position); }
    void setPosition(const PvGePoint3d& position);
    PvGeVector3d normal() const { return checked(m_normal); }
    void setNormal(const PvGeVector3d& normal);
    double rotation() const { return checked(m_rotation); }
    void setRotation(double rotation);
    /// Near 0 means the text style's height.
    double height() const { return checked(m_height); }
    void setHeight(double height);
    std::int16_t flags() const { return checked(m_flags); }
    void setFlags(std::int16_t flags);
    /// The file's name, or the expression.
    PvString contents() const { return checked(m_contents); }
    void setContents(PvStringView contents);
    /// The database's standard text style while none is set.
    PvDbObjectId textStyle() const;
    void setTextStyle(PvDbObjectId id);

    /// The text that the entity shows. A file is taken only by a name that the host finds beside the drawing or in
    /// its search folders, without a folder of its own to climb out of them, and only when it is a regular file of
    /// at most kMostFileBytes; otherwise the text is kFileOpenError. An expression shows its DIESEL value for the
    /// drawing, an error of it as DIESEL writes one ("$?" and the like), and nothing outside a drawing.
    PvString displayString() const;
    /// The same, and where a file's text is not shown, why, unless the host has heard it already.
    PvString displayString(PvString& failure) const;

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    bool doWorldDraw(PvGiWorldDraw& draw) const override;
    /// Moves the position and the plane and turns the rotation with them; CannotScaleNonUniformly for a matrix
    /// that is not uniformly scaled and orthogonal, which its copy refuses as well.
    PvResult doTransformBy(const PvGeMatrix3d& matrix) override;
    std::optional<PvGeExtents3d> doGetGeomExtents() const override;
    void doClose() override;
    /// R14 and older files get the texts that it draws.
    Replacement replacementForSave(const PvDbConversion& to) override;

private:
    /// The multiline text of the display string, read once until the entity changes.
    PvSmartPtr<PvDbMText> layout() const;
    void clearLayout();

    PvDbObjectId m_textStyle;
    PvGeVector3d m_normal = PvGeVector3d::kZAxis;
    PvGePoint3d m_position;
    double m_rotation = 0.0;
    double m_height = 0.2;
    std::int16_t m_flags = 0;
    PvString m_contents;
    mutable std::mutex m_layoutMutex;
    mutable PvSmartPtr<PvDbMText> m_layout;
    /// Why the layout does not show the text of its file; empty where it does, or where the host has heard why.
    mutable PvString m_fileFailure;
};
