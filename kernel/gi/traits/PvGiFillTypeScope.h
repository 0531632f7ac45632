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

class [[nodiscard]] PvGiFillTypeScope
{
public:
    PvGiFillTypeScope(PvGiSubEntityTraits& traits, PvGiFillType fillType) : m_traits(traits), m_saved(traits.fillType())
    {
        traits.setFillType(fillType);
    }
    PvGiFillTypeScope(const PvGiFillTypeScope&) = delete;
    PvGiFillTypeScope& operator=(const PvGiFillTypeScope&) = delete;
    ~PvGiFillTypeScope() { m_traits.setFillType(m_saved); }

private:
    PvGiSubEntityTraits& m_traits;
    const PvGiFillType m_saved;
};
