/// The part of an entity that most entities never have, for the source files of PvDbEntity alone.
#pragma once

#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/gi/traits/PvGiMapper.h"

#include <array>

struct PvDbEntity::Rarities {
    /// In the order of PvDbVisualStyleKind.
    using VisualStyles = std::array<PvDbObjectId, 3>;

    /// These two are null unless their kind is ById.
    PvDbObjectId material;
    PvDbObjectId plotStyle;
    PvDbObjectId colorId;
    /// "BOOK$NAME"
    PvString colorKey;
    VisualStyles visualStyles;
    /// Shared between copies, and replaced whole.
    std::shared_ptr<const PvGiMapper> mapper;
    PvBinaryData graphics;
    Links links;
};

inline const PvDbEntity::Rarities& PvDbEntity::rarities() const
{
    static const Rarities kNone;
    return m_rarities ? *m_rarities : kNone;
}

/// Allocates nothing for a default value.
template <class Value>
void PvDbEntity::setRarity(Value Rarities::*member, const Value& value)
{
    if (m_rarities || value != rarities().*member)
        ensureRarities().*member = value;
}
