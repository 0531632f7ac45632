#include "kernel/db/tables/PvDbSymbolTableRecord.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/cloning/PvDbIdMapping.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/tables/PvDbSymbolNames.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/runtime/PvMessage.h"
#include "kernel/runtime/text/PvStringScanner.h"
#include "kernel/runtime/text/PvTextEscapes.h"
#include "platform/PvPlatformUnicode.h"

PV_DEFINE_CLASS(PvDbSymbolTableRecord, .name = u"AcDbSymbolTableRecord", .dxfName = u"SYMBOL_TABLE_RECORD",
                .appName = u"AutoCAD 2000", .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kThreadedLoading);

namespace {

constexpr PvStringView kRecordSubclass = u"AcDbSymbolTableRecord";
constexpr PvStringView kRoundTripName = u"ACAD_XREC_ROUNDTRIP";
constexpr PvStringView kLongNamesTag = u"EXTNAMES";
constexpr std::uint8_t kReferencedBit = 0x40;

/// The position of the bar that separates an external reference's name from the record's own, or -1.
int barPosition(const PvString& name)
{
    const int bar = name.find(u'|');
    return bar > 0 ? bar : -1;
}

bool lacksUniqueName(const PvDbSymbolTable& table, const PvDbSymbolTableRecord& record)
{
    return !table.requiresUniqueName(&record);
}

/// The block that an id names, if it is one.
PvSmartPtr<PvDbBlockTableRecord> openBlock(PvDbObjectId id)
{
    return id.openObject<PvDbBlockTableRecord>();
}

bool isXrefWithPath(const PvDbBlockTableRecord& block)
{
    return (block.isFromExternalReference() || block.isOverlaidReference()) && !block.xrefPath().isEmpty();
}

/// The next name that `makeUniqueName` tries: the counter in base 36, carried into a new leading digit.
bool advanceCounter(PvString& counter)
{
    constexpr PvStringView kDigits = u"0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (int position = counter.getLength() - 1; position >= 0; --position) {
        const auto digit = kDigits.find(counter[static_cast<std::size_t>(position)]);
        if (digit + 1 < kDigits.size()) {
            counter.setAt(static_cast<std::size_t>(position), kDigits[digit + 1]);
            return true;
        }
        counter.setAt(static_cast<std::size_t>(position), u'0');
    }
    if (counter.getLength() >= 7)
        return false;
    counter.insert(0, u'0');
    return true;
}

/// A name that no live record of the table has, made from `name` and a counter.
PvString makeUniqueName(const PvDbSymbolTable& table, const PvString& name)
{
    PvString candidate = name;
    PvString counter = u"0";
    while (table.has(candidate)) {
        if (name.getLength() + counter.getLength() > 25)
            candidate = counter.getLength() >= name.getLength()
                            ? counter
                            : name.left(name.getLength() - counter.getLength()) + counter;
        else
            candidate = name + counter;
        if (!advanceCounter(counter))
            throw PvError(PvResult::OutOfRange);
    }
    return candidate;
}

} // namespace

// Names

void PvDbSymbolTableRecord::setName(const PvString& name)
{
    checkWriteAccess();
    validateName(name);
    doSetName(name);
}

void PvDbSymbolTableRecord::setNameInternal(const PvString& name)
{
    m_name = name;
    nameChanged();
}

void PvDbSymbolTableRecord::validateName(const PvString& name) const
{
    if (pvDbFindInvalidSymbolChar(name, true) >= 0)
        throw PvError(PvResult::InvalidSymbolTableName);
}

void PvDbSymbolTableRecord::doSetName(const PvString& name)
{
    if (name == getName())
        return;
    if (isDBRO()) {
        if (name.isEmpty())
            throw PvError(PvResult::EmptyRecordName);
        checkNameIsFree(name);
    }
    setNameInternal(name);
}

void PvDbSymbolTableRecord::checkNameIsFree(PvStringView name) const
{
    if (!isDBRO())
        return;
    const auto table = ownerId().openObject<PvDbSymbolTable>(PvDbOpenMode::Read, true);
    if (!table || lacksUniqueName(*table, *this))
        return;
    const std::optional<std::size_t> position = table->index().find(name);
    if (!position)
        return;
    const PvDbObjectId holder = table->index().ids()[*position];
    if (holder != objectId())
        throw PvError_DuplicateRecordName(holder);
}

