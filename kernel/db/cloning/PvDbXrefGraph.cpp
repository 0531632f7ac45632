#include "kernel/db/cloning/PvDbXrefGraph.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/PvDbSymbolTableIterator.h"
#include "kernel/runtime/PvError.h"

#include <filesystem>

namespace {

PvString fileTitleOf(const PvString& path)
{
    PvString name = path;
    name.replace(u'\\', u'/');
    return PvString::fromUtf8(std::filesystem::path(name.toUtf8()).stem().string());
}

bool isInserted(const PvDbBlockTableRecord& block)
{
    const PvDbObjectIdArray references = block.collectBlockReferenceIds();
    return std::ranges::any_of(references, [](PvDbObjectId id) { return !id.isErased(); });
}

} // namespace

PvDbXrefGraphNode* PvDbXrefGraph::nodeForBlockRecord(PvDbObjectId id) const
{
    for (std::size_t index = nodeCount(); index-- > 0;) {
        auto& node = static_cast<PvDbXrefGraphNode&>(nodeAt(index));
        if (node.recordId == id)
            return &node;
    }
    return nullptr;
}

PvDbXrefGraphNode& PvDbXrefGraph::nodeFor(const PvDbBlockTableRecord& block)
{
    if (PvDbXrefGraphNode* node = nodeForBlockRecord(block.objectId()))
        return *node;
    auto node = std::make_unique<PvDbXrefGraphNode>();
    node->recordName = block.getName();
    node->recordId = block.objectId();
    node->status = block.xrefStatus();
    node->database = block.xrefDatabase();
    return static_cast<PvDbXrefGraphNode&>(appendNode(std::move(node)));
}

void PvDbXrefGraph::buildFromDatabase(PvDbDatabase& database, PvDbXrefGraph& graph)
{
    graph.clear();
    auto root = std::make_unique<PvDbXrefGraphNode>();
    root->recordName = fileTitleOf(database.getFilename());
    root->database = &database;
    PvDbXrefGraphNode& rootNode = static_cast<PvDbXrefGraphNode&>(graph.appendNode(std::move(root)));

    const auto blocks = database.getBlockTableId().safeOpenObject<PvDbSymbolTable>();
    for (PvDbSymbolTableIterator next(*blocks); !next.done(); next.step()) {
        const auto block = pvCast<PvDbBlockTableRecord>(next.getRecord());
        if (!block || !block->isFromExternalReference())
            continue;
        PvDbXrefGraphNode& node = graph.nodeFor(*block);
        // A resolved reference that nothing inserts is not part of the drawing.
        const bool wasInserted = !block->collectBlockReferenceIds().empty();
        if (wasInserted && (node.status != PvDbXrefStatus::Resolved || isInserted(*block)))
            rootNode.linkTo(node);
        for (const PvDbObjectId nestedId : block->getNestedXrefIds()) {
            if (const auto nested = nestedId.openObject<PvDbBlockTableRecord>())
                node.linkTo(graph.nodeFor(*nested));
        }
    }
}
