/// Carries one object's fields to its clone, and then clones what has to come along with it.
#pragma once

#include "kernel/db/filers/PvDbDwgCopyFiler.h"

class PvDbIdMapping;

/// As a kDeepCloneFiler it follows ownership; as a kWblockCloneFiler, hard references of both kinds. Texts come back
/// whole, zeros and all, as the copy filer keeps them: a clone holds what its source holds.
class PvDbDeepCloneFiler : public PvDbDwgCopyFiler
{
public:
    PvDbDeepCloneFiler(PvDbIdMapping& mapping, FilerType type);

    PvDbIdMapping& idMapping() const { return m_mapping; }
    /// Clones the objects that the written fields referred to.
    void processReferences();

    void writeId(PvDbReferenceType type, PvDbObjectId id) override;
    void addReference(PvDbObjectId id, PvDbReferenceType type) override;

private:
    bool follows(PvDbReferenceType type) const;

    PvDbIdMapping& m_mapping;
    PvDbObjectIdArray m_references;
};
