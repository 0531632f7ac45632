/// A walk over objects that leaves open how they are kept.
#pragma once

#include "kernel/runtime/PvRxObject.h"

class PvRxIterator : public PvRxObject
{
    PV_DECLARE_CLASS(PvRxIterator, PvRxObject);

    virtual bool done() const = 0;
    /// Steps forward and answers whether an object is left.
    virtual bool next() = 0;
    /// The current object, or null when there is none or it cannot be had.
    virtual PvSmartPtr<PvRxObject> object() const = 0;
};