void PvDbSymbolTableRecord::nameChanged()
{
    if (PvDbSymbolTable* table = loadedTable())
        table->index().rename(objectId(), getName());
}

PvDbSymbolTable* PvDbSymbolTableRecord::loadedTable() const
{
    if (!isDBRO())
        return nullptr;
    PvDbStub* owner = objectId().stub()->owner();
    return owner ? pvCast<PvDbSymbolTable>(owner->object()) : nullptr;
}

// External references

void PvDbSymbolTableRecord::setXrefBlockId(PvDbObjectId blockId)
{
    checkWriteAccess();
    m_xrefBlockId = blockId;
    m_flags.set(Flag::Dependent, !blockId.isNull());
}

void PvDbSymbolTableRecord::setXrefBlockIdFromName(const PvDbSymbolTable& blockTable)
{
    const int bar = barPosition(m_name);
    if (bar > 0)
        m_xrefBlockId = blockTable.getAt(m_name.left(bar));
}

void PvDbSymbolTableRecord::clearDependenceWithoutBar()
{
    if (m_flags.has(Flag::Dependent) && !m_name.contains(u'|'))
        m_flags.clear(Flag::Dependent).clear(Flag::Resolved);
}

// Erasure and identity

PvResult PvDbSymbolTableRecord::doErase(bool erasing)
{
    if (erasing || !isDBRO())
        return PvResult::Ok;
    const auto table = ownerId().openObject<PvDbSymbolTable>(PvDbOpenMode::Read, true);
    if (table && table->requiresUniqueName(this) && table->has(PvStringView(getName())))
        return PvResult::DuplicateRecordName;
    return PvResult::Ok;
}

void PvDbSymbolTableRecord::doSwapIdWith(PvDbObjectId otherId, bool, bool)
{
    // Each position of a table's index now holds a record of another name.
    if (PvDbSymbolTable* table = loadedTable())
        table->index().forgetNames();
    if (PvDbStub* otherOwner = otherId ? otherId.stub()->owner() : nullptr) {
        if (auto* table = pvCast<PvDbSymbolTable>(otherOwner->object()))
            table->index().forgetNames();
    }
}

// DWG

void PvDbSymbolTableRecord::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbObject::readDwgFields(filer);
    setNameInternal(filer.readString());
    if (filer.isFileFiler())
        readFlagsFromFile(filer);
    else
        m_flags = PvFlags<Flag>::fromBits(filer.readUInt8());
    m_xrefBlockId = filer.readHardPointerId();
    if (filer.isFileFiler())
        settleDependenceAfterRead();
}

void PvDbSymbolTableRecord::readFlagsFromFile(PvDbDwgFiler& filer)
{
    if (filer.version() <= DwgVersion::R2004) {
        m_flags.set(Flag::Referenced, filer.readBool());
        m_flags.set(Flag::Resolved, (filer.readInt16() & 1) != 0);
        m_flags.set(Flag::Dependent, filer.readBool());
    } else {
        m_flags.set(Flag::Dependent, (filer.readInt16() & 0x100) != 0);
    }
}

/// A record that came with an external reference stays only while the drawing keeps such records.
void PvDbSymbolTableRecord::settleDependenceAfterRead()
{
    if (!m_flags.has(Flag::Dependent))
        return;
    m_flags.clear(Flag::Resolved);
    if (m_xrefBlockId || barPosition(m_name) > 0) {
        // Marked only, so that the reader still finds the object that it is reading.
        if (isDBRO() && !database()->header().getVISRETAIN())
            objectId().stub()->set(PvDbStub::Flag::Erased);
        return;
    }
    m_flags.clear(Flag::Dependent);
}

