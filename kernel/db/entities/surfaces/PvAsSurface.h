/// The analytic kinds of an auto-surface body's surface, which are filed and not evaluated.
#pragma once

#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/geometry/PvGeVector3d.h"
#include "kernel/runtime/PvArray.h"

#include <cstdint>
#include <memory>

class PvDbDwgFiler;
class PvDbDxfFiler;

class PvAsSurface
{
public:
    enum Kind : std::int16_t { kUndefined, kCylinder, kCone, kSphere, kTorus, kRevolve };

    /// Null for a number that is no kind.
    static std::unique_ptr<PvAsSurface> create(int kindNumber);

    virtual ~PvAsSurface() = default;
    virtual Kind kindNumber() const = 0;
    virtual void readDwg(PvDbDwgFiler& filer) = 0;
    virtual void writeDwg(PvDbDwgFiler& filer) const = 0;
    /// Takes the groups it knows to the end of the subclass, passing over others.
    virtual void readDxf(PvDbDxfFiler& filer) = 0;
    /// The kind number first: group 72, or 73 for the undefined kind.
    void writeDxf(PvDbDxfFiler& filer) const;

protected:
    virtual void writeDxfFields(PvDbDxfFiler& filer) const = 0;
};

class PvAsUndefined final : public PvAsSurface
{
public:
    Kind kindNumber() const override { return kUndefined; }
    void readDwg(PvDbDwgFiler& filer) override;
    void writeDwg(PvDbDwgFiler& filer) const override;
    void readDxf(PvDbDxfFiler& filer) override;

    std::int16_t value74 = 0;
    std::int16_t value75 = 0;
    double value41 = 0.0;

protected:
    void writeDxfFields(PvDbDxfFiler& filer) const override;
};

/// A placement and the values of groups 42 to 44 that its kind has.
class PvAsAnalyticSurface : public PvAsSurface
{
public:
    void readDwg(PvDbDwgFiler& filer) override;
    void writeDwg(PvDbDwgFiler& filer) const override;
    void readDxf(PvDbDxfFiler& filer) override;

    /// Zero for a group that the kind does not have.
    double value(int code) const;
    void setValue(int code, double value);

    PvGePoint3d point10;
    PvGeVector3d vector11;
    PvGeVector3d vector12;
    double angle50 = 0.0;
    double angle51 = 0.0;

protected:
    static constexpr int kFirstValueCode = 42;
    static constexpr int kValueCodeCount = 3;

    /// Whether the kind has group 42 + i.
    virtual bool hasValue(int index) const = 0;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

private:
    double m_values[kValueCodeCount] = {};
};

class PvAsCylinder final : public PvAsAnalyticSurface
{
public:
    Kind kindNumber() const override { return kCylinder; }

protected:
    bool hasValue(int index) const override { return index != 1; }
};

class PvAsCone final : public PvAsAnalyticSurface
{
public:
    Kind kindNumber() const override { return kCone; }

protected:
    bool hasValue(int) const override { return true; }
};

class PvAsSphere final : public PvAsAnalyticSurface
{
public:
    Kind kindNumber() const override { return kSphere; }

protected:
    bool hasValue(int index) const override { return index == 0; }
};

class PvAsTorus final : public PvAsAnalyticSurface
{
public:
    Kind kindNumber() const override { return kTorus; }

protected:
    bool hasValue(int index) const override { return index != 2; }
};

/// A NURBS profile turned about an axis.
class PvAsRevolve final : public PvAsSurface
{
public:
    Kind kindNumber() const override { return kRevolve; }
    void readDwg(PvDbDwgFiler& filer) override;
    void writeDwg(PvDbDwgFiler& filer) const override;
    /// More weights than control points are refused with InvalidIndex.
    void readDxf(PvDbDxfFiler& filer) override;

    PvGePoint3d point10;
    PvGeVector3d vector11;
    double angle50 = 0.0;
    double angle51 = 0.0;
    std::int16_t value75 = 0;
    PvArray<double> knots;
    PvArray<PvGePoint3d> controlPoints;
    /// Empty when the profile is not rational.
    PvArray<double> weights;

protected:
    void writeDxfFields(PvDbDxfFiler& filer) const override;
};
