/// The protocol through which a dimension has its block built anew from its points and its style.
#pragma once

#include "kernel/runtime/PvRxObject.h"
#include "kernel/runtime/PvString.h"

class PvDbDimension;
class PvDbDimensionObjectContextData;
class PvDimRecomputor;

/// Attached to each dimension class by the module "RecomputeDimBlock"; a dimension finds it on its class. The
/// dimension must be open; each operation works on the dimension's style with its overrides, in a record of its own.
class PvDbDimensionRecomputePE : public PvRxObject
{
    PV_DECLARE_CLASS(PvDbDimensionRecomputePE, PvRxObject);

    /// The extension of the object's class, found through its parents; null when the module is not loaded.
    static PvDbDimensionRecomputePE* cast(const PvRxObject& object);

    /// Measures the dimension anew and stores the measurement; the block is not touched. Errors reach the caller.
    virtual void updateMeasurement(PvDbDimension& dimension) const = 0;
    /// Builds the block of the dimension, or of the data's annotation scale. False when a PvError stopped the build,
    /// which leaves the block and the measurement as they were; the caller decides whether to report it.
    virtual bool recomputeDimBlock(PvDbDimension& dimension, PvDbDimensionObjectContextData* data) const = 0;
    /// The text that the dimension would show for that measurement and text override; the dimension is not changed.
    virtual PvString formatMeasurement(PvDbDimension& dimension, double measurement, PvStringView text) const = 0;
    /// A new recomputor of the extension's kind.
    virtual PvSmartPtr<PvDimRecomputor> createRecomputor() const = 0;
};
