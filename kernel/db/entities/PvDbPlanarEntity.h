/// The normal and the thickness of entities that lie in a plane, and the check of normals that files give.
#pragma once

#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/geometry/PvGeMatrix3d.h"

/// The vector made a unit vector, or the Z axis if it has no direction. A repair is reported through the filer.
PvGeVector3d pvDbValidateNormal(const PvGeVector3d& normal, const PvDbFiler& filer);

/// `class PvDbCircle : public PvDbPlanarEntity<PvDbCurve>`; the parent in PV_DECLARE_CLASS stays PvDbCurve.
template <class Base>
class PvDbPlanarEntity : public Base
{
public:
    const PvGeVector3d& normal() const { return this->checked(m_normal); }
    /// Normalises; a zero vector throws InvalidInput.
    void setNormal(const PvGeVector3d& normal)
    {
        this->checkWriteAccess();
        m_normal = normal.normal();
    }
    /// For normals that come from a file.
    void setValidatedNormal(const PvGeVector3d& normal, const PvDbFiler& filer)
    {
        m_normal = pvDbValidateNormal(normal, filer);
    }

    double thickness() const override { return this->checked(m_thickness); }
    void setThickness(double thickness) override
    {
        this->checkWriteAccess();
        m_thickness = thickness;
    }

protected:
    /// Carries the normal along and scales the thickness. A normal that would vanish stays as it is.
    void transformNormalAndThickness(const PvGeMatrix3d& matrix)
    {
        const PvGeVector3d extrusion = matrix * m_normal;
        const double length = extrusion.length();
        m_thickness *= length;
        if (length > kPvEpsilon)
            m_normal = extrusion / length;
    }

    PvGeVector3d m_normal = PvGeVector3d::kZAxis;
    double m_thickness = 0.0;
};
