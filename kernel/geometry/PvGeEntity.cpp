#include "kernel/geometry/PvGeEntity.h"

#include "kernel/geometry/PvGeError.h"
#include "kernel/geometry/PvGeMatrix2d.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/runtime/PvError.h"

void PvGeEntity::reportNotImplemented(std::u16string_view method) const
{
    try {
        pvgeReportError(PvResult::NotImplementedYet);
    } catch (const PvError& error) {
        if (error.code() != PvResult::NotImplementedYet)
            throw;
        throw PvError(error.code(),
                      pvFormat(u"%s method %s for Ge type %s", error.message(), method, pvgeEntityTypeName(type())));
    }
}

std::unique_ptr<PvGeEntity2d> PvGeEntity2d::copy() const
{
    reportNotImplemented(u"PvGeEntity2d::copy");
    return nullptr;
}

bool PvGeEntity2d::isEqualTo(const PvGeEntity2d&, const PvGeTolerance&) const
{
    return false;
}

bool PvGeEntity2d::isOn(const PvGePoint2d&, const PvGeTolerance&) const
{
    reportNotImplemented(u"PvGeEntity2d::isOn");
    return false;
}

PvGeEntity2d& PvGeEntity2d::transformBy(const PvGeMatrix2d&)
{
    reportNotImplemented(u"PvGeEntity2d::transformBy");
    return *this;
}

PvGeEntity2d& PvGeEntity2d::translateBy(const PvGeVector2d& offset)
{
    return transformBy(PvGeMatrix2d::translation(offset));
}

PvGeEntity2d& PvGeEntity2d::rotateBy(double angle, const PvGePoint2d& center)
{
    return transformBy(PvGeMatrix2d::rotation(angle, center));
}

PvGeEntity2d& PvGeEntity2d::scaleBy(double factor, const PvGePoint2d& center)
{
    return transformBy(PvGeMatrix2d::scaling(factor, center));
}

PvGeEntity2d& PvGeEntity2d::mirror(const PvGePoint2d& point, const PvGeVector2d& direction)
{
    return transformBy(PvGeMatrix2d::mirroring(point, direction));
}

std::unique_ptr<PvGeEntity3d> PvGeEntity3d::copy() const
{
    reportNotImplemented(u"PvGeEntity3d::copy");
    return nullptr;
}

bool PvGeEntity3d::isEqualTo(const PvGeEntity3d& other, const PvGeTolerance&) const
{
    if (other.type() == type())
        reportNotImplemented(u"PvGeEntity3d::isEqualTo");
    return false;
}

bool PvGeEntity3d::isOn(const PvGePoint3d&, const PvGeTolerance&) const
{
    reportNotImplemented(u"PvGeEntity3d::isOn");
    return false;
}

PvGeEntity3d& PvGeEntity3d::transformBy(const PvGeMatrix3d&)
{
    reportNotImplemented(u"PvGeEntity3d::transformBy");
    return *this;
}

PvGeEntity3d& PvGeEntity3d::translateBy(const PvGeVector3d& offset)
{
    return transformBy(PvGeMatrix3d::translation(offset));
}

PvGeEntity3d& PvGeEntity3d::rotateBy(double angle, const PvGeVector3d& axis, const PvGePoint3d& center)
{
    return transformBy(PvGeMatrix3d::rotation(angle, axis, center));
}

PvGeEntity3d& PvGeEntity3d::scaleBy(double factor, const PvGePoint3d& center)
{
    return transformBy(PvGeMatrix3d::scaling(factor, center));
}

PvGeEntity3d& PvGeEntity3d::mirror(const PvGePlane& plane)
{
    return transformBy(PvGeMatrix3d::mirroring(plane));
}
