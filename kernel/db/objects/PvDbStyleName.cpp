#include "kernel/db/objects/PvDbStyleName.h"

#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/runtime/PvError.h"

namespace {

PvSmartPtr<PvDbDictionary> ownerDictionary(const PvDbObject& style, PvDbOpenMode mode)
{
    const PvDbObjectId owner = style.ownerId();
    if (!owner)
        throw PvError(PvResult::OwnerNotSet);
    auto dictionary = owner.openObject<PvDbDictionary>(mode);
    if (!dictionary)
        throw PvError(PvResult::InvalidOwnerObject);
    return dictionary;
}

} // namespace

PvString pvDbStyleName(const PvDbObject& style)
{
    return ownerDictionary(style, PvDbOpenMode::Read)->nameAt(style.objectId());
}

void pvDbRenameStyle(PvDbObject& style, PvStringView name)
{
    const auto dictionary = ownerDictionary(style, PvDbOpenMode::Write);
    const PvString current = dictionary->nameAt(style.objectId());
    if (current.view() == name)
        return;
    if (dictionary->has(name) || !dictionary->setName(current, name))
        throw PvError(PvResult::InvalidInput);
}

PvDbObjectId pvDbAddStyle(PvDbObject& style, PvDbObjectId dictionary, PvStringView name)
{
    if (name.empty())
        throw PvError(PvResult::InvalidInput);
    if (style.isDBRO())
        return style.objectId();
    return dictionary.safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write)->setAt(name, &style);
}
