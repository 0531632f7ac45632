/// The node of a block that references share: the block's graphics, recorded once for each combination of the
/// references' traits and scale, and played by every reference with that combination under its own placement.
#pragma once

#include "kernel/geometry/PvGeVector3d.h"
#include "kernel/gi/traits/PvGiSubEntityTraitsData.h"
#include "kernel/gs/model/PvGsMetafileHolder.h"

#include <map>
#include <memory>
#include <unordered_set>

/// What the block's graphics depend on beyond the block: the traits that its ByBlock and layer-0 entities take from
/// the reference, and how much the reference scales each axis. Scales and the linetype scale within 1e-10 are equal.
struct PvGsSharedDefinitionKey {
    PvDbStub* layer = nullptr;
    PvDbStub* lineType = nullptr;
    std::uint32_t color = 0;
    int lineWeight = 0;
    PvDbStub* material = nullptr;
    std::uint32_t transparency = 0;
    double lineTypeScale = 1.0;
    PvGeVector3d scale{1.0, 1.0, 1.0};
    /// Those of the traits while a plot is generated, else the defaults, which plot styles do not tell apart.
    int plotStyleNameType = 2;
    PvDbStub* plotStyleId = nullptr;

    static PvGsSharedDefinitionKey of(const PvGiSubEntityTraitsData& traits, const PvGeVector3d& scale,
                                      bool isPlotGeneration);
    /// The first difference decides, in the order above but for the doubles, which come after the transparency.
    bool operator<(const PvGsSharedDefinitionKey& other) const;
};

/// The block's graphics for one key, per view, in the block's own axes scaled by the key's scale and placed at the
/// world's origin. A reference plays them under its placement: its origin and its axes made unit vectors.
class PvGsSharedRefDefinition
{
public:
    /// By the view's model-local number.
    const PvGsMetafileHolder& metafiles() const { return m_metafiles; }
    void keep(std::int32_t localId, PvSmartPtr<PvGsEntityMetafile> metafile);
    /// Drops what the view's number keeps, if it depends on any of the facts.
    void invalidateForView(std::int32_t localId, PvGiViewDependencies changed);
    /// A removed definition serves no reference again; the recordings that play it are made anew.
    bool isRemoved() const { return m_isRemoved; }
    void markRemoved() { m_isRemoved = true; }

private:
    PvGsMetafileHolder m_metafiles;
    bool m_isRemoved = false;
};

class PvGsBlockNode
{
public:
    /// That of the key; a new one, which keeps nothing yet, the first time.
    const std::shared_ptr<PvGsSharedRefDefinition>& findOrCreateDefinition(const PvGsSharedDefinitionKey& key);
    /// Every definition is removed: for a change of the block.
    void releaseDefinitions();
    /// Drops what each definition recorded for the view's number that depends on any of the facts.
    void invalidateDefinitionsForView(std::int32_t localId, PvGiViewDependencies changed);
    std::size_t definitionCount() const { return m_definitions.size(); }
    /// The drawing that holds the block went: its definitions are released, and the node serves no reference again
    /// until it is made anew.
    void unload()
    {
        releaseDefinitions();
        m_isUnloaded = true;
    }
    bool isUnloaded() const { return m_isUnloaded; }

    /// A drawable that its definitions drew, directly or inside blocks that do not share: a change of it releases
    /// them. What the block holds is learnt as the definitions are recorded, and kept when they are released.
    void addMember(PvDbStub* drawableId) { m_members.insert(drawableId); }
    bool holds(PvDbStub* drawableId) const { return m_members.contains(drawableId); }
    /// The node keys of drawables whose recordings draw the block, shared or not: a change of the block makes them
    /// record again. Taking them forgets them, until they record the block again.
    void addUser(const void* nodeKey) { m_users.insert(nodeKey); }
    std::unordered_set<const void*> takeUsers() { return std::exchange(m_users, {}); }

private:
    std::map<PvGsSharedDefinitionKey, std::shared_ptr<PvGsSharedRefDefinition>> m_definitions;
    std::unordered_set<PvDbStub*> m_members;
    std::unordered_set<const void*> m_users;
    bool m_isUnloaded = false;
};
