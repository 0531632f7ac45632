#include "kernel/db/filers/PvDbOrderedDxf.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/runtime/PvError.h"

PvDbDxfFiler& PvDbOrderedDxfGroups::next(int code)
{
    if (m_filer.atEndOfSubclass() || m_filer.nextItem() != code)
        throw PvError(PvResult::BadDxfSequence);
    return m_filer;
}

void pvDbReadOrderedDxf(const PvDbObject& object, PvDbDxfFiler& filer,
                        const std::function<void(PvDbOrderedDxfGroups&)>& read)
{
    try {
        PvDbOrderedDxfGroups groups(filer);
        read(groups);
    } catch (const PvError& error) {
        if (error.code() != PvResult::BadDxfSequence)
            throw;
        if (const PvDbDatabase* drawing = filer.database())
            drawing->warning(PvResult::BadDxfSequence, object.objectId());
    }
    filer.skipFields();
}
