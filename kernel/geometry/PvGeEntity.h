/// The bases of all curves, surfaces and points on them.
#pragma once

#include "kernel/geometry/PvGeEntityKind.h"
#include "kernel/geometry/PvGePoint3d.h"

#include <memory>

class PvGeEntity
{
public:
    virtual ~PvGeEntity() = default;

    virtual PvGeEntityKind type() const = 0;
    bool isKindOf(PvGeEntityKind kind) const { return pvgeIsKindOf(type(), kind); }

protected:
    PvGeEntity() = default;
    PvGeEntity(const PvGeEntity&) = default;
    PvGeEntity& operator=(const PvGeEntity&) = default;

    /// Reports that this kind of entity lacks an operation, named like u"PvGeCurve3d::area". It throws, unless the
    /// error callback returns.
    void reportNotImplemented(std::u16string_view method) const;
};

/// An operation that a kind does not override reports NotImplementedYet; isEqualTo just answers false.
class PvGeEntity2d : public PvGeEntity
{
public:
    virtual std::unique_ptr<PvGeEntity2d> copy() const;
    /// False for an entity of another kind.
    virtual bool isEqualTo(const PvGeEntity2d& other, const PvGeTolerance& tol = {}) const;
    virtual bool isOn(const PvGePoint2d& point, const PvGeTolerance& tol = {}) const;
    virtual PvGeEntity2d& transformBy(const PvGeMatrix2d& matrix);

    PvGeEntity2d& translateBy(const PvGeVector2d& offset);
    PvGeEntity2d& rotateBy(double angle, const PvGePoint2d& center = {});
    PvGeEntity2d& scaleBy(double factor, const PvGePoint2d& center = {});
    /// About the line through `point` along `direction`.
    PvGeEntity2d& mirror(const PvGePoint2d& point, const PvGeVector2d& direction);
};

/// An operation that a kind does not override reports NotImplementedYet.
class PvGeEntity3d : public PvGeEntity
{
public:
    virtual std::unique_ptr<PvGeEntity3d> copy() const;
    /// False for an entity of another kind.
    virtual bool isEqualTo(const PvGeEntity3d& other, const PvGeTolerance& tol = {}) const;
    virtual bool isOn(const PvGePoint3d& point, const PvGeTolerance& tol = {}) const;
    virtual PvGeEntity3d& transformBy(const PvGeMatrix3d& matrix);

    PvGeEntity3d& translateBy(const PvGeVector3d& offset);
    PvGeEntity3d& rotateBy(double angle, const PvGeVector3d& axis, const PvGePoint3d& center = {});
    PvGeEntity3d& scaleBy(double factor, const PvGePoint3d& center = {});
    PvGeEntity3d& mirror(const PvGePlane& plane);
};

/// A copy of the entity, of its actual kind, held as the type by which the caller knows it.
template <class Entity>
std::unique_ptr<Entity> pvgeCopy(const Entity& entity)
{
    return std::unique_ptr<Entity>(static_cast<Entity*>(entity.copy().release()));
}
