#include "kernel/db/cloning/PvDbXrefGraph.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/PvDbSymbolTableIterator.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/modules/PvRxClassDictionary.h"

#include <filesystem>

PV_DEFINE_CLASS(PvDbXrefGraphNode);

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

PvSmartPtr<PvDbXrefGraphNode> PvDbXrefGraphNode::createObject()
{
    const PvRxClass* registered = pvClassDictionary().getAt(classDescriptor()->name());
    if (!registered)
        throw PvError(PvResult::NotInitializedYet);
    return pvStrictCast<PvDbXrefGraphNode>(registered->create());
}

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
    PvSmartPtr<PvDbXrefGraphNode> node = PvDbXrefGraphNode::createObject();
    node->recordName = block.getName();
    node->recordId = block.objectId();
    node->status = block.xrefStatus();
    node->database = block.xrefDatabase();
    return static_cast<PvDbXrefGraphNode&>(appendNode(std::move(node)));
}

void PvDbXrefGraph::linkNested(PvDbXrefGraphNode& node, const PvDbBlockTableRecord& block)
{
    for (const PvDbObjectId nestedId : block.getNestedXrefIds()) {
        PvDbXrefGraphNode* nestedNode = nodeForBlockRecord(nestedId);
        if (!nestedNode) {
            const PvDbObjectPtr object = nestedId.openObject();
            if (!object)
                continue;
            auto* nested = pvCast<PvDbBlockTableRecord>(object.get());
            if (!nested)
                throw PvError(PvResult::NotThatKindOfClass);
            if (block.isReferenced())
                nested->setReferenced(true);
            nestedNode = &nodeFor(*nested);
        }
        node.linkTo(*nestedNode);
    }
}

void PvDbXrefGraph::buildFromDatabase(PvDbDatabase& database, PvDbXrefGraph& graph)
{
    graph.clear();
    PvSmartPtr<PvDbXrefGraphNode> root = PvDbXrefGraphNode::createObject();
    root->recordName = fileTitleOf(database.getFilename());
    root->database = &database;
    PvDbXrefGraphNode& rootNode = static_cast<PvDbXrefGraphNode&>(graph.appendNode(std::move(root)));

    const auto blocks = database.getBlockTableId().safeOpenObject<PvDbSymbolTable>();
    const auto forEachXref = [&blocks](const auto& visit) {
        for (PvDbSymbolTableIterator next(*blocks); !next.done(); next.step()) {
            const auto block = pvCast<PvDbBlockTableRecord>(next.getRecord());
            if (block && block->isFromExternalReference())
                visit(*block);
        }
    };
    // What the drawing inserts now decides the flags, before any status is taken from them.
    forEachXref([](PvDbBlockTableRecord& block) { block.setReferenced(false); });
    forEachXref([&](PvDbBlockTableRecord& block) {
        PvDbXrefGraphNode& node = graph.nodeFor(block);
        if (block.hasBlockReferences()) {
            const bool isReferenced = isInserted(block);
            if (isReferenced)
                block.setReferenced(true);
            node.status = block.xrefStatus();
            // A resolved reference whose insertions are all erased is no longer part of the drawing.
            if (node.status != PvDbXrefStatus::Resolved || isReferenced)
                rootNode.linkTo(node);
        }
        graph.linkNested(node, block);
    });
}
