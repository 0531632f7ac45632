/// What a visual style drawable says of itself: its style.
#pragma once

#include "kernel/gi/traits/PvGiDrawableTraits.h"

class PvGiVisualStyle;

/// The drawable points these at its own style, which stays valid while it is open. The traits never own it.
struct PvGiVisualStyleTraits : PvGiDrawableTraits {
    const PvGiVisualStyle* visualStyleData = nullptr;
};
