#include "kernel/db/blocks/PvDbBlockReach.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/curves/PvDbPoint.h"
#include "kernel/db/entities/images/PvDbWipeout.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/layers/PvDbLayerTableRecord.h"
#include "kernel/db/tables/linetypes/PvDbLinetypeTableRecord.h"
#include "kernel/runtime/PvRecursionGuard.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <unordered_map>

namespace {

/// Of a part that is a line: its first end, of least x, lies at the box's greatest y, or z, rather than its least.
constexpr std::uint8_t kIsSegment = 1;
constexpr std::uint8_t kFallsAlongY = 2;
constexpr std::uint8_t kFallsAlongZ = 4;

/// Which corners of the box are the line's ends, where they are its corners.
std::uint8_t segmentWithin(const PvDbLine& line, const PvGeExtents3d& box)
{
    const PvGePoint3d& start = line.startPoint();
    const PvGePoint3d& end = line.endPoint();
    const bool isStartFirst = start.x < end.x || (start.x == end.x && start.y <= end.y);
    const PvGePoint3d& first = isStartFirst ? start : end;
    const PvGePoint3d& last = isStartFirst ? end : start;
    const PvGePoint3d& low = box.minPoint();
    const PvGePoint3d& high = box.maxPoint();
    const auto isSpan = [](double a, double b, double least, double most) {
        return std::min(a, b) == least && std::max(a, b) == most;
    };
    if (!isSpan(first.x, last.x, low.x, high.x) || !isSpan(first.y, last.y, low.y, high.y) ||
        !isSpan(first.z, last.z, low.z, high.z))
        return PvDbBlockReach::kNoSegment;
    return kIsSegment | (first.y > last.y ? kFallsAlongY : 0) | (first.z > last.z ? kFallsAlongZ : 0);
}

/// What a reference draws by: two that are alike draw alike.
struct ReferenceLook {
    PvDbObjectId block;
    PvDbEntityProperties properties;
    PvDbObjectId plotStyleName;
    PvDbObjectId material;

    bool operator==(const ReferenceLook& other) const
    {
        const PvDbEntityProperties& a = properties;
        const PvDbEntityProperties& b = other.properties;
        return block == other.block && plotStyleName == other.plotStyleName && material == other.material &&
               a.layer == b.layer && a.linetype == b.linetype && a.linetypeScale == b.linetypeScale &&
               a.color == b.color && a.transparency == b.transparency && a.lineWeight == b.lineWeight &&
               a.linetypeKind == b.linetypeKind && a.materialKind == b.materialKind &&
               a.plotStyleType == b.plotStyleType && a.visibility == b.visibility && a.shadowFlags == b.shadowFlags;
    }
};

/// Exactly, as a tolerance would let two places differ by a pixel of a large picture.
bool isSamePlace(const PvDbBlockPlacement& a, const PvDbBlockPlacement& b)
{
    const auto same = [](const auto& u, const auto& v) { return u.x == v.x && u.y == v.y && u.z == v.z; };
    return same(a.position, b.position) && same(a.normal, b.normal) && a.rotation == b.rotation &&
           a.scale.sx == b.scale.sx && a.scale.sy == b.scale.sy && a.scale.sz == b.scale.sz;
}

/// A reference that draws its block once and nothing of its own, where its placement says: no attributes, no clip, no
/// grid of copies, and not one far out in a tilted plane, which draws at the point that its file gave in the plane,
/// where its world point, which it shares with others near it, holds only the digits that the distance leaves.
const PvDbBlockReference* plainReference(const PvDbEntity& entity)
{
    if (entity.rxClass() != PvDbBlockReference::classDescriptor() || entity.extensionDictionary())
        return nullptr;
    const auto& reference = static_cast<const PvDbBlockReference&>(entity);
    return reference.attributeIterator().done() && !reference.filedPositionInPlane() ? &reference : nullptr;
}

/// The texts and shapes of a linetype lie where its pattern puts them, beyond the extents of what it dashes.
bool hasLinetypeSymbols(const PvDbDatabase* drawing)
{
    const auto table = drawing ? drawing->getLinetypeTableId().openObject<PvDbSymbolTable>() : nullptr;
    if (!table)
        return true;
    for (PvDbSymbolTableIterator walk = table->newIterator(); !walk.done(); walk.step()) {
        const auto linetype = walk.getRecordId().openObject<PvDbLinetypeTableRecord>();
        for (int dash = 0; linetype && dash < linetype->numDashes(); ++dash) {
            if (linetype->shapeNumberAt(dash) != 0 || !linetype->textAt(dash).isEmpty())
                return true;
        }
    }
    return false;
}

/// What is known of a block: how often it was drawn, and once drawn more than once, its reach.
struct Known {
    int draws = 0;
    std::unique_ptr<PvDbBlockReach> reach;
};

struct PictureMemo {
    std::uint64_t picture = 0;
    std::unordered_map<const PvDbBlockTableRecord*, Known> known;
    std::unordered_map<const PvDbDatabase*, bool> hasLinetypeSymbols;
    std::unordered_map<const PvDbStub*, bool> isLayerOpaque;
};

thread_local PictureMemo t_memo;

bool isLayerOpaque(PvDbObjectId layerId)
{
    const auto known = t_memo.isLayerOpaque.try_emplace(layerId.stub(), true);
    if (known.second) {
        const auto layer = layerId.openObject<PvDbLayerTableRecord>();
        known.first->second = !layer || layer->isOpaqueInEveryViewport();
    }
    return known.first->second;
}

/// An image's texels may be partly clear, and blend with what lies beneath; a wipeout covers with the background.
bool drawsOpaque(const PvDbEntity& entity)
{
    if (entity.isKindOf<PvDbRasterImage>() && !entity.isKindOf<PvDbWipeout>())
        return false;
    const PvCmTransparency transparency = entity.transparency();
    if (!transparency.isByLayer())
        return transparency.alpha() == PvCmTransparency::kOpaqueAlpha;
    return isLayerOpaque(entity.layerId());
}

void beginPicture(std::uint64_t picture)
{
    if (t_memo.picture == picture)
        return;
    t_memo.known.clear();
    t_memo.hasLinetypeSymbols.clear();
    t_memo.isLayerOpaque.clear();
    t_memo.picture = picture;
}

} // namespace

