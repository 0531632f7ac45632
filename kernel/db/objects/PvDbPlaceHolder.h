/// An object without data, which gives a name in a dictionary an id.
#pragma once

#include "kernel/db/PvDbObject.h"

class PvDbPlaceHolder : public PvDbObject
{
    PV_DECLARE_CLASS(PvDbPlaceHolder, PvDbObject);

public:
    void writeDxfFields(PvDbDxfFiler& filer) const override;
};
