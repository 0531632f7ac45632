/// A recorded picture, which only the device that understands it can play.
#pragma once

#include "kernel/runtime/PvRxObject.h"

class PvGiMetafile : public PvRxObject
{
    PV_DECLARE_CLASS(PvGiMetafile, PvRxObject);
};
