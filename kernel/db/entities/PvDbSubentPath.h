/// How a part of an entity, such as one stroke of a hatch, is named: the entity, and the kind and number of the part.
#pragma once

#include "kernel/db/PvDbObjectId.h"
#include "kernel/runtime/PvArray.h"

#include <cstdint>

/// The kinds of parts, by the numbers that hosts use for them.
/// Class: a part that the entity's own class numbers, such as a leader line of a multileader.
enum class PvDbSubentType : std::int32_t { Null = 0, Face = 1, Edge = 2, Vertex = 3, Class = 5 };

struct PvDbSubentId {
    PvDbSubentType type = PvDbSubentType::Null;
    /// Counted from 1 by the entities that number their parts.
    std::int64_t index = 0;

    bool operator==(const PvDbSubentId&) const = default;
};

/// The entity last, after the block references that it is drawn through.
struct PvDbFullSubentPath {
    PvArray<PvDbObjectId> objectIds;
    PvDbSubentId subentId;

    bool operator==(const PvDbFullSubentPath&) const = default;
};
