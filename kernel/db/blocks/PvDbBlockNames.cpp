// The part of PvDbBlockTableRecord that keeps its two names.
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/blocks/PvDbBlockBegin.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/runtime/PvMessage.h"

namespace {

constexpr int kAnonymousPrefixLength = 2;

bool isStarred(const PvString& name)
{
    return name.startsWith(u"*");
}

/// The name without its number. Nothing for a name that starts with an asterisk but has no known form.
std::optional<PvString> withoutNumber(const PvString& name, DwgVersion version)
{
    if (!isStarred(name))
        return name;
    for (const PvStringView space :
         {PvDbBlockTableRecord::paperSpaceName(version), PvDbBlockTableRecord::modelSpaceName(version)}) {
        if (name.startsWithNoCase(space))
            return name.left(static_cast<int>(space.size()));
    }
    if (name.findOneOf(u"0123456789") == kAnonymousPrefixLength)
        return name.left(kAnonymousPrefixLength);
    return version <= DwgVersion::R12 ? std::optional(name) : std::nullopt;
}

PvString numbered(const PvString& name, int number)
{
    return number < 0 ? name : pvFormat(u"%ls%d", name, number);
}

bool isSpace(const PvDbObject& block)
{
    return block.isDBRO() && (block.objectId() == block.database()->getModelSpaceId() ||
                              block.objectId() == block.database()->getPaperSpaceId());
}

} // namespace

PvStringView PvDbBlockTableRecord::modelSpaceName(DwgVersion version)
{
    return version <= DwgVersion::R12 ? u"$MODEL_SPACE" : kModelSpaceName;
}

PvStringView PvDbBlockTableRecord::paperSpaceName(DwgVersion version)
{
    return version <= DwgVersion::R12 ? u"$PAPER_SPACE" : kPaperSpaceName;
}

bool PvDbBlockTableRecord::isModelSpaceName(PvStringView name, DwgVersion version)
{
    return pvEqualsNoCase(name, modelSpaceName(version));
}

bool PvDbBlockTableRecord::isPaperSpaceName(PvStringView name, DwgVersion version)
{
    return pvEqualsNoCase(name, paperSpaceName(version));
}

void PvDbBlockTableRecord::setNames(PvString name, PvString storedName)
{
    m_name = std::move(name);
    m_storedName = std::move(storedName);
    nameChanged();
}

void PvDbBlockTableRecord::setNameInternal(const PvString& name)
{
    setNames(name, name);
}

void PvDbBlockTableRecord::setNameFromFile(const PvString& name, DwgVersion version)
{
    if (name.isEmpty() && !(database() && database()->file().recoverInfo))
        throw PvError(PvResult::EmptyRecordName);
    const PvString fullName = name.isEmpty() ? PvString(u",") : name == u"*" ? PvString(u"*U") : name;
    const std::optional<PvString> base = withoutNumber(fullName, version);
    m_needsNumber = !base;
    setNames(base.value_or(fullName), fullName);
}

int PvDbBlockTableRecord::positionInTable() const
{
    const auto table = isDBRO() ? database()->getBlockTableId().openObject<PvDbSymbolTable>() : nullptr;
    return table ? table->indexOf(objectId()) : -1;
}

void PvDbBlockTableRecord::decorateAnonymousName(int position)
{
    if (!isStarred(baseName()))
        return;
    PvString name = m_name;
    if (m_needsNumber && !withoutNumber(name, database() ? database()->loadedFileVersion() : DwgVersion::Current))
        name = name.left(kAnonymousPrefixLength);
    PvString storedName = isSpace(*this) ? name : numbered(name, position < 0 ? positionInTable() : position);
    // A layout that becomes current renames the paper spaces that change places: undo takes the names back.
    if (name != m_name || storedName != m_storedName)
        checkWriteAccess();
    setNames(std::move(name), std::move(storedName));
}

void PvDbBlockTableRecord::doSetName(const PvString& name)
{
    if (name == m_name)
        return;
    if (name.isEmpty())
        throw PvError(PvResult::EmptyRecordName);
    const bool isAnonymousName = isStarred(name) && !isModelSpaceName(name) && !isPaperSpaceName(name);
    if (isAnonymousName && name.getLength() > kAnonymousPrefixLength)
        throw PvError(PvResult::InvalidBlockName);

    PvString key = name;
    if (int number = isSpace(*this) ? -1 : positionInTable(); number >= 0 && isStarred(name)) {
        // The numbers that a file gave to other blocks need not be their positions.
        const auto isTaken = [this](PvDbObjectId holder) { return holder && holder != objectId(); };
        do
            key = numbered(name, number++);
        while (isTaken(pvDbFindSymbol(database()->getBlockTableId(), key)));
    } else if (number >= 0) {
        checkNameIsFree(key);
    }
    m_flags.set(kAnonymous, isAnonymousName);
    setNames(name, key);
}

void PvDbBlockTableRecord::settleNameFromFile(DwgVersion version)
{
    const bool endsInDigit =
        m_name.getLength() > kAnonymousPrefixLength && m_name.right(1).findOneOf(u"0123456789") == 0;
    if (isStarred(m_name) && endsInDigit)
        setNameFromFile(PvString(m_name), version);
    else if (isModelSpaceName(m_name) || isPaperSpaceName(m_name))
        m_flags.clear(kAnonymous);
}

void PvDbBlockTableRecord::fixBlockBeginAfterLoad(DwgVersion version)
{
    const auto begin = pvStrictCast<PvDbBlockBegin>(checked(m_blockBeginId).openObject(PvDbOpenMode::Read, true));
    if (!begin)
        return;
    begin->id()->setOwner(id());
    if (!isStarred(begin->name()))
        return;
    if (isStarred(m_name))
        setNames(m_name, begin->name());
    else
        setNameFromFile(begin->name(), version);
}

void PvDbBlockTableRecord::restoreR12Name()
{
    if (isModelSpaceName(m_name, DwgVersion::R12))
        setName(kModelSpaceName);
    else if (isPaperSpaceName(m_name, DwgVersion::R12))
        setName(kPaperSpaceName);
    else if (!withoutNumber(m_storedName, DwgVersion::Current))
        setName(u"*U");
}

void PvDbBlockTableRecord::auditName(PvDbAuditInfo& info)
{
    PvDbSymbolTableRecord::auditName(info);
    if (!isStarred(m_name) || m_name.getLength() < kAnonymousPrefixLength || isModelSpaceName(m_name) ||
        isPaperSpaceName(m_name))
        return;

    const bool mimicsSpace = m_name.startsWithNoCase(u"*M") || m_name.startsWithNoCase(u"*P");
    const PvString replacement = mimicsSpace ? PvString(u"*N") : m_name.left(kAnonymousPrefixLength);
    if (replacement != m_name && info.report(this, pvMessageText(PvMessage::CharactersInRecordName),
                                             pvMessageText(PvMessage::Invalid), replacement)) {
        upgradeToWrite();
        checkWriteAccess();
        setNameInternal(replacement);
    }
}
