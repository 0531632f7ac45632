/// An overrule that counts the world draws of the drawables of the classes that it overrules, and the times they set
/// their traits, and lets them draw: what a picture costs, told apart from the time it takes.
#pragma once

#include "kernel/gi/PvGiDrawableOverrule.h"

#include <atomic>

struct CountedDraws : PvGiDrawableOverrule {
    PvGiAttributes setAttributes(const PvGiDrawable& subject, PvGiDrawableTraits* traits) override
    {
        ++traitsSet;
        return PvGiDrawableOverrule::setAttributes(subject, traits);
    }
    bool worldDraw(const PvGiDrawable& subject, PvGiWorldDraw& draw) override
    {
        ++count;
        return PvGiDrawableOverrule::worldDraw(subject, draw);
    }

    // Counted on each thread that draws.
    std::atomic<int> count = 0;
    std::atomic<int> traitsSet = 0;
};
