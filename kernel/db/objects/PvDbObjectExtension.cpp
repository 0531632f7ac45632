// The part of PvDbObject that keeps its extension dictionary, and the xrecords and fields in that.
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbError.h"
#include "kernel/db/PvDbObjectExtras.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbXrecord.h"

PvDbObjectId PvDbObject::extensionDictionaryLink() const
{
    return m_extras ? m_extras->extensionDictionary : PvDbObjectId();
}

void PvDbObject::setExtensionDictionaryLink(PvDbObjectId id)
{
    if (id || m_extras)
        extras().extensionDictionary = id;
}

PvDbObjectId PvDbObject::extensionDictionary() const
{
    const PvDbObjectId id = extensionDictionaryLink();
    return isDBRO() && !id.isErased() ? id : PvDbObjectId();
}

PvDbObjectId PvDbObject::createExtensionDictionary()
{
    if (!isDBRO())
        throw PvError(PvResult::NoDatabase);
    if (const PvDbObjectId existing = extensionDictionary())
        return existing;

    auto dictionary = extensionDictionaryLink().openObject<PvDbDictionary>(PvDbOpenMode::Write, true);
    if (dictionary) {
        dictionary->erase(false);
        dictionary->clear();
    } else {
        checkWriteAccessKeepingGraphics();
        dictionary = pvCreate<PvDbDictionary>();
        setExtensionDictionaryLink(m_database->addPvDbObject(dictionary.get(), m_stub));
    }
    dictionary->setTreatElementsAsHard(true);
    return dictionary->objectId();
}

bool PvDbObject::releaseExtensionDictionary()
{
    if (!extensionDictionary())
        return true;
    const auto dictionary = extensionDictionary().safeOpenObject<PvDbDictionary>();
    if (dictionary->numEntries() > 0)
        return false;
    return dictionary->upgradeToWrite() == PvResult::Ok && dictionary->erase() == PvResult::Ok;
}

PvDbXrecordPtr PvDbObject::findXrecord(PvStringView name, PvDbOpenMode mode) const
{
    const auto dictionary = extensionDictionary().openObject<PvDbDictionary>();
    return dictionary ? dictionary->getAt<PvDbXrecord>(name, mode) : nullptr;
}

PvDbXrecordPtr PvDbObject::createXrecord(PvStringView name, PvDbMergeStyle style)
{
    const auto dictionary = createExtensionDictionary().safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write);
    auto xrecord = dictionary->getAt<PvDbXrecord>(name, PvDbOpenMode::Write);
    if (xrecord) {
        xrecord->setMergeStyle(style);
    } else {
        xrecord = pvCreate<PvDbXrecord>();
        dictionary->setAt(name, xrecord);
    }
    return xrecord;
}

// Fields

PvDbObject::Extras::PendingField* PvDbObject::Extras::findPendingField(PvStringView property)
{
    for (PendingField& field : pendingFields) {
        if (field.property.equalsNoCase(property))
            return &field;
    }
    return nullptr;
}

bool PvDbObject::hasFields() const
{
    if (isDBRO())
        return !getFieldDictionary().isNull();
    return m_extras && !m_extras->pendingFields.empty();
}

PvDbObjectId PvDbObject::getFieldDictionary() const
{
    const auto dictionary = extensionDictionary().openObject<PvDbDictionary>();
    return dictionary ? dictionary->getAt(kFieldDictionaryKey) : PvDbObjectId();
}

PvDbDictionaryPtr PvDbObject::getFieldDictionary(PvDbOpenMode mode) const
{
    const PvDbObjectId id = getFieldDictionary();
    return id.isErased() ? nullptr : id.safeOpenObject<PvDbDictionary>(mode);
}

PvDbDictionaryPtr PvDbObject::createFieldDictionary()
{
    PvDbDictionaryPtr fields = getFieldDictionary(PvDbOpenMode::Write);
    if (!fields) {
        fields = pvCreate<PvDbDictionary>();
        fields->setTreatElementsAsHard(true);
        createExtensionDictionary()
            .safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write)
            ->setAt(kFieldDictionaryKey, fields);
    }
    return fields;
}

PvDbObjectId PvDbObject::getField(PvStringView property) const
{
    // The extension dictionary and the pending fields are extras: an object without them has no fields.
    if (!checked(m_extras))
        return {};
    if (const PvDbDictionaryPtr fields = getFieldDictionary(PvDbOpenMode::Read))
        return fields->getAt(property);
    const Extras::PendingField* pending = m_extras ? m_extras->findPendingField(property) : nullptr;
    return pending ? pending->id : PvDbObjectId();
}

PvDbObjectPtr PvDbObject::getField(PvStringView property, PvDbOpenMode mode) const
{
    if (!checked(m_extras))
        return nullptr;
    const Extras::PendingField* pending = m_extras->findPendingField(property);
    return pending ? pending->open(mode) : getField(property).openObject(mode);
}

PvDbObjectId PvDbObject::setField(PvStringView property, PvDbObject* field)
{
    checkWriteAccess();
    if (!m_database)
        throw PvError(PvResult::NoDatabase);
    if (!field)
        throw PvError(PvResult::InvalidInput);

    if (m_stub)
        return createFieldDictionary()->setAt(property, field);

    Extras::PendingField* pending = extras().findPendingField(property);
    if (!pending)
        pending = &m_extras->pendingFields.emplace_back();
    *pending = {.property = property, .id = field->objectId(), .object = field->isDBRO() ? nullptr : field};
    return pending->id;
}

PvResult PvDbObject::removeField(PvDbObjectId fieldId)
{
    if (!fieldId)
        return PvResult::InvalidInput;
    checkWriteAccess();
    if (m_extras)
        std::erase_if(m_extras->pendingFields, [&](const auto& pending) { return pending.id == fieldId; });

    if (const PvDbDictionaryPtr fields = getFieldDictionary(PvDbOpenMode::Write)) {
        fields->remove(fieldId);
        if (fields->numEntries() == 0)
            extensionDictionary().safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write)->remove(kFieldDictionaryKey);
    }
    return PvResult::Ok;
}

PvDbObjectId PvDbObject::removeField(PvStringView property)
{
    checkWriteAccess();
    const PvDbObjectId id = getField(property);
    if (id)
        removeField(id);
    else if (m_extras)
        std::erase_if(m_extras->pendingFields,
                      [&](const auto& field) { return field.property.equalsNoCase(property); });
    return id;
}

void PvDbObject::makeFieldsResident()
{
    if (!m_extras)
        return;
    for (const Extras::PendingField& pending : std::exchange(m_extras->pendingFields, {})) {
        if (const PvDbObjectPtr field = pending.open(PvDbOpenMode::Write))
            PvDbObject::setField(pending.property, field.get());
    }
}