PvDbBlockReach* PvDbBlockReach::ofRedrawn(const PvDbBlockTableRecord& block, std::uint64_t picture)
{
    beginPicture(picture);
    Known& known = t_memo.known[&block];
    if (++known.draws < 2 && !known.reach)
        return nullptr;
    return &of(block);
}

PvDbBlockReach& PvDbBlockReach::of(const PvDbBlockTableRecord& block)
{
    Known& known = t_memo.known[&block];
    if (!known.reach)
        known.reach.reset(new PvDbBlockReach(block));
    return *known.reach;
}

PvDbBlockReach::PvDbBlockReach(const PvDbBlockTableRecord& block) : m_block(&block)
{
    std::vector<std::pair<std::size_t, ReferenceLook>> references;
    // Each look once: few, in the blocks of a fan, and past kMostLooks each further reference looks like no other.
    constexpr std::size_t kMostLooks = 64;
    std::vector<ReferenceLook> looks;
    // Kept open, as its placement is read beside the next one's.
    PvDbEntityPtr previous;
    std::size_t order = 0;
    for (PvDbObjectIterator walk = block.newIterator(true, false, true); !walk.done();
         walk.step(true, false), ++order) {
        m_looks.push_back(std::uint32_t(kMostLooks + order));
        PvDbEntityPtr entity = walk.entity();
        if (!entity) {
            previous = nullptr;
            continue;
        }
        m_isOpaqueHere = m_isOpaqueHere && drawsOpaque(*entity);
        if (entity->isKindOf<PvDbBlockReference>())
            noteNested(static_cast<const PvDbBlockReference&>(*entity));
        const PvDbBlockReference* const reference = plainReference(*entity);
        if (reference) {
            references.emplace_back(order, ReferenceLook{reference->blockTableRecord(), entity->storedProperties(),
                                                         entity->plotStyleNameId(), entity->materialId()});
            const ReferenceLook& look = references.back().second;
            const auto known = std::find(looks.begin(), looks.end(), look);
            if (known != looks.end())
                m_looks[order] = std::uint32_t(known - looks.begin());
            else if (looks.size() < kMostLooks) {
                m_looks[order] = std::uint32_t(looks.size());
                looks.push_back(look);
            }
            const auto& [before, lookBefore] =
                references.size() > 1 ? references[references.size() - 2] : references.back();
            if (previous && before + 1 == order && lookBefore == references.back().second &&
                isSamePlace(static_cast<const PvDbBlockReference&>(*previous).placement(), reference->placement())) {
                m_repeatedInPlace.resize(order, false);
                m_repeatedInPlace[order - 1] = true;
            }
        }
        previous = reference ? std::move(entity) : nullptr;
    }
    m_isDrawnOver.assign(order, false);
    if (!m_repeatedInPlace.empty())
        m_repeatedInPlace.resize(order, false);
    std::vector<const ReferenceLook*> later;
    for (auto each = references.rbegin(); each != references.rend(); ++each) {
        const ReferenceLook& look = each->second;
        const bool isRepeated =
            std::any_of(later.begin(), later.end(), [&](const ReferenceLook* other) { return *other == look; });
        m_isDrawnOver[each->first] = isRepeated;
        m_drawsOverAny = m_drawsOverAny || isRepeated;
        if (!isRepeated)
            later.push_back(&look);
    }
}

