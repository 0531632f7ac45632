// The part of PvDbBlockTableRecord that carries, in other forms, what older files have no place for.
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbIdBuffer.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/tables/PvDbSymbolTable.h"

namespace {

constexpr PvStringView kEditPath[] = {u"AcDbBlockTableRecordData", u"Edit"};
constexpr PvStringView kUnloadKey = u"ACAD_UNLOAD";
constexpr PvStringView kOldReferencesKey = u"ACAD_BLKREFS";
constexpr PvStringView kUnitsApplication = u"ACAD";
constexpr PvStringView kUnitsLabel = u"DesignCenter Data";
constexpr PvStringView kTrueNameApplication = u"AcDbDynamicBlockTrueName";

/// The item that many steps on, if it has that code.
PvResBuf* itemAfter(PvResBuf* item, int steps, int code)
{
    for (; item && steps > 0; --steps)
        item = item->next().get();
    return item && item->restype() == code ? item : nullptr;
}

/// The units follow their label, an opening brace and a version.
PvResBuf* findUnits(const PvResBufPtr& chain)
{
    for (PvResBuf& item : PvResBufChain(chain)) {
        if (item.restype() == 1000 && item.getString() == kUnitsLabel && itemAfter(&item, 1, 1002) &&
            itemAfter(&item, 2, 1070))
            return itemAfter(&item, 3, 1070);
    }
    return nullptr;
}

/// Whether there was such an entry.
bool eraseEntry(PvDbDictionary& dictionary, PvStringView key)
{
    const PvDbObjectPtr entry = dictionary.remove(key).openObject(PvDbOpenMode::Write);
    return entry && entry->erase() == PvResult::Ok;
}

} // namespace

void PvDbBlockTableRecord::doComposeForLoad(const PvDbConversion& from)
{
    createMissingMarkers();
    if (from.version <= DwgVersion::R12)
        restoreR12Name();
    if (from.version <= DwgVersion::R14)
        restoreR14Entries();
    if (from.version <= DwgVersion::R2004)
        restoreEditSettings();
    PvDbSymbolTableRecord::doComposeForLoad(from);
    restoreTrueName();
    if (!database()->file().recoverInfo && database()->multiThreadedMode() != PvDbThreadingMode::Loading)
        composeEntitiesForLoad(from);
    releaseExtensionDictionary();
}

void PvDbBlockTableRecord::restoreR14Entries()
{
    const auto dictionary = extensionDictionary().openObject<PvDbDictionary>(PvDbOpenMode::Write);
    if (!dictionary)
        return;
    eraseEntry(*dictionary, kOldReferencesKey);
    if (isFromExternalReference() && eraseEntry(*dictionary, kUnloadKey))
        m_xrefState.set(XrefState::Unloaded);
}

void PvDbBlockTableRecord::restoreEditSettings()
{
    const auto dictionary = extensionDictionary().openObject<PvDbDictionary>();
    const auto data = dictionary ? dictionary->getAt<PvDbDictionary>(kEditPath[0], PvDbOpenMode::Write) : nullptr;
    if (const auto edit = data ? data->getAt<PvDbXrecord>(kEditPath[1], PvDbOpenMode::Read) : nullptr) {
        const PvResBufPtr items = edit->resBufChain();
        if (const PvResBuf* scaling = itemAfter(items.get(), 1, 1070))
            m_scaleMode = static_cast<PvDbBlockScaling>(scaling->getInt16());
        if (const PvResBuf* explodable = itemAfter(items.get(), 2, 1070))
            m_isExplodable = explodable->getInt16() != 0;
        eraseEntry(*data, kEditPath[1]);
    }

    const PvResBufPtr chain = xData(kUnitsApplication);
    const PvResBuf* units = findUnits(chain);
    m_insertUnits = units ? units->getInt16() : 0;
}

void PvDbBlockTableRecord::restoreTrueName()
{
    const PvResBufPtr chain = xData(kTrueNameApplication);
    const PvResBuf* item = itemAfter(chain.get(), 1, 1000);
    if (!item || item->getString().isEmpty() || item->getString().startsWith(u"*"))
        return;
    if (!pvDbFindSymbol(database()->getBlockTableId(), item->getString()))
        doSetName(item->getString());
}

void PvDbBlockTableRecord::doDecomposeForSave(const PvDbConversion& to)
{
    PvDbSymbolTableRecord::doDecomposeForSave(to);
    const bool isSpace = isModelSpaceName(m_name) || isPaperSpaceName(m_name);
    if (isSpace && to.version <= DwgVersion::R12 && to.format == PvDbFileType::Dxf) {
        erase();
        return;
    }

    createMissingMarkers();
    if (!isAnonymous() && !isSpace && to.version > DwgVersion::R12 && to.version <= DwgVersion::R2004 &&
        database()->savesRoundTrip())
        saveEditSettings();
    if (!isAnonymous() && to.version <= DwgVersion::R2007)
        saveTrueName();
    if (isFromExternalReference() && isXrefUnloaded() && to.version <= DwgVersion::R14) {
        const auto dictionary = createExtensionDictionary().safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write);
        dictionary->setAt(kUnloadKey, pvCreate<PvDbIdBuffer>().get());
    }
    if (!isXrefOrOverlay())
        m_entities.decomposeForSave(to);
}

void PvDbBlockTableRecord::saveEditSettings()
{
    if (!m_isExplodable || m_scaleMode != PvDbBlockScaling::Any) {
        PvResBufChain items;
        items.append(1070, 0)
            .append(1070, static_cast<int>(m_scaleMode))
            .append(1070, static_cast<int>(m_isExplodable));
        pvDbXrecordAtPath(*this, kEditPath, true)->setFromResBufChain(items.head());
    }
    if (m_insertUnits == 0)
        return;

    const PvResBufPtr head = xData(kUnitsApplication);
    PvResBufChain chain;
    chain.append(head ? head : PvResBuf::create(1001, kUnitsApplication));
    if (PvResBuf* units = findUnits(head))
        units->setInt16(m_insertUnits);
    else
        chain.append(1000, kUnitsLabel)
            .append(1002, u"{")
            .append(1070, 1)
            .append(1070, m_insertUnits)
            .append(1002, u"}");
    setXData(chain.head());
}

void PvDbBlockTableRecord::saveTrueName()
{
    const PvResBufPtr chain = xData(kTrueNameApplication);
    PvResBuf* item = itemAfter(chain.get(), 1, 1000);
    if (!item)
        return;
    if (item->getString() != m_name) {
        item->setString(m_name);
        setXData(chain);
    }
    setName(u"*U");
}
