#include "kernel/layout/PvDbLayoutRepair.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/PvDbLayouts.h"

#include <algorithm>
#include <vector>

/// The steps of the repair that reach into a layout.
class PvDbLayoutRepair
{
public:
    explicit PvDbLayoutRepair(PvDbDatabase& database)
        : m_database(database), m_isFromDxf(database.sourceFileType() == PvDbFileType::Dxf)
    {}

    void run()
    {
        keepLinkedLayouts();
        if (!m_hasModel)
            m_kept.push_back(openLayout(pvCreateModelLayout(m_database, m_database.getModelSpaceId())));
        if (!m_hasPaper)
            m_kept.push_back(addPaperLayout());
        numberTabs();
    }

private:
    static PvDbLayoutPtr openLayout(PvDbObjectId id) { return id.safeOpenObject<PvDbLayout>(PvDbOpenMode::Write); }

    /// Drops what is no layout, erases layouts without a block, and links the others with their blocks.
    void keepLinkedLayouts()
    {
        const auto layouts = m_database.getLayoutDictionaryId(true).safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write);
        for (const auto& entry : layouts->entries()) {
            const auto layout = entry.id.openObject<PvDbLayout>(PvDbOpenMode::Write);
            if (!layout) {
                layouts->remove(entry.name);
                continue;
            }
            const PvDbObjectId blockId = layout->m_blockId;
            if (blockId == m_database.getModelSpaceId())
                m_hasModel = true;
            else if (blockId == m_database.getPaperSpaceId())
                m_hasPaper = true;

            const auto block = blockId.openObject<PvDbBlockTableRecord>(PvDbOpenMode::Write);
            if (!block) {
                layout->erase();
                continue;
            }
            if (block->getLayoutId() != layout->objectId())
                block->setLayoutId(layout->objectId());
            if (m_isFromDxf)
                layout->m_viewports.takeFromDxfNumbers(blockId);
            m_kept.push_back(layout);
        }
    }

    PvDbLayoutPtr addPaperLayout()
    {
        const auto layout = openLayout(pvCreatePaperLayout(m_database, m_database.getPaperSpaceId(), 1));
        if (m_isFromDxf)
            layout->m_viewports.takeFromDxfNumbers(layout->m_blockId);
        else if (m_database.loadedFileVersion() <= DwgVersion::R2000)
            layout->m_viewports.takeFromVxTable(m_database);
        return layout;
    }

    /// Tabs from 0 on, without gaps or repeats, in the order that the file gave them.
    void numberTabs()
    {
        std::stable_sort(m_kept.begin(), m_kept.end(),
                         [](const PvDbLayoutPtr& a, const PvDbLayoutPtr& b) { return a->m_tabOrder < b->m_tabOrder; });
        for (std::size_t tab = 0; tab < m_kept.size(); ++tab)
            m_kept[tab]->m_tabOrder = static_cast<std::int32_t>(tab);
    }

    PvDbDatabase& m_database;
    const bool m_isFromDxf;
    std::vector<PvDbLayoutPtr> m_kept;
    bool m_hasModel = false;
    bool m_hasPaper = false;
};

void pvFixLayoutsAfterLoad(PvDbDatabase& database)
{
    PvDbLayoutRepair(database).run();
}