void PvDbSymbolTableRecord::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbObject::writeDwgFields(filer);
    filer.writeString(m_name);
    if (!filer.isFileFiler()) {
        filer.writeUInt8(m_flags.bits());
    } else if (filer.version() <= DwgVersion::R2004) {
        filer.writeBool(true);
        filer.writeInt16(m_flags.has(Flag::Resolved) ? 1 : 0);
        filer.writeBool(m_flags.has(Flag::Dependent));
    } else {
        filer.writeInt16(m_flags.has(Flag::Dependent) ? 0x100 : 0);
    }
    filer.writeHardPointerId(m_flags.has(Flag::Dependent) || !filer.isFileFiler() ? m_xrefBlockId : PvDbObjectId());
}

// DXF

void PvDbSymbolTableRecord::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbObject::readDxfFields(filer);
    // The name stands under the concrete class's marker, which that class enters afterwards.
    for (const int code : filer.unreadGroups()) {
        if (code == 2) {
            setNameInternal(filer.readString());
            break;
        }
    }
}

void PvDbSymbolTableRecord::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbObject::writeDxfFields(filer);
    filer.writeSubclassName(kRecordSubclass);
    filer.writeSubclassName(rxClass()->name());
    const PvString name = getNameForFiling();
    if (name.isEmpty() && !isNameless())
        throw PvError(PvResult::InvalidSymbolTableName);
    filer.writeString(2, name);
    if (writesDxfFlags())
        filer.writeUInt8(70, static_cast<std::uint8_t>(getFlags() & ~kReferencedBit));
}

void PvDbSymbolTableRecord::writeDxfFieldsR12(PvDbDxfFiler& filer) const
{
    filer.writeString(2, getNameForFiling());
    filer.writeUInt8(70, static_cast<std::uint8_t>(getFlags() & ~kReferencedBit));
}

// Conversion

void PvDbSymbolTableRecord::doDecomposeForSave(const PvDbConversion& to)
{
    PvDbObject::doDecomposeForSave(to);
    // The format makes the names of anonymous blocks and of the layouts' blocks itself, and numbers them.
    const bool isMadeName = getName().startsWith(u"*");
    if (to.version <= DwgVersion::R14 && isDBRO() && !isNameless() && !isMadeName)
        shortenName(to);
}

namespace {

/// What old files keep of the name of an xref block, or of the prefix of its dependent names; the short form serves
/// the blocks whose dependent records have long names, which `pvDbCollectLongDependentNames` flags.
constexpr int kLongXrefName = 26;
constexpr int kShortXrefName = 4;
constexpr int kOldNameLength = 31;

bool hasLongDependentNames(PvDbObjectId blockId)
{
    return blockId && blockId.stub()->has(PvDbStub::Flag::LongDependentNames);
}

} // namespace

/// Old files limit names to 31 characters of a small set. The long name waits in a round-trip record.
void PvDbSymbolTableRecord::shortenName(const PvDbConversion& to)
{
    const PvString longName = getName();
    const int bar = longName.find(u'|');
    PvString shortName;
    if (bar <= 0)
        shortName = longName.left(hasLongDependentNames(objectId()) ? kShortXrefName : kLongXrefName);
    else if (bar <= kShortXrefName)
        shortName = longName.left(kOldNameLength);
    else {
        PvString prefix = longName.left(kShortXrefName);
        if (const auto block = openBlock(m_xrefBlockId))
            prefix = block->getName().left(hasLongDependentNames(m_xrefBlockId) ? kShortXrefName : kLongXrefName);
        // Prefix, bar and rest fit the 31 characters of an old name.
        const int room = std::min(kLongXrefName, kOldNameLength - 1 - prefix.getLength());
        shortName = prefix + u"|" + longName.mid(bar + 1).left(room);
    }
    shortName = PvStringScanner(shortName.view(), database()->header().getDWGCODEPAGE()).makeValidName();
    if (shortName == longName)
        return;

    const auto table = ownerId().openObject<PvDbSymbolTable>(PvDbOpenMode::Read, true);
    if (table && shortName != longName.upper())
        shortName = makeUniqueName(*table, shortName);
    try {
        setName(shortName);
    } catch (const PvError_DuplicateRecordName&) {
        if (!table)
            throw;
        setName(makeUniqueName(*table, shortName));
    }

    if (to.format != PvDbFileType::Dwg || to.version <= DwgVersion::R12 || !database()->savesRoundTrip())
        return;
    const auto xrecord = createXrecord(kRoundTripName);
    PvResBufPtr chain = PvResBuf::create(102, kLongNamesTag);
    chain->setNext(PvResBuf::create(1, getName().view()));
    chain->next()->setNext(PvResBuf::create(2, longName.view()));
    chain->next()->next()->setNext(xrecord->resBufChain());
    xrecord->setFromResBufChain(chain);
}

