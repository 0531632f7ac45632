#include "import/dwf/w3d/W3dModelImport.h"

#include "import/dwf/w2d/PvDwfSheetReader.h"
#include "import/dwf/w3d/W3dHandlers.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/tables/PvDbBlockTable.h"
#include "kernel/db/tables/PvDbSymbolNames.h"
#include "kernel/runtime/PvRecursionGuard.h"
#include "kernel/runtime/text/PvCodePage.h"

namespace {

/// Segments of these names hold what others refer to: their blocks get no reference where they are opened.
constexpr PvStringView kIncludeLibrary = u"_Include Library_";
constexpr PvStringView kStyleLibrary = u"_Style Library_";
/// The name that the block table numbers as an anonymous block.
constexpr PvStringView kAnonymousBlock = u"*U";
/// What a block name cannot hold becomes this.
constexpr char16_t kReplacement = u'_';

/// Segment names are narrow text of the system's own code page.
PvString segmentKey(const std::string& name)
{
    return pvNarrowToWide(PvCodePageIndex::Current, name);
}

/// The key with "/", "\" and "?" made "_", as is every other character that a block name cannot hold.
PvString blockNameOf(const PvString& key)
{
    std::u16string name(key.view());
    for (char16_t& c : name)
        if (c == u'/' || c == u'\\' || c == u'?')
            c = kReplacement;
    for (int at = pvDbFindInvalidSymbolChar(name, false); at >= 0; at = pvDbFindInvalidSymbolChar(name, false))
        name[static_cast<std::size_t>(at)] = kReplacement;
    return PvString(std::move(name));
}

/// Takes the entity out of the segment's list. It came last, as a rule: one that its segment refuses is taken out
/// as it comes.
void forget(W3dSegmentState& segment, PvDbObjectId id)
{
    if (!segment.entities.empty() && segment.entities.back() == id)
        segment.entities.pop_back();
    else
        std::erase(segment.entities, id);
}

} // namespace

W3dSegmentState::~W3dSegmentState()
{
    std::shared_ptr<W3dSegmentState> next = std::move(parent);
    while (next && next.use_count() == 1)
        next = std::exchange(next->parent, nullptr);
}

W3dModelImport::W3dModelImport(PvDbDatabase& database, PvDwfSheetReader& sheets)
    : m_database(database), m_sheets(sheets)
{
    m_modelSpace.blockId = database.getModelSpaceId();
    registerHandlers();
}

W3dModelImport::~W3dModelImport() = default;

void W3dModelImport::registerHandlers()
{
    namespace op = W3dOpcode;
    W3dStreamParser& p = m_parser;
    p.registerHandler(std::make_unique<PV_TK_File_Info>(), {op::kFileInfo});
    p.registerHandler(std::make_unique<PV_TK_Open_Segment>(*this), {op::kOpenSegment});
    p.registerHandler(std::make_unique<PV_TK_Close_Segment>(*this), {op::kCloseSegment});
    p.registerHandler(std::make_unique<PV_TK_Reopen_Segment>(), {op::kReopenSegment});
    p.registerHandler(std::make_unique<PV_TK_Referenced_Segment>(*this), {op::kIncludeSegment, op::kStyleSegment});
    p.registerHandler(std::make_unique<PV_TK_Instance>(), {op::kInstance});
    p.registerHandler(std::make_unique<PV_TK_Clip_Rectangle>(), {op::kClipRectangle});
    p.registerHandler(std::make_unique<PV_TK_Clip_Region>(), {op::kClipRegion});
    p.registerHandler(std::make_unique<PV_TK_Camera>(*this), {op::kCamera, op::kView});
    p.registerHandler(std::make_unique<PV_TK_Visibility>(*this), {op::kVisibility});
    p.registerHandler(std::make_unique<PV_TK_Color>(), {op::kColor});
    p.registerHandler(std::make_unique<PV_TK_Color_RGB>(*this), {op::kColorRgb});
    p.registerHandler(std::make_unique<PV_TK_Matrix>(*this), {op::kModellingMatrix});
    p.registerHandler(std::make_unique<PV_TK_Enumerated>(), {op::kFacePattern, op::kWindowPattern, op::kMarkerSymbol,
                                                             op::kTextAlignment, op::kWindowFrame, op::kHandedness});
    p.registerHandler(std::make_unique<PV_TK_Size>(),
                      {op::kEdgeWeight, op::kLineWeight, op::kMarkerSize, op::kTextSpacing});
    p.registerHandler(std::make_unique<PV_TK_Text_Font>(*this), {op::kTextFont});
    p.registerHandler(std::make_unique<PV_TK_User_Options>(), {op::kUserOptions});
    p.registerHandler(std::make_unique<PV_TK_Circle>(*this),
                      {op::kCircle, op::kCircularArc, op::kCircularChord, op::kCircularWedge});
    p.registerHandler(std::make_unique<PV_TK_Ellipse>(*this), {op::kEllipse, op::kEllipticalArc});
    p.registerHandler(std::make_unique<PV_TK_Line>(*this), {op::kLine});
    p.registerHandler(std::make_unique<PV_TK_Polypoint>(*this), {op::kPolygon, op::kPolyline});
    p.registerHandler(std::make_unique<PV_TK_Shell>(*this), {op::kShell});
    p.registerHandler(std::make_unique<PV_TK_Mesh>(), {op::kMesh});
    p.registerHandler(std::make_unique<PV_TK_NURBS_Curve>(*this), {op::kNurbsCurve});
    p.registerHandler(std::make_unique<PV_TK_NURBS_Surface>(), {op::kNurbsSurface});
    p.registerHandler(std::make_unique<PV_TK_Text>(*this), {op::kText, op::kTextWithEncoding});
}

