/// The filer through which an object's ids come to mean other objects: those that a mapping maps them to.
#pragma once

#include "kernel/db/filers/PvDbDwgCopyFiler.h"

class PvDbIdMapping;

/// Reads back what an object wrote, with every id that the mapping maps to an object exchanged for that object. An id
/// that the mapping does not map stays when it is of the filer's database and becomes null otherwise: it would point
/// out of that database.
class PvDbIdTranslatingFiler : public PvDbDwgCopyFiler
{
public:
    PvDbIdTranslatingFiler(PvDbDatabase* database, const PvDbIdMapping& mapping)
        : PvDbDwgCopyFiler(database, kIdXlateFiler), m_mapping(&mapping)
    {}

    void setMapping(const PvDbIdMapping& mapping) { m_mapping = &mapping; }

    PvDbObjectId readId(PvDbReferenceType type) override;

    /// Writes the object and reads it back. Its ids change, not what it draws: it keeps its graphics-modified state.
    void translate(PvDbObject& object);

protected:
    /// Told of every id that the mapping exchanged, before the exchanged id is handed on.
    virtual void onTranslated(PvDbReferenceType /*type*/, PvDbObjectId /*read*/, PvDbObjectId /*mapped*/) {}

private:
    const PvDbIdMapping* m_mapping;
};
