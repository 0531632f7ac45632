/// One symbol of a shape file, placed like a letter.
#pragma once

#include "kernel/db/entities/PvDbPlanarEntity.h"

/// DWG files name the shape by its file's style and its number, DXF files by its name alone. A shape known by its name
/// alone draws the first shape of that name in the drawing's shape files, and one known by its number alone is named
/// by its style's shape file.
class PvDbShape : public PvDbPlanarEntity<PvDbEntity>
{
    PV_DECLARE_CLASS(PvDbShape, PvDbEntity);

    /// In world coordinates.
    const PvGePoint3d& position() const { return checked(m_position); }
    double size() const { return checked(m_size); }
    double rotation() const { return checked(m_rotation); }
    double widthFactor() const { return checked(m_widthFactor); }
    double oblique() const { return checked(m_oblique); }
    void setPosition(const PvGePoint3d& position);
    void setSize(double size);
    void setRotation(double angle);
    void setWidthFactor(double factor);
    void setOblique(double angle);

    /// Zero or null where the file gave none.
    std::uint16_t shapeNumber() const;
    PvDbObjectId styleId() const;
    /// The name that the file gave, else the one that the style's shape file gives the number; empty where neither
    /// names the shape.
    PvString name() const;
    void setShapeNumber(std::uint16_t number);
    void setStyleId(PvDbObjectId id);
    void setName(PvString name);

    PvDbPlanarity getPlane(PvGePlane& plane) const override;

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;
    void writeDxfFieldsR12(PvDbDxfFiler& filer) const override;

protected:
    bool doWorldDraw(PvGiWorldDraw& draw) const override;
    PvResult doTransformBy(const PvGeMatrix3d& matrix) override;

private:
    PvGeMatrix3d placement() const;
    void writeShapeGroups(PvDbDxfFiler& filer) const;

    PvGePoint3d m_position;
    double m_size = 1.0;
    double m_rotation = 0.0;
    double m_widthFactor = 1.0;
    double m_oblique = 0.0;
    std::uint16_t m_number = 0;
    PvDbObjectId m_styleId;
    PvString m_name;
};
