#include "kernel/gi/PvGiDrawable.h"

#include "kernel/gi/PvGiDrawableOverrule.h"

PV_DEFINE_CLASS(PvGiDrawable, .name = u"AcGiDrawable", .isAbstract = true);
PV_DEFINE_CLASS(PvGiDrawableOverrule, .isAbstract = true);

PvGiAttributes PvGiDrawable::setAttributes(PvGiDrawableTraits* traits) const
{
    auto* const overrule = PvRxOverrule::first<PvGiDrawableOverrule>(*this);
    return overrule ? overrule->setAttributes(*this, traits) : doSetAttributes(traits);
}

bool PvGiDrawable::worldDraw(PvGiWorldDraw& draw) const
{
    auto* const overrule = PvRxOverrule::first<PvGiDrawableOverrule>(*this);
    return overrule ? overrule->worldDraw(*this, draw) : doWorldDraw(draw);
}

void PvGiDrawable::viewportDraw(PvGiViewportDraw& draw) const
{
    auto* const overrule = PvRxOverrule::first<PvGiDrawableOverrule>(*this);
    return overrule ? overrule->viewportDraw(*this, draw) : doViewportDraw(draw);
}

std::uint32_t PvGiDrawable::viewportDrawFlags(PvGiViewportDraw& draw) const
{
    auto* const overrule = PvRxOverrule::first<PvGiDrawableOverrule>(*this);
    return overrule ? overrule->viewportDrawFlags(*this, draw) : doViewportDrawFlags(draw);
}

PvGiDrawSupportFlags PvGiDrawable::drawSupportFlags() const
{
    auto* const overrule = PvRxOverrule::first<PvGiDrawableOverrule>(*this);
    return overrule ? overrule->drawSupportFlags(*this) : doDrawSupportFlags();
}

PvGiDrawSupportFlags PvGiDrawable::doDrawSupportFlags() const
{
    return PvGiDrawSupportFlags::fromBits(rxClass()->customFlags() & PvRxClassFlag::kDrawableMask);
}

PvGiAttributes PvGiDrawableOverrule::setAttributes(const PvGiDrawable& subject, PvGiDrawableTraits* traits)
{
    auto* const following = next<PvGiDrawableOverrule>(subject);
    return following ? following->setAttributes(subject, traits) : subject.doSetAttributes(traits);
}

bool PvGiDrawableOverrule::worldDraw(const PvGiDrawable& subject, PvGiWorldDraw& draw)
{
    auto* const following = next<PvGiDrawableOverrule>(subject);
    return following ? following->worldDraw(subject, draw) : subject.doWorldDraw(draw);
}

void PvGiDrawableOverrule::viewportDraw(const PvGiDrawable& subject, PvGiViewportDraw& draw)
{
    auto* const following = next<PvGiDrawableOverrule>(subject);
    return following ? following->viewportDraw(subject, draw) : subject.doViewportDraw(draw);
}

std::uint32_t PvGiDrawableOverrule::viewportDrawFlags(const PvGiDrawable& subject, PvGiViewportDraw& draw)
{
    auto* const following = next<PvGiDrawableOverrule>(subject);
    return following ? following->viewportDrawFlags(subject, draw) : subject.doViewportDrawFlags(draw);
}

PvGiDrawSupportFlags PvGiDrawableOverrule::drawSupportFlags(const PvGiDrawable& subject)
{
    auto* const following = next<PvGiDrawableOverrule>(subject);
    return following ? following->drawSupportFlags(subject) : subject.doDrawSupportFlags();
}
