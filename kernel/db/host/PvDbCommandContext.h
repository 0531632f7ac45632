/// The context of a command that works on a drawing.
#pragma once

#include "kernel/runtime/editor/PvEdCommand.h"

class PvDbDatabase;

class PvDbCommandContext : public PvEdCommandContext
{
    PV_DECLARE_CLASS(PvDbCommandContext, PvEdCommandContext);

    /// The drawing that the command works on.
    virtual PvDbDatabase& database() = 0;
};
