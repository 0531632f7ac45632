/// Gives the traits another fill type while it lives, and then the one they had.
#pragma once

#include "kernel/gi/PvGiFlags.h"
#include "kernel/gi/traits/PvGiSubEntityTraits.h"

/// Whether a regeneration of that kind is for a view that hides lines or shades faces, which draws every face as a
/// face, filled or not: there a face hides what lies behind it.
constexpr bool pvGiDrawsFacesAsFaces(PvGiRegenType regen)
{
    return regen == PvGiRegenType::HideOrShade || regen == PvGiRegenType::Render;
}

using PvGiFillTypeScope =
    PvGiTraitScope<PvGiFillType, &PvGiSubEntityTraits::fillType, &PvGiSubEntityTraits::setFillType>;