void PvDbSymbolTableRecord::doComposeForLoad(const PvDbConversion& from)
{
    PvDbObject::doComposeForLoad(from);
    if (isDBRO() && extensionDictionary())
        restoreLongName(from.version);
    if (isDBRO() && from.version >= DwgVersion::R2007)
        decodeEscapedName(from.version);
}

namespace {

constexpr char16_t kFirstForeignCharacter = 0x80;

/// The name with each \U+XXXX escape of a character beyond ASCII replaced by that character. An escape of an ASCII
/// character stays as it is: no program needs one, and it might stand for a bar or another character that gives a
/// name a meaning of its own. So does half of a surrogate pair alone, which is no character.
PvString withForeignCharactersDecoded(PvStringView name)
{
    std::u16string decoded;
    for (std::size_t at = 0; at < name.size();) {
        const std::optional<PvEscapedCharacter> escaped = pvParseEscapedCharacter(name.substr(at));
        if (escaped && escaped->character >= kFirstForeignCharacter) {
            pvAppendUtf16(decoded, escaped->character);
            at += escaped->length;
        } else {
            decoded += name[at++];
        }
    }
    return decoded;
}

} // namespace

/// Files from 2007 on hold names in Unicode, where older ones escape the characters that their code page lacks, and
/// their readers decode them. Some programs still write the escapes into the newer files: they stand for the same
/// characters, unless another record already has the name that they spell.
void PvDbSymbolTableRecord::decodeEscapedName(DwgVersion version)
{
    if (const PvString decoded = nameOfEscapes(); decoded != getName())
        setNameFromFile(decoded, version);
}

/// A record that came with an attached drawing begins with the name of the drawing's block, as that block reads its
/// own escapes: where another block keeps them from standing for their characters, they stay in the record's name too.
PvString PvDbSymbolTableRecord::nameOfEscapes() const
{
    const PvString& name = getName();
    if (!name.contains(u'\\'))
        return name;
    const int bar = barPosition(name);
    const auto block = bar > 0 ? openBlock(m_xrefBlockId) : nullptr;
    const PvString prefix = name.left(std::max(bar, 0));
    const bool followsBlock =
        block && block.get() != this &&
        withForeignCharactersDecoded(prefix.view()) == withForeignCharactersDecoded(block->getName().view());
    if (!followsBlock)
        return freeNameOr(withForeignCharactersDecoded(name.view()), {});
    const PvString blockName = block->freeNameOr(withForeignCharactersDecoded(block->getName().view()), {});
    const PvString rest = name.mid(bar);
    return freeNameOr(blockName + withForeignCharactersDecoded(rest.view()), blockName + rest);
}

/// The first of the names that no other record of the table has, else the record's own.
PvString PvDbSymbolTableRecord::freeNameOr(const PvString& wanted, const PvString& instead) const
{
    const PvString& name = getName();
    const auto table = ownerId().openObject<PvDbSymbolTable>(PvDbOpenMode::Read, true);
    for (const PvString& candidate : {wanted, instead}) {
        if (candidate == name || (!candidate.isEmpty() && !(table && table->has(candidate.view()))))
            return candidate;
    }
    return name;
}

void PvDbSymbolTableRecord::restoreLongName(DwgVersion version)
{
    const auto xrecord = findXrecord(kRoundTripName, PvDbOpenMode::Write);
    if (!xrecord)
        return;
    const PvResBufPtr chain = xrecord->resBufChain();
    PvResBufPtr before;
    for (PvResBufPtr item = chain; item; before = item, item = item->next()) {
        if (item->restype() != 102 || item->getString() != kLongNamesTag)
            continue;
        const PvResBufPtr shortItem = item->next();
        const PvResBufPtr longItem = shortItem ? shortItem->next() : nullptr;
        if (!shortItem || shortItem->restype() != 1 || !longItem || longItem->restype() != 2)
            throw PvError(PvResult::InvalidResBuf);

        const PvResBufPtr rest = longItem->next();
        if (before)
            before->setNext(rest);
        const PvResBufPtr remaining = before ? chain : rest;
        if (getName() == shortItem->getString())
            setNameFromFile(longItem->getString(), version);

        if (remaining) {
            xrecord->setFromResBufChain(remaining);
        } else {
            xrecord->erase();
            if (const auto dictionary = extensionDictionary().openObject<PvDbDictionary>(PvDbOpenMode::Write))
                dictionary->remove(kRoundTripName);
            releaseExtensionDictionary();
        }
        return;
    }
}

