/// The objects of a drawing's render environment, which views light their scenes with. A module of that name knows
/// them; none is built in, so drawings here have none.
#pragma once

#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvRxArrayIterator.h"
#include "kernel/runtime/modules/PvRxModule.h"

class PvDbDatabase;

/// What the render environment module offers.
class PvAveModule : public PvRxModule
{
    PV_DECLARE_CLASS(PvAveModule, PvRxModule);

    /// Appends the drawing's render environment objects.
    virtual void renderEnvironmentObjects(PvDbDatabase& drawing, PvArray<PvSmartPtr<PvRxObject>>& objects) = 0;
};

inline constexpr PvStringView kRenderEnvironmentModule = u"ZO_Red";

/// The drawing's render environment objects, from their first; null when the module is missing or knows none.
PvSmartPtr<PvRxArrayIterator> pvRenderEnvironmentObjects(PvDbDatabase& drawing);
