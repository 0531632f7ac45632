#include "kernel/db/entities/PvDbPlanarEntity.h"

#include "kernel/db/filers/PvDbFiler.h"
#include "kernel/runtime/PvMessage.h"

PvGeVector3d pvDbValidateNormal(const PvGeVector3d& normal, const PvDbFiler& filer)
{
    constexpr double kLengthTolerance = 1e-8;
    constexpr double kShortest = 2e-8;

    const double length = normal.length();
    if (std::abs(length - 1) <= kLengthTolerance)
        return normal;

    const bool hasDirection = std::isfinite(length) && length >= kShortest;
    filer.reportRepair(pvFormatMessage(PvMessage::NormalDirection, normal.x, normal.y, normal.z),
                       pvMessageText(PvMessage::Invalid),
                       pvMessageText(hasDirection ? PvMessage::Normalized : PvMessage::SetToZAxis));
    return hasDirection ? normal / length : PvGeVector3d::kZAxis;
}