W3dParseReport W3dModelImport::importStream(std::span<const std::uint8_t> stream,
                                            const std::function<void(double fraction)>& progress)
{
    m_tangledFaces = 0;
    W3dParseReport report = m_parser.parse(stream, progress);
    // A stream that stops inside its segments leaves none of them open for the next one. What comes outside any
    // segment goes into model space, whose matrix holds from one stream to the next.
    std::size_t refused = 0;
    for (; m_current; endCurrentSegment())
        refused += moveByLaterMatrices();
    refused += moveByLaterMatrices();
    if (refused != 0)
        report.warnings.push_back(
            pvFormat(u"%llu entities cannot take their segment's matrix and stay where they were", refused).toUtf8());
    m_openBlocks.clear();
    if (m_tangledFaces != 0)
        report.warnings.push_back(
            pvFormat(u"%llu faces of its shells cross themselves too often to be filled, and are left out",
                     m_tangledFaces)
                .toUtf8());
    return report;
}

void W3dModelImport::openSegment(const std::string& narrowName)
{
    const PvString key = segmentKey(narrowName);
    const PvString blockName = key.isEmpty() ? PvString(kAnonymousBlock) : blockNameOf(key);
    const PvDbObjectId blockId = createSegmentBlock(blockName);
    const PvString finalName = blockId.safeOpenObject<PvDbBlockTableRecord>()->getName();

    auto state = std::make_shared<W3dSegmentState>();
    if (m_current) {
        // The parent's attributes, not what it holds: that lies in the parent's block.
        state->matrix = m_current->matrix;
        state->textSize = m_current->textSize;
        state->colour = m_current->colour;
        state->colourMask = m_current->colourMask;
        state->visibilityMask = m_current->visibilityMask;
        state->visibilityValues = m_current->visibilityValues;
    }
    state->parent = m_current;
    state->name = key.isEmpty() ? finalName : key;
    state->blockId = blockId;
    const PvDbObjectId parentBlock = parentBlockId();
    m_segments[state->name] = state;
    m_current = state;
    m_openBlocks.insert(blockId);

    if (blockName.view().starts_with(kIncludeLibrary) || blockName.view().starts_with(kStyleLibrary))
        return;
    const auto reference = pvCreate<PvDbBlockReference>();
    reference->setBlockTableRecord(blockId);
    parentBlock.safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)->appendEntity(reference);
}

PvDbObjectId W3dModelImport::parentBlockId() const
{
    return m_current ? m_current->blockId : m_modelSpace.blockId;
}

PvDbObjectId W3dModelImport::createSegmentBlock(const PvString& name)
{
    const auto table = m_database.getBlockTableId().safeOpenObject<PvDbBlockTable>(PvDbOpenMode::Write);
    PvString unique = name;
    if (name != kAnonymousBlock) {
        // Segments of one name under different parents are blocks of their own, numbered from 2 on.
        int& number = m_lastNumberOfName.try_emplace(name, 1).first->second;
        while (table->has(unique))
            unique = pvFormat(u"%ls_%d", name, ++number);
    }
    const auto block = pvCreate<PvDbBlockTableRecord>();
    block->setName(unique);
    return table->add(block.get());
}

void W3dModelImport::closeSegment()
{
    if (!m_current)
        return;
    const std::size_t refused = moveByLaterMatrices();
    endCurrentSegment();
    if (refused > 0)
        throw PvError(PvResult::CannotTransformByNonOrthoMatrix,
                      pvFormat(u"%llu entities of the segment cannot take its matrix and stay where they were",
                               static_cast<std::uint64_t>(refused)));
}

void W3dModelImport::endCurrentSegment()
{
    m_openBlocks.erase(m_current->blockId);
    m_current = m_current->parent;
}

