/// Lets a host take over how the drawables of a class draw.
#pragma once

#include "kernel/gi/PvGiDrawable.h"
#include "kernel/runtime/modules/PvRxOverrule.h"

/// Each operation passes the call on, to the next overrule or at last to the drawable itself.
class PvGiDrawableOverrule : public PvRxOverrule
{
    PV_DECLARE_CLASS(PvGiDrawableOverrule, PvRxOverrule);

    virtual PvGiAttributes setAttributes(const PvGiDrawable& subject, PvGiDrawableTraits* traits);
    virtual bool worldDraw(const PvGiDrawable& subject, PvGiWorldDraw& draw);
    virtual void viewportDraw(const PvGiDrawable& subject, PvGiViewportDraw& draw);
    virtual std::uint32_t viewportDrawFlags(const PvGiDrawable& subject, PvGiViewportDraw& draw);
    virtual PvGiDrawSupportFlags drawSupportFlags(const PvGiDrawable& subject);
};
