#include "kernel/db/cloning/PvDbIdTranslatingFiler.h"

#include "kernel/db/PvDbObject.h"
#include "kernel/db/cloning/PvDbIdMapping.h"

PvDbObjectId PvDbIdTranslatingFiler::readId(PvDbReferenceType type)
{
    const PvDbObjectId id = PvDbDwgCopyFiler::readId(type);
    if (!id)
        return id;
    if (const auto pair = m_mapping->lookup(id); pair && pair->value) {
        onTranslated(type, id, pair->value);
        return pair->value;
    }
    return id.homeDatabase() == database() ? id : PvDbObjectId();
}

void PvDbIdTranslatingFiler::translate(PvDbObject& object)
{
    const bool graphicsModified = object.hasState(PvDbObject::State::GraphicsModified);
    seek(0);
    truncate();
    object.dwgOut(*this);
    seek(0);
    object.dwgIn(*this);
    object.setGraphicsModified(graphicsModified);
}
