#include "kernel/db/host/PvDwgModule.h"

#include "kernel/db/PvDbClasses.h"
#include "kernel/db/annotation/PvDbObjectContextPE.h"
#include "kernel/db/cloning/PvDbXrefGraph.h"
#include "kernel/db/entities/solids/PvModelerServices.h"
#include "kernel/db/fields/PvFdFieldEngine.h"
#include "kernel/db/host/PvDbFontServices.h"
#include "kernel/db/io/dwg/PvDwgWriterClasses.h"
#include "kernel/db/io/dwg/containers/security/PvCrypt.h"
#include "kernel/db/loading/PvDbFilerControllerClasses.h"
#include "kernel/db/services/PvDbCompoundObjectId.h"
#include "kernel/db/services/PvDbDatabaseCollection.h"
#include "kernel/db/services/PvDbHyperlink.h"
#include "kernel/db/services/PvDbLongTransaction.h"
#include "kernel/db/sysvars/PvDbSysVarRegistry.h"
#include "kernel/db/tables/layers/PvDbLayerStateManager.h"
#include "kernel/db/tables/layers/PvLyLayerFilter.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/gi/PvGiModule.h"
#include "kernel/gs/drawing/PvDbBaseProtocols.h"
#include "kernel/layout/PvDbBaseProtocolsImpl.h"
#include "kernel/layout/rendering/PvGiContextForDbDatabase.h"
#include "kernel/layout/rendering/PvGiRasterImageLoaderForDbDatabase.h"
#include "kernel/layout/rendering/PvGsIndirectEntityAccessorForDbDatabase.h"
#include "kernel/layout/rendering/PvRenderEnvironment.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvRxArrayIterator.h"
#include "kernel/runtime/modules/PvRuntime.h"
#include "kernel/runtime/modules/PvRxClassDictionary.h"
#include "kernel/runtime/modules/PvRxDynamicLinker.h"

#include <functional>

namespace {

/// Those that no folder lists, since no drawing holds them.
constexpr const PvRxClass* kOtherClasses[] = {PvResBuf::classDescriptor(),
                                              PvCrypt::classDescriptor(),
                                              PvDbFontServices::classDescriptor(),
                                              PvFdFieldEngine::classDescriptor(),
                                              PvRxIterator::classDescriptor(),
                                              PvRxArrayIterator::classDescriptor(),
                                              PvDbBaseDatabasePE::classDescriptor(),
                                              PvDbBaseLayerPE::classDescriptor(),
                                              PvDbBaseLayoutPE::classDescriptor(),
                                              PvAveModule::classDescriptor(),
                                              PvGsXrefUnloadReactor::classDescriptor(),
                                              PvDbLayerStateManagerReactor::classDescriptor(),
                                              PvDbLayerStateManager::classDescriptor(),
                                              PvDbDatabaseCollection::classDescriptor(),
                                              PvDbHyperlinkCollection::classDescriptor(),
                                              PvDbEntityHyperlinkPE::classDescriptor(),
                                              PvDbLongTransaction::classDescriptor(),
                                              PvApLongTransactionReactor::classDescriptor(),
                                              PvApLongTransactionManager::classDescriptor(),
                                              PvDbGraphNode::classDescriptor(),
                                              PvDbXrefGraphNode::classDescriptor()};

/// Each step of the start notes how it is taken back, so the end needs no list of its own.
class PvDwgModule final : public PvRxModule
{
public:
    void initApp() override
    {
        try {
            start();
        } catch (...) {
            uninitApp();
            throw;
        }
    }

    void uninitApp() override
    {
        for (; !m_reversals.empty(); m_reversals.pop_back())
            m_reversals.back()();
    }

private:
    void start()
    {
        pvGiLoadModule();
        m_reversals.emplace_back(pvGiUnloadModule);
        addClasses(pvDbCoreClasses());
        addClasses(kOtherClasses);
        addClasses(pvDwgWriterClasses());
        addClasses(pvDbFilerControllerClasses());
        addClasses(pvLyLayerFilterClasses());
        addClasses(pvDbCompoundObjectIdClasses());
        pvDbSysVarsInit();
        m_reversals.emplace_back(pvDbSysVarsUninit);
        pvDbAttachBaseProtocols();
        m_reversals.emplace_back(pvDbDetachBaseProtocols);
        attachContextExtensions();
        addClasses(pvDbAnnotationProtocolClasses());
        pvDbAttachAnnotationProtocols();
        m_reversals.emplace_back(pvDbDetachAnnotationProtocols);
        PvDbFontServices::start();
        m_reversals.emplace_back(PvDbFontServices::stop);
        PvFdFieldEngine::start();
        m_reversals.emplace_back(PvFdFieldEngine::stop);
        PvDbDatabaseCollection::start();
        m_reversals.emplace_back(PvDbDatabaseCollection::stop);
        pvDbAttachHyperlinkProtocol();
        m_reversals.emplace_back(pvDbDetachHyperlinkProtocol);
        pvDbStartLongTransactions();
        m_reversals.emplace_back(pvDbStopLongTransactions);
        pvThreadsCounter().addReactor(&m_modelerThreads);
        m_reversals.emplace_back([this] { pvThreadsCounter().removeReactor(&m_modelerThreads); });
    }

    /// Through them a view learns what only a drawing database can tell about the drawables it shows, and finds the
    /// image files that the drawing names where its host finds them.
    void attachContextExtensions()
    {
        const PvRxClass* context = PvGiContextForDbDatabase::classDescriptor();
        const std::pair<const PvRxClass*, PvRxObject*> extensions[] = {
            {PvGiRasterImageLoaderPE::classDescriptor(), &pvGiRasterImageLoaderForDbDatabase()},
            {PvGiIndirectEntityAccessor::classDescriptor(), &pvGsIndirectEntityAccessorForDbDatabase()},
        };
        for (const auto& [protocol, extension] : extensions) {
            context->addExtension(protocol, extension);
            m_reversals.emplace_back([context, protocol = protocol] { context->removeExtension(protocol); });
        }
    }

    void addClasses(PvRxClassList classes)
    {
        pvClassDictionary().add(classes);
        m_reversals.emplace_back([classes] { pvClassDictionary().remove(classes); });
    }

    std::vector<std::function<void()>> m_reversals;
    PvModelerThreadsReactor m_modelerThreads;
};

/// One for each start that is not yet matched.
PvArray<PvSmartPtr<PvRxModule>>& references()
{
    static PvArray<PvSmartPtr<PvRxModule>> held;
    return held;
}

} // namespace

void pvDbInitialize(PvRxSystemServices& services)
{
    pvRuntimeInitialize(services);
    try {
        references().push_back(pvDynamicLinker().loadOrCreateModule(kDatabaseModule, pvModuleEntry<PvDwgModule>));
    } catch (...) {
        pvRuntimeUninitialize();
        throw;
    }
}

void pvDbUninitialize()
{
    if (references().empty())
        throw PvError(PvResult::NotInitializedYet);
    references().pop_back();
    pvRuntimeUninitialize();
}