// Audit

void PvDbSymbolTableRecord::auditName(PvDbAuditInfo& info)
{
    const PvString& name = getName();
    const bool isEmpty = name.isEmpty();
    if (!isEmpty && pvDbFindInvalidSymbolChar(name, true) < 0)
        return;
    const PvString replacement = pvDbAuditGeneratedName(objectId());
    const PvMessage problem = isEmpty ? PvMessage::RecordNameIsEmpty : PvMessage::CharactersInRecordName;
    if (info.report(this, pvMessageText(problem), pvMessageText(PvMessage::Invalid), replacement)) {
        upgradeToWrite();
        checkWriteAccess();
        setNameInternal(replacement);
    }
}

void PvDbSymbolTableRecord::auditXrefDependence(PvDbAuditInfo& info)
{
    const bool stillIndependent =
        m_flags.has(Flag::Dependent) ? auditDependentRecord(info) : auditIndependentRecord(info);
    if (!stillIndependent || barPosition(m_name) < 0)
        return;
    const PvString replacement = pvDbAuditGeneratedName(objectId());
    if (info.report(this, pvMessageText(PvMessage::NonXrefDependentRecordContainsVerticalBar),
                    pvMessageText(PvMessage::Invalid), replacement)) {
        upgradeToWrite();
        checkWriteAccess();
        setNameInternal(replacement);
    }
}

/// Whether the record still counts as independent of any external reference.
bool PvDbSymbolTableRecord::auditIndependentRecord(PvDbAuditInfo& info)
{
    const int bar = barPosition(m_name);
    if (m_xrefBlockId) {
        const auto block = openBlock(m_xrefBlockId);
        if (block && bar > 0 && m_name.left(bar) == block->getName()) {
            if (info.report(this, pvFormatMessage(PvMessage::NotXrefDependentButLooksIt, pvDbObjectName(block.get())),
                            pvMessageText(PvMessage::Invalid), pvMessageText(PvMessage::SetToTrue))) {
                upgradeToWrite();
                checkWriteAccess();
                m_flags.set(Flag::Dependent);
            }
            return false;
        }
        if (info.report(this,
                        pvFormatMessage(PvMessage::NotXrefDependentButHasBlockId, pvDbObjectIdName(m_xrefBlockId)),
                        pvMessageText(PvMessage::Invalid), pvMessageText(PvMessage::SetToNull))) {
            upgradeToWrite();
            checkWriteAccess();
            m_xrefBlockId = {};
        }
        return true;
    }
    if (bar < 0 || !database())
        return true;
    const PvDbObjectId blockId = pvDbFindSymbol(database()->getBlockTableId(), m_name.left(bar));
    const auto block = openBlock(blockId);
    if (!block || !(block->isFromExternalReference() || block->isOverlaidReference()))
        return true;
    if (info.report(this, pvFormatMessage(PvMessage::NotXrefDependentButLooksIt, pvDbObjectName(block.get())),
                    pvMessageText(PvMessage::Invalid), pvMessageText(PvMessage::SetToTrue))) {
        upgradeToWrite();
        checkWriteAccess();
        m_flags.set(Flag::Dependent);
        m_flags.set(Flag::Resolved, block->xrefStatus() == PvDbXrefStatus::Resolved);
        m_xrefBlockId = blockId;
    }
    return false;
}

