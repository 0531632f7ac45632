/// The base of the objects into which drawables write their attributes.
#pragma once

#include <type_traits>

class PvGiSubEntityTraits;

/// Whoever wants to know about a layer, a light or a background makes the matching traits on the stack, hands them to
/// PvGiDrawable::setAttributes and reads them afterwards.
class PvGiDrawableTraits
{
public:
    virtual ~PvGiDrawableTraits() = default;

    /// Spares every entity a dynamic_cast.
    virtual PvGiSubEntityTraits* asSubEntityTraits() { return nullptr; }
};

/// `traits` as the kind that a drawable knows how to fill; null when they are of another kind, or null.
template <class Traits>
Traits* pvGiTraitsCast(PvGiDrawableTraits* traits)
{
    if constexpr (std::is_same_v<Traits, PvGiSubEntityTraits>)
        return traits ? traits->asSubEntityTraits() : nullptr;
    else
        return dynamic_cast<Traits*>(traits);
}
