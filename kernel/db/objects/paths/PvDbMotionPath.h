/// Paths through a drawing: the motion path that a camera follows, and the named paths that it may use, along a
/// curve of the drawing or at one point.
#pragma once

#include "kernel/db/PvDbObject.h"
#include "kernel/geometry/PvGePoint3d.h"

#include <cstdint>
#include <memory>

class PvGeCurve3d;

/// Ties three objects together with two numbers and a flag, which nothing here gives a meaning.
class PvDbMotionPath : public PvDbObject
{
    PV_DECLARE_CLASS(PvDbMotionPath, PvDbObject);

public:
    struct Fields {
        PvDbObjectId objectId1;
        PvDbObjectId objectId2;
        PvDbObjectId objectId3;
        std::int32_t intValue1 = 30;
        std::int32_t intValue2 = 30;
        bool flag = false;
    };

    const Fields& path() const { return checked(m_fields); }
    void setPath(const Fields& fields);

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

private:
    Fields m_fields;
};

/// A path that hands out its course as a geometry curve. Each kind files a class version 1 before its fields; data
/// of another version stays a proxy of itself.
class PvDbNamedPath : public PvDbObject
{
    PV_DECLARE_CLASS(PvDbNamedPath, PvDbObject);

public:
    /// A new curve, or null where there is none to follow (NotApplicable in the original sense).
    std::unique_ptr<PvGeCurve3d> getGeometry() const;

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    PvDbNamedPath() = default;

    virtual std::unique_ptr<PvGeCurve3d> makeGeometry() const = 0;
    virtual void readDwgPath(PvDbDwgFiler& filer) = 0;
    virtual void writeDwgPath(PvDbDwgFiler& filer) const = 0;
    /// Every group of the subclass, after its version.
    virtual void readDxfPath(PvDbDxfFiler& filer, int code) = 0;
    virtual void writeDxfPath(PvDbDxfFiler& filer) const = 0;
};

/// Along a line, arc, circle, ellipse, polyline or spline of the drawing.
class PvDbCurvePath : public PvDbNamedPath
{
    PV_DECLARE_CLASS(PvDbCurvePath, PvDbNamedPath);

public:
    PvDbObjectId entityId() const { return checked(m_entityId); }
    void setEntityId(PvDbObjectId id);

protected:
    std::unique_ptr<PvGeCurve3d> makeGeometry() const override;
    void readDwgPath(PvDbDwgFiler& filer) override;
    void writeDwgPath(PvDbDwgFiler& filer) const override;
    void readDxfPath(PvDbDxfFiler& filer, int code) override;
    void writeDxfPath(PvDbDxfFiler& filer) const override;

private:
    PvDbObjectId m_entityId;
};

/// Stays at one point: its geometry is a segment that starts and ends there.
class PvDbPointPath : public PvDbNamedPath
{
    PV_DECLARE_CLASS(PvDbPointPath, PvDbNamedPath);

public:
    PvGePoint3d point() const { return checked(m_point); }
    void setPoint(const PvGePoint3d& point);

protected:
    std::unique_ptr<PvGeCurve3d> makeGeometry() const override;
    void readDwgPath(PvDbDwgFiler& filer) override;
    void writeDwgPath(PvDbDwgFiler& filer) const override;
    void readDxfPath(PvDbDxfFiler& filer, int code) override;
    void writeDxfPath(PvDbDxfFiler& filer) const override;

private:
    PvGePoint3d m_point;
};