bool PvDbSymbolTableRecord::auditDependentRecord(PvDbAuditInfo& info)
{
    const int bar = barPosition(m_name);
    auto block = openBlock(m_xrefBlockId);
    if (!block && bar > 0 && database()) {
        const PvDbObjectId found = pvDbFindSymbol(database()->getBlockTableId(), m_name.left(bar));
        const auto candidate = openBlock(found);
        if (candidate && candidate->isFromExternalReference() && !candidate->xrefPath().isEmpty() &&
            info.report(this, pvFormatMessage(PvMessage::XrefDependentBlockId, m_name.left(bar)),
                        pvMessageText(PvMessage::Invalid), pvMessageText(PvMessage::Created))) {
            upgradeToWrite();
            checkWriteAccess();
            m_xrefBlockId = found;
            block = candidate;
        }
    }
    if (block && isXrefWithPath(*block)) {
        if (!m_name.contains(u'|')) {
            const PvString proposed = block->getName() + u"|" + m_name;
            if (info.report(this, pvFormatMessage(PvMessage::XrefDependentWithoutBar, m_name),
                            pvMessageText(PvMessage::Invalid), proposed)) {
                upgradeToWrite();
                checkWriteAccess();
                setNameInternal(proposed);
            }
        }
        return false;
    }
    if (info.report(this, pvFormatMessage(PvMessage::XrefDependentBlockRecord, pvDbObjectIdName(m_xrefBlockId)),
                    pvMessageText(PvMessage::Invalid), pvMessageText(PvMessage::RemovedDependence))) {
        upgradeToWrite();
        checkWriteAccess();
        m_flags.clear(Flag::Dependent).clear(Flag::Resolved);
        m_xrefBlockId = {};
    }
    return true;
}

// Cloning

void PvDbSymbolTableRecord::appendToOwner(PvDbIdMapPair& pair, PvDbObject& owner, PvDbIdMapping& mapping)
{
    auto* table = pvCast<PvDbSymbolTable>(&owner);
    if (!table) {
        PvDbObject::appendToOwner(pair, owner, mapping);
        return;
    }
    checkWriteAccess();
    const PvString sourceName = getName();

    if (const PvDbObjectId xrefBlock = mapping.auxiliaryId()) {
        const auto block = xrefBlock.openObject<PvDbSymbolTableRecord>();
        const PvString prefix = block ? block->getName() : PvString();
        switch (mapping.cloneContext()) {
        case PvDbCloneContext::XrefBind: appendNumberedClone(CloneNaming::Bound, prefix, pair, *table, mapping); break;
        case PvDbCloneContext::XrefMerge:
            setXrefBlockId(xrefBlock);
            makeDependentName(CloneNaming::Attached, getName(), 0, prefix);
            appendClonedRecord(pair, *table, mapping);
            break;
        case PvDbCloneContext::XrefInsert: addWithDuplicateHandling(pair, *table, mapping); break;
        default: break;
        }
        return;
    }

    switch (mapping.duplicateRecordPolicy()) {
    case PvDbMergeStyle::MangleName: appendNumberedClone(CloneNaming::Mangled, {}, pair, *table, mapping); break;
    case PvDbMergeStyle::UnmangleName:
        makeDependentName(CloneNaming::Unmangled, sourceName, 0, {});
        addWithDuplicateHandling(pair, *table, mapping);
        break;
    default: addWithDuplicateHandling(pair, *table, mapping); break;
    }
}

void PvDbSymbolTableRecord::appendNumberedClone(CloneNaming naming, const PvString& prefix, PvDbIdMapPair& pair,
                                                PvDbSymbolTable& table, PvDbIdMapping& mapping)
{
    const PvString sourceName = getName();
    for (int count = 0;; ++count) {
        const bool renamed = makeDependentName(naming, sourceName, count, prefix);
        if (addWithDuplicateHandling(pair, table, mapping))
            return;
        if (!renamed) {
            if (naming == CloneNaming::Mangled) {
                pair.value = table.getAt(PvStringView(sourceName));
                setOwnerId(mapping.destinationDatabase()->objectId());
                mapping.assign(pair);
            }
            return;
        }
    }
}