void W3dModelImport::referenceSegment(const std::string& narrowName)
{
    const auto found = m_segments.find(segmentKey(narrowName));
    if (found == m_segments.end())
        return;
    const PvDbObjectId blockId = found->second->blockId;
    // A block that holds a reference to itself, directly or through the segments around it, would never end.
    if (m_openBlocks.contains(blockId))
        throw PvError(PvResult::InvalidInput, pvFormat(u"the segment \"%ls\" refers to itself", found->first));
    const auto reference = pvCreate<PvDbBlockReference>();
    reference->setBlockTableRecord(blockId);
    addEntityToSegment(*reference, 0);
}

void W3dModelImport::addEntityToSegment(PvDbEntity& entity, std::uint32_t kinds)
{
    W3dSegmentState& segment = current();
    segment.blockId.safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write)->appendEntity(&entity);
    if (segment.runs.empty() || segment.runs.back().basis != segment.matrix)
        segment.runs.push_back({segment.entities.size(), segment.matrix});
    segment.entities.push_back(entity.objectId());
    if (kinds & segment.colourMask)
        entity.setColor(segment.colour, true);
    if (kinds & segment.visibilityMask)
        entity.setVisibility((kinds & segment.visibilityValues) ? PvDbVisibility::Visible : PvDbVisibility::Invisible,
                             true);
    try {
        transformInSegment(entity, segment.matrix);
    } catch (const PvError&) {
        // What cannot stand where its segment puts it does not stand anywhere.
        forget(segment, entity.objectId());
        if (!entity.isErased())
            entity.erase();
        throw;
    }
}

void W3dModelImport::transformInSegment(PvDbEntity& entity, const PvGeMatrix3d& matrix)
{
    if (matrix == PvGeMatrix3d::kIdentity || entity.transformBy(matrix) == PvResult::Ok)
        return;
    if (auto* reference = pvCast<PvDbBlockReference>(&entity))
        return explodeIntoSegment(*reference, matrix);
    throw PvError(PvResult::CannotTransformByNonOrthoMatrix);
}

void W3dModelImport::explodeIntoSegment(PvDbBlockReference& reference, const PvGeMatrix3d& matrix)
{
    const PvRecursionGuard guard("explode a segment reference", &reference);
    if (!guard)
        throw PvError(PvResult::InvalidInput, u"its segment references nest too deep");
    PvDbEntityPtrArray pieces;
    const PvResult exploded = reference.explode(pieces);
    W3dSegmentState& segment = current();
    forget(segment, reference.objectId());
    reference.erase();
    if (exploded != PvResult::Ok)
        throw PvError(exploded);
    const auto block = segment.blockId.safeOpenObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
    for (const PvDbEntityPtr& piece : pieces) {
        block->appendEntity(piece.get());
        segment.entities.push_back(piece->objectId());
        transformInSegment(*piece, matrix);
    }
}

void W3dModelImport::applyMatrix(const PvGeMatrix3d& record)
{
    W3dSegmentState& segment = current();
    const PvGeMatrix3d before = segment.matrix;
    segment.matrix = before * record;
    if (segment.entities.empty() || !before.isSingular())
        return;
    // What the segment holds cannot be taken back from a matrix that flattens it: it stays, and takes only the
    // records after this one.
    for (W3dSegmentState::Run& run : segment.runs)
        run.basis = segment.matrix;
    throw PvError(PvResult::InvalidInput, u"the segment's matrix cannot be undone to move what it holds");
}

std::size_t W3dModelImport::moveByLaterMatrices()
{
    W3dSegmentState& segment = current();
    // Each entity holds its run's basis already: it takes the change alone, so that it ends transformed once.
    const PvArray<PvDbObjectId> entities = segment.entities;
    const std::vector<W3dSegmentState::Run> runs = std::exchange(segment.runs, {});
    if (!entities.empty())
        segment.runs.push_back({0, segment.matrix});
    std::size_t refused = 0;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const std::size_t first = std::min(runs[r].first, entities.size());
        const std::size_t end = r + 1 < runs.size() ? std::min(runs[r + 1].first, entities.size()) : entities.size();
        if (first >= end || runs[r].basis == segment.matrix)
            continue;
        PvGeMatrix3d change;
        try {
            if (runs[r].basis.isSingular())
                throw PvError(PvResult::InvalidInput);
            change = segment.matrix * runs[r].basis.inverse();
        } catch (const PvError&) {
            refused += end - first;
            continue;
        }
        for (std::size_t i = first; i < end; ++i) {
            try {
                if (const auto entity = entities[i].openObject<PvDbEntity>(PvDbOpenMode::Write))
                    transformInSegment(*entity, change);
            } catch (const PvError&) {
                ++refused;
            }
        }
    }
    return refused;
}

void W3dModelImport::useFont(const W2dFont& font)
{
    m_sheets.useFont(font);
}
