/// What the entities of a block draw, as far as a picture needs to know to leave some of them out where they would
/// not change it: how far they reach, and which of its references to other blocks a later one draws over.
#pragma once

#include "kernel/db/PvDbObjectId.h"
#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/geometry/PvGeMatrix3d.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class PvDbBlockReference;
class PvDbBlockTableRecord;
class PvDbEntity;

class PvDbBlockReach
{
public:
    /// Worked out once for each picture on each thread, as far as it is asked, and only for a block that the picture
    /// draws more than once: null the first time. Nothing changes a drawing while a picture of it is drawn.
    static PvDbBlockReach* ofRedrawn(const PvDbBlockTableRecord& block, std::uint64_t picture);

    /// In the block's own coordinates, its base point not counted: a box that holds all that its entities draw. None
    /// where one of them may draw beyond its extents or has none, or where the blocks nest in a cycle or too deep.
    const std::optional<PvGeExtents3d>& box();
    /// Whether every entity draws opaque, or takes the opacity of the reference that draws the block, down through the
    /// blocks and attributes of the references that it holds: what blends draws darker each time it is drawn. Not where
    /// the blocks nest in a cycle or too deep.
    bool isOpaque();
    /// Whether it holds a reference to another block, whose entities it would be worth leaving out.
    bool nestsReferences() const { return m_nestsReferences; }
    /// By the order in which the block draws its entities: those that are references which a later reference of the
    /// block repeats, of the same block with the same properties and nothing of their own. In one pixel, the later
    /// lights what the earlier would, and hides it. Null when there are none.
    const std::vector<bool>* drawnOver() const { return m_drawsOverAny ? &m_isDrawnOver : nullptr; }

    /// By the same order: references that the next entity repeats in the same place, which draws the same pixels
    /// over them. Null when there are none.
    const std::vector<bool>* repeatedInPlace() const
    {
        return m_repeatedInPlace.empty() ? nullptr : &m_repeatedInPlace;
    }

    /// What a picture needs to know of one of its entities to leave it out where later ones draw over all that it would
    /// light.
    struct Part {
        /// In the block's coordinates; invalid for an entity that cannot be opened.
        PvGeExtents3d box;
        /// Of the block that a plain reference draws, under placementOf; null for every other entity.
        PvDbBlockReach* nested = nullptr;
        std::uint32_t placement = 0;
        /// The same for references that draw alike wherever they lie, and for no other two entities.
        std::uint32_t look = 0;
        /// Of a line without thickness, which corners of the box are its ends, as segmentOf gives them: all that it
        /// draws, dashed or not, lies along the segment between them. kNoSegment for every other entity.
        std::uint8_t segment = kNoSegment;
    };
    static constexpr std::uint8_t kNoSegment = 0;
    /// The ends of a part that is a line, in the block's coordinates, the one of least x first (of least y where
    /// both have the same x).
    static std::optional<std::array<PvGePoint3d, 2>> segmentOf(const Part& part);
    /// By the order in which the block draws its entities, as box() measured them: empty where it found no box.
    std::span<const Part> parts() const { return m_parts; }
    const PvGeMatrix3d& placementOf(const Part& part) const { return m_placements[part.placement]; }
    /// How many entities a draw of the block draws, down through the blocks that its references draw, where box()
    /// found a box; at most kManyEntities.
    std::uint64_t drawnEntities() const { return m_drawnEntities; }
    static constexpr std::uint64_t kManyEntities = std::uint64_t{1} << 62;

private:
    explicit PvDbBlockReach(const PvDbBlockTableRecord& block);
    /// Of the picture that ofRedrawn began.
    static PvDbBlockReach& of(const PvDbBlockTableRecord& block);
    /// Notes what a reference that it holds draws beside its entities: its attributes, and its block.
    void noteNested(const PvDbBlockReference& reference);
    /// A box that holds what the entity draws, in the coordinates of its block, and what else the part needs.
    std::optional<PvGeExtents3d> reachOf(const PvDbEntity& entity, Part& part);

    const PvDbBlockTableRecord* m_block;
    std::optional<std::optional<PvGeExtents3d>> m_box;
    bool m_isMeasuring = false;
    /// Of its own entities and the attributes of its references; isOpaque looks into the blocks too.
    bool m_isOpaqueHere = true;
    std::optional<bool> m_isOpaque;
    bool m_isTestingOpacity = false;
    /// Those that its references draw, each once.
    std::vector<PvDbObjectId> m_nestedBlocks;
    bool m_nestsReferences = false;
    bool m_drawsOverAny = false;
    std::vector<bool> m_isDrawnOver;
    /// The look of each entity, by its order, for its part.
    std::vector<std::uint32_t> m_looks;
    std::vector<Part> m_parts;
    std::vector<PvGeMatrix3d> m_placements;
    std::uint64_t m_drawnEntities = 0;
    std::vector<bool> m_repeatedInPlace;
};