bool PvDbSymbolTableRecord::makeDependentName(CloneNaming naming, const PvString& sourceName, int count,
                                              const PvString& prefix)
{
    switch (naming) {
    case CloneNaming::Attached: m_name = prefix + u"|" + sourceName; break;
    case CloneNaming::Unmangled:
        if (m_name.startsWith(u"$")) {
            if (const int second = m_name.find(u'$', 1); second > 1)
                m_name = m_name.mid(second + 1);
        }
        break;
    default: m_name = pvFormat(u"%ls$%d$%ls", prefix, count, sourceName); break;
    }
    nameChanged();
    return true;
}

void PvDbSymbolTableRecord::appendClonedRecord(PvDbIdMapPair& pair, PvDbSymbolTable& table, PvDbIdMapping& mapping)
{
    if (!addWithDuplicateHandling(pair, table, mapping) && !pair.isCloned &&
        mapping.cloneContext() == PvDbCloneContext::XrefMerge) {
        // The host's own record of the reference stands for this one, and is as much in use as a clone would be.
        if (const auto kept = pair.value.openObject<PvDbSymbolTableRecord>(PvDbOpenMode::Write);
            kept && kept->isDependent() && !kept->isResolved()) {
            kept->checkWriteAccess();
            kept->m_flags.set(Flag::Resolved);
        }
    }
    if (m_flags.has(Flag::Dependent))
        m_flags.set(Flag::Resolved);
}

bool PvDbSymbolTableRecord::addWithDuplicateHandling(PvDbIdMapPair& pair, PvDbSymbolTable& table,
                                                     PvDbIdMapping& mapping)
{
    for (bool isRetry = false;; isRetry = true) {
        try {
            table.add(this);
            return true;
        } catch (const PvError_DuplicateRecordName& duplicate) {
            switch (mapping.duplicateRecordPolicy()) {
            case PvDbMergeStyle::Replace:
                pair.value = duplicate.id();
                mapping.assign(pair);
                swapIdWith(duplicate.id());
                break;
            case PvDbMergeStyle::XrefMangleName:
            case PvDbMergeStyle::MangleName: break;
            default:
                pair.value = duplicate.id();
                pair.isCloned = false;
                setOwnerId(mapping.destinationDatabase()->objectId());
                mapping.assign(pair);
                break;
            }
            return false;
        } catch (const PvError& error) {
            if (error.code() != PvResult::EmptyRecordName || isRetry)
                throw;
            database()->warning(PvResult::EmptyRecordName, pair.key);
            if (const PvDbObjectId unnamed = table.getAt(PvStringView())) {
                pair.value = unnamed;
                pair.isCloned = false;
                setOwnerId(mapping.destinationDatabase()->objectId());
                mapping.assign(pair);
                return true;
            }
            const bool isAttaching = mapping.cloneContext() == PvDbCloneContext::XrefMerge;
            const PvDbObjectId namer = isAttaching || !isDBRO() ? pair.key : objectId();
            setName(pvDbAuditGeneratedName(namer) + (isAttaching ? u"_XREF" : u""));
        }
    }
}

void PvDbSymbolTableRecord::cloneName(PvDbObjectId sourceId, PvDbIdMapping& mapping, PvDbIdMapPair& pair)
{
    const PvString sourceName = pvDbGetSymbolName(sourceId);
    const auto table = ownerId().openObject<PvDbSymbolTable>(PvDbOpenMode::Read, true);
    if (mapping.duplicateRecordPolicy() == PvDbMergeStyle::XrefMangleName) {
        const PvString prefix = pvDbGetSymbolName(mapping.auxiliaryId());
        for (int count = 0;; ++count) {
            const PvString candidate = pvFormat(u"%ls$%d$%ls", prefix, count, sourceName);
            if (!table || !table->has(PvStringView(candidate))) {
                setName(candidate);
                break;
            }
        }
    } else if (const PvDbObjectId holder = table ? table->getAt(PvStringView(sourceName)) : PvDbObjectId();
               holder && holder != objectId()) {
        pair.value = holder;
        setOwnerId(mapping.destinationDatabase()->objectId());
    } else {
        setName(sourceName);
    }
    mapping.assign(pair);
}

// Lookups

PvString pvDbGetSymbolName(PvDbObjectId id)
{
    const auto record = id.openObject<PvDbSymbolTableRecord>(PvDbOpenMode::Read, true);
    return record ? record->getName() : PvString();
}
