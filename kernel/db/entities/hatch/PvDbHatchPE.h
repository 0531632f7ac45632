/// What a host can attach to the hatch's class to measure hatches its own way.
#pragma once

#include "kernel/runtime/PvRxObject.h"

#include <optional>

class PvDbHatch;

/// Nothing here attaches one; a hatch without one measures itself.
class PvDbHatchPE : public PvRxObject
{
    PV_DECLARE_CLASS(PvDbHatchPE, PvRxObject);

    /// The extension attached to the hatch's class, found through its parents; null when there is none.
    static PvDbHatchPE* cast(const PvRxObject& object);

    /// The area of the hatch's loops; nothing when it cannot be measured.
    virtual std::optional<double> getArea(const PvDbHatch& hatch) const = 0;
};
