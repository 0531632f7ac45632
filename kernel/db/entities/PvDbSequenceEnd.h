/// The entity that closes a run of vertices or attributes.
#pragma once

#include "kernel/db/entities/PvDbEntity.h"

class PvDbSequenceEnd : public PvDbEntity
{
    PV_DECLARE_CLASS(PvDbSequenceEnd, PvDbEntity);

    PvDbEntityRole role() const override { return PvDbEntityRole::Marker; }
};
