#include "kernel/gs/model/PvGsBaseModelSync.h"

#include "kernel/gs/model/PvGsBaseModel.h"
#include "kernel/gs/model/PvGsContainerNode.h"

PvGsXrefUnloadReactorImpl::PvGsXrefUnloadReactorImpl(PvGsBaseModel& model, const PvGiIndirectEntityAccessor& accessor)
    : m_model(model), m_accessor(accessor)
{}

PvGsXrefUnloadReactorImpl::~PvGsXrefUnloadReactorImpl()
{
    const PvMutexAuxLock lock(m_lock);
    if (m_registration) {
        for (PvRxObject* database : m_databases)
            m_accessor.removeDatabaseUnloadReactor(*database, *m_registration);
    }
}

void PvGsXrefUnloadReactorImpl::addDatabase(PvRxObject& database)
{
    const PvMutexAuxLock lock(m_lock);
    if (watches(database))
        return;
    m_databases.push_back(&database);
    m_registration = m_accessor.addDatabaseUnloadReactor(database, m_registration.get(), *this);
}

bool PvGsXrefUnloadReactorImpl::watches(const PvRxObject& database) const
{
    const PvMutexAuxLock lock(m_lock);
    return std::find(m_databases.begin(), m_databases.end(), &database) != m_databases.end();
}

void PvGsXrefUnloadReactorImpl::databaseUnloaded(PvRxObject& database)
{
    m_model.unloadXrefBlocks(database);
    const PvMutexAuxLock lock(m_lock);
    if (const auto found = std::find(m_databases.begin(), m_databases.end(), &database); found != m_databases.end())
        m_databases.erase(found);
}

PvGsBaseModelSync::~PvGsBaseModelSync() = default;

void PvGsBaseModelSync::watchDatabase(PvRxObject* database)
{
    if (!database)
        return;
    {
        const PvMutexAuxLock lock(m_reactorLock);
        if (!m_unloadReactor)
            m_unloadReactor = std::make_unique<PvGsXrefUnloadReactorImpl>(m_model, m_model.indirectEntityAccessor());
    }
    m_unloadReactor->addDatabase(*database);
}

PvDbStub* PvGsBaseModelSync::liveSection(PvDbStub* blockId)
{
    if (!blockId)
        return nullptr;
    const PvMutexAuxLock lock(m_liveSectionLock);
    if (!m_liveSection) {
        m_liveSection = m_model.indirectEntityAccessor().liveSectionOfBlock(blockId, m_liveSectionSettings);
        if (m_liveSection)
            m_liveSectionBlock = blockId;
    }
    return blockId == m_liveSectionBlock ? m_liveSection : nullptr;
}

void PvGsBaseModelSync::forgetLiveSection()
{
    m_liveSection = nullptr;
    m_liveSectionSettings = nullptr;
    m_liveSectionBlock = nullptr;
}

void PvGsBaseModelSync::checkLiveSection(const PvGsNode* node, const PvGiDrawable& drawable, const PvGiDrawable* parent)
{
    PvDbStub* const id = drawable.id();
    if (m_liveSection) {
        PvDbStub* const block = m_liveSectionBlock;
        if (id && id == m_liveSection) {
            forgetLiveSection();
            if (parent)
                refreshSectionedContainer(*parent);
            else
                refreshBlock(block);
        } else if (id && id == m_liveSectionSettings) {
            forgetLiveSection();
            refreshBlock(block);
        }
        return;
    }
    if (!node || !m_model.indirectEntityAccessor().isLiveSection(drawable))
        return;
    if (parent)
        refreshSectionedContainer(*parent);
    else if (PvGsContainerNode* const holder = m_model.containerHolding(*node))
        refreshContainer(*holder);
}

void PvGsBaseModelSync::refreshBlock(PvDbStub* blockId)
{
    if (const PvSmartPtr<PvGiDrawable> block = m_model.openDrawable(blockId))
        refreshSectionedContainer(*block);
}

void PvGsBaseModelSync::refreshSectionedContainer(const PvGiDrawable& block)
{
    if (PvGsContainerNode* const container = m_model.findContainer(block))
        refreshContainer(*container);
}

void PvGsBaseModelSync::refreshContainer(PvGsContainerNode& container)
{
    std::int32_t firstSectioned = -1;
    container.viewCounts().forEachViewport([&](std::int32_t localId) {
        if (firstSectioned < 0 && container.awarenessFor(localId).has(PvGiViewDependency::Section))
            firstSectioned = localId;
    });
    if (firstSectioned < 0)
        return;
    container.forEachChild([&](PvGsEntityNode& child) {
        bool isSectioned = false;
        container.viewCounts().forEachViewport([&](std::int32_t localId) {
            isSectioned = isSectioned || (localId >= firstSectioned &&
                                          child.dependenciesFor(localId).has(PvGiViewDependency::Section));
        });
        if (!isSectioned)
            return;
        if (!container.flags().has(PvGsNodeFlag::Invalid))
            m_model.invalidateNodeRegion(child);
        child.invalidateAll();
        container.noteChildMoved(child);
    });
    m_model.releaseSectionedBlockGraphics();
}

void PvGsBaseModelSync::setMtMode(bool on, PvRxObject* database, int threadCount)
{
    if (m_isMtMode == on)
        return;
    m_threadCount = on ? threadCount : 0;
    m_model.indirectEntityAccessor().setMultithreadedAccess(database, m_threadCount > 0);
    m_isMtMode = on;
}
