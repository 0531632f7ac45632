/// Draws entities of the classes it overrules from the graphics that the program that wrote their file recorded
/// beside them, in place of their own data.
#pragma once

#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/db/proxies/PvDbProxyGraphics.h"
#include "kernel/gi/PvGiDrawableOverrule.h"

struct RecordedGraphics : PvGiDrawableOverrule {
    bool worldDraw(const PvGiDrawable& subject, PvGiWorldDraw& draw) override
    {
        const auto& entity = static_cast<const PvDbEntity&>(subject);
        PvDbProxyGraphics(entity.graphicsBuffer(), entity.database()).play(draw);
        ++played;
        return true;
    }

    int played = 0;
};
