#include "kernel/db/cloning/PvDbDeepCloneFiler.h"

#include "kernel/db/cloning/PvDbIdMapping.h"

namespace {

bool isOwnership(PvDbReferenceType type)
{
    return type == PvDbReferenceType::SoftOwnership || type == PvDbReferenceType::HardOwnership;
}

} // namespace

PvDbDeepCloneFiler::PvDbDeepCloneFiler(PvDbIdMapping& mapping, FilerType type)
    : PvDbDwgCopyFiler(mapping.sourceDatabase(), type), m_mapping(mapping)
{}

bool PvDbDeepCloneFiler::follows(PvDbReferenceType type) const
{
    if (filerType() == kDeepCloneFiler)
        return isOwnership(type);
    return type == PvDbReferenceType::HardPointer || type == PvDbReferenceType::HardOwnership;
}

void PvDbDeepCloneFiler::writeId(PvDbReferenceType type, PvDbObjectId id)
{
    PvDbDwgCopyFiler::writeId(type, id);
    addReference(id, type);
    if (isOwnership(type) && !id.isErased()) {
        PvDbIdMapPair pair = m_mapping.lookup(id).value_or(PvDbIdMapPair{.key = id});
        pair.isOwnerTranslated = true;
        m_mapping.assign(pair);
    }
}

void PvDbDeepCloneFiler::addReference(PvDbObjectId id, PvDbReferenceType type)
{
    if (!follows(type) || id.isErased() || m_mapping.valueOf(id))
        return;
    m_references.push_back(id);
    if (!m_mapping.lookup(id))
        m_mapping.assign({.key = id});
}

void PvDbDeepCloneFiler::processReferences()
{
    for (const PvDbObjectId id : std::exchange(m_references, {})) {
        const PvDbObjectPtr object = id.openObject();
        if (!object)
            continue;
        const PvDbObjectPtr owner = m_mapping.valueOf(object->ownerId()).openObject();
        if (filerType() == kDeepCloneFiler)
            object->deepClone(m_mapping, owner.get());
        else
            object->writeBlockClone(m_mapping, owner.get());
    }
}
