#include "kernel/db/audit/PvDbBlockCycleAudit.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/blocks/PvDbBlockReference.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/tables/PvDbBlockTable.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/runtime/PvMessage.h"

#include <unordered_map>
#include <vector>

namespace {

/// The blocks of a drawing and the references that each contains, indexed by the block's id.
class BlockGraph
{
public:
    BlockGraph(PvDbDatabase& database, PvDbAuditInfo& info) : m_database(database), m_info(info) {}

    void check()
    {
        addBlocks();
        addReferences();
        for (const std::size_t root : layoutBlocks())
            walkFrom(root);
        for (std::size_t block = 0; block < m_blocks.size(); ++block)
            walkFrom(block);
    }

private:
    enum class State : std::uint8_t { Unvisited, OnPath, Done };

    /// A reference of a block, and the block that it inserts.
    struct Reference {
        PvDbObjectId id;
        std::size_t inserts;
    };

    struct Block {
        PvDbObjectId id;
        std::vector<Reference> references;
        State state = State::Unvisited;
    };

    void addBlocks()
    {
        const auto table = m_database.getBlockTableId().safeOpenObject<PvDbBlockTable>();
        for (const PvDbObjectId id : table->recordIds()) {
            if (id.openObject<PvDbBlockTableRecord>() && m_index.emplace(id.stub(), m_blocks.size()).second)
                m_blocks.push_back({id, {}});
        }
    }

    void addReferences()
    {
        for (Block& block : m_blocks) {
            const auto record = block.id.openObject<PvDbBlockTableRecord>();
            for (const PvDbObjectId id : record->entityContainer()->ids()) {
                if (id.isErased())
                    continue;
                const auto reference = id.openObject<PvDbBlockReference>();
                if (!reference)
                    continue;
                if (const auto found = m_index.find(reference->blockTableRecord().stub()); found != m_index.end())
                    block.references.push_back({id, found->second});
            }
        }
    }

    /// The blocks of the layouts, in the order of the layout dictionary: model space and the paper spaces first.
    std::vector<std::size_t> layoutBlocks() const
    {
        std::vector<std::size_t> roots;
        const auto layouts = m_database.getLayoutDictionaryId().openObject<PvDbDictionary>();
        if (!layouts)
            return roots;
        for (const PvDbDictionary::Entry& entry : layouts->entries()) {
            if (const auto layout = entry.id.openObject<PvDbLayout>()) {
                if (const auto found = m_index.find(layout->getBlockTableRecordId().stub()); found != m_index.end())
                    roots.push_back(found->second);
            }
        }
        return roots;
    }

    /// Depth first, each block's references from its last to its first; a block is done once all of its references
    /// were followed, and is not entered again.
    void walkFrom(std::size_t root)
    {
        if (m_blocks[root].state != State::Unvisited)
            return;
        struct Step {
            std::size_t block;
            std::size_t referencesLeft;
        };
        std::vector<Step> path{{root, m_blocks[root].references.size()}};
        m_blocks[root].state = State::OnPath;
        while (!path.empty()) {
            Step& step = path.back();
            Block& block = m_blocks[step.block];
            if (step.referencesLeft == 0) {
                block.state = State::Done;
                path.pop_back();
                continue;
            }
            const Reference& reference = block.references[--step.referencesLeft];
            Block& inserted = m_blocks[reference.inserts];
            if (inserted.state == State::OnPath) {
                reportCycle(reference.id, inserted.id);
            } else if (inserted.state == State::Unvisited) {
                inserted.state = State::OnPath;
                path.push_back({reference.inserts, inserted.references.size()});
            }
        }
    }

    void reportCycle(PvDbObjectId referenceId, PvDbObjectId blockId)
    {
        const auto reference = referenceId.safeOpenObject<PvDbBlockReference>();
        const auto block = blockId.safeOpenObject<PvDbBlockTableRecord>();
        if (m_info.report(reference.get(), pvFormatMessage(PvMessage::ReferenceToBlockIsCyclic, block->getName()),
                          pvMessageText(PvMessage::Invalid), pvMessageText(PvMessage::Removed))) {
            reference->upgradeToWrite();
            reference->erase();
        }
    }

    PvDbDatabase& m_database;
    PvDbAuditInfo& m_info;
    std::vector<Block> m_blocks;
    std::unordered_map<PvDbStub*, std::size_t> m_index;
};

} // namespace

void pvDbAuditBlockReferenceCycles(PvDbDatabase& database, PvDbAuditInfo& info)
{
    BlockGraph(database, info).check();
}
