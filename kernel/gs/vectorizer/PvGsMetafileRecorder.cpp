#include "kernel/gs/vectorizer/PvGsMetafileRecorder.h"

#include "kernel/gs/model/PvGsModel.h"
#include "kernel/gs/vectorizer/PvGsBaseVectorizer.h"
#include "kernel/runtime/modules/PvRxClassDictionary.h"

PV_DEFINE_CLASS(PvGsNestedMetafile);

PvSmartPtr<PvGsNestedMetafile> PvGsNestedMetafile::createObject()
{
    return pvCreateRegistered<PvGsNestedMetafile>(classDescriptor()->name());
}

PvGsMetafileRecorder::PvGsMetafileRecorder(PvGsBaseVectorizer& vectorizer)
    : m_vectorizer(vectorizer), m_outer(vectorizer.m_recorder)
{
    // A device records into one metafile at a time.
    if (m_outer)
        m_outer->closeRun();
    vectorizer.m_recorder = this;
}

PvGsMetafileRecorder::~PvGsMetafileRecorder()
{
    m_vectorizer.m_recorder = m_outer;
    closeRun();
}

void PvGsMetafileRecorder::switchLayer(PvDbStub* layerId)
{
    if (m_isRunOpen && m_parts.back().layerId == layerId)
        return;
    openRun(layerId);
}

void PvGsMetafileRecorder::switchMaterial(PvGsNode* materialNode)
{
    if (m_materialNode == materialNode)
        return;
    m_materialNode = materialNode;
    if (m_isRunOpen)
        openRun(m_parts.back().layerId);
}

void PvGsMetafileRecorder::startAnotherPart()
{
    if (m_isRunOpen)
        openRun(m_parts.back().layerId);
}

void PvGsMetafileRecorder::addNestedContent(PvGsBlockReferenceNode& node)
{
    closeRun();
    const PvSmartPtr<PvGsNestedMetafile> nested = pvCreate<PvGsNestedMetafile>();
    nested->node = &node;
    // The nested graphics are on layers and in materials of their own.
    append(nullptr, nested, nullptr);
}

PvArray<PvGsMetafilePart> PvGsMetafileRecorder::finish()
{
    closeRun();
    return std::exchange(m_parts, {});
}

void PvGsMetafileRecorder::append(PvDbStub* layerId, PvSmartPtr<PvRxObject> metafile, PvGsNode* materialNode)
{
    PvGsModel* const model = m_vectorizer.currentModel();
    m_parts.push_back(
        {layerId, model ? model->layerNode(layerId, m_vectorizer) : nullptr, materialNode, std::move(metafile)});
}

void PvGsMetafileRecorder::openRun(PvDbStub* layerId)
{
    closeRun();
    if (PvSmartPtr<PvRxObject> metafile = m_vectorizer.createMetafile()) {
        append(layerId, metafile, m_materialNode);
        m_vectorizer.beginMetafile(*metafile);
        m_isRunOpen = true;
    }
}

void PvGsMetafileRecorder::closeRun()
{
    if (std::exchange(m_isRunOpen, false) && !m_vectorizer.endMetafile(*m_parts.back().metafile))
        m_parts.pop_back();
}