/// A point draws a figure as large as the view asks, and what is annotative draws as large as its viewport's scale
/// asks; what has no extents cannot be placed.
std::optional<PvGeExtents3d> PvDbBlockReach::reachOf(const PvDbEntity& entity, Part& part)
{
    if (entity.isKindOf<PvDbPoint>() || entity.isAnnotative())
        return std::nullopt;
    if (const PvDbBlockReference* reference = plainReference(entity)) {
        const auto block = reference->blockTableRecord().openObject<PvDbBlockTableRecord>();
        if (!block || block->isAnnotative())
            return std::nullopt;
        PvDbBlockReach& nested = of(*block);
        std::optional<PvGeExtents3d> box = nested.box();
        if (!box)
            return box;
        part.nested = &nested;
        part.placement = std::uint32_t(m_placements.size());
        m_placements.push_back(reference->blockTransform());
        box->transformBy(m_placements.back());
        return box;
    }
    // One that cannot be measured says so as it is drawn.
    std::optional<PvGeExtents3d> extents;
    try {
        extents = entity.getGeomExtents();
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (extents && entity.rxClass() == PvDbLine::classDescriptor() && entity.thickness() == 0)
        part.segment = segmentWithin(static_cast<const PvDbLine&>(entity), *extents);
    return extents;
}

std::optional<std::array<PvGePoint3d, 2>> PvDbBlockReach::segmentOf(const Part& part)
{
    if (part.segment == kNoSegment)
        return std::nullopt;
    const PvGePoint3d& low = part.box.minPoint();
    const PvGePoint3d& high = part.box.maxPoint();
    const bool fallsAlongY = (part.segment & kFallsAlongY) != 0;
    const bool fallsAlongZ = (part.segment & kFallsAlongZ) != 0;
    return std::array{PvGePoint3d(low.x, fallsAlongY ? high.y : low.y, fallsAlongZ ? high.z : low.z),
                      PvGePoint3d(high.x, fallsAlongY ? low.y : high.y, fallsAlongZ ? low.z : high.z)};
}

void PvDbBlockReach::noteNested(const PvDbBlockReference& reference)
{
    m_nestsReferences = true;
    for (PvDbObjectIterator walk = reference.attributeIterator(); !walk.done() && m_isOpaqueHere; walk.step()) {
        if (const PvDbEntityPtr attribute = walk.entity())
            m_isOpaqueHere = drawsOpaque(*attribute);
    }
    const PvDbObjectId block = reference.blockTableRecord();
    if (std::find(m_nestedBlocks.begin(), m_nestedBlocks.end(), block) == m_nestedBlocks.end())
        m_nestedBlocks.push_back(block);
}

bool PvDbBlockReach::isOpaque()
{
    if (m_isOpaque)
        return *m_isOpaque;
    // A block that nests itself, or nests too deep, may blend while it is tested.
    const PvRecursionGuard guard("test block opacity", m_block);
    if (m_isTestingOpacity || !guard)
        return false;
    m_isTestingOpacity = true;
    bool isOpaque = m_isOpaqueHere;
    for (auto each = m_nestedBlocks.begin(); isOpaque && each != m_nestedBlocks.end(); ++each) {
        const auto block = each->openObject<PvDbBlockTableRecord>();
        isOpaque = !block || of(*block).isOpaque();
    }
    m_isTestingOpacity = false;
    m_isOpaque = isOpaque;
    return isOpaque;
}

const std::optional<PvGeExtents3d>& PvDbBlockReach::box()
{
    if (m_box)
        return *m_box;
    static const std::optional<PvGeExtents3d> kNowhere;
    // A block that nests itself, or nests too deep, reaches nowhere while it is measured.
    const PvRecursionGuard guard("measure block", m_block);
    if (m_isMeasuring || !guard)
        return kNowhere;
    const PvDbDatabase* const drawing = m_block->database();
    const auto symbols = t_memo.hasLinetypeSymbols.try_emplace(drawing, false);
    if (symbols.second)
        symbols.first->second = hasLinetypeSymbols(drawing);
    if (symbols.first->second)
        return *(m_box = kNowhere);

    m_isMeasuring = true;
    PvGeExtents3d box;
    bool isBounded = true;
    std::size_t order = 0;
    for (PvDbObjectIterator walk = m_block->newIterator(true, false, true); !walk.done() && isBounded;
         walk.step(true, false), ++order) {
        Part& part = m_parts.emplace_back();
        part.look = order < m_looks.size() ? m_looks[order] : std::uint32_t(m_looks.size() + order);
        if (const PvDbEntityPtr entity = walk.entity()) {
            const std::optional<PvGeExtents3d> extents = reachOf(*entity, part);
            isBounded = extents && extents->isValidExtents();
            if (isBounded) {
                box.addExt(*extents);
                part.box = *extents;
                const std::uint64_t drawn = part.nested ? part.nested->drawnEntities() : 1;
                m_drawnEntities = std::min(kManyEntities, m_drawnEntities + drawn);
            }
        }
    }
    m_isMeasuring = false;
    m_box = isBounded && box.isValidExtents() ? std::optional(box) : std::nullopt;
    if (!*m_box) {
        m_parts.clear();
        m_placements.clear();
        m_drawnEntities = 0;
    }
    return *m_box;
}
