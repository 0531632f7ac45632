// The part of PvDbDictionary that carries long names and hard ownership through files up to R14, which have neither.
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/runtime/PvError.h"

#include <unordered_set>

namespace {

constexpr PvStringView kRoundTripKey = u"ACAD_XREC_ROUNDTRIP";
constexpr PvStringView kNamesBlock = u"EXTNAMES";
constexpr PvStringView kAcadApp = u"ACAD";
constexpr PvStringView kOwnershipTag = u"TREAT_AS_HARD";

/// A name that R14 accepts and that is not among `taken`, to which it is added.
PvString savedName(const PvString& name, std::unordered_set<PvString>& taken)
{
    constexpr int kLongestName = 31;
    constexpr int kShortenedLength = 26;

    PvString stem = (name.getLength() > kLongestName ? name.left(kShortenedLength) : name).upper();
    stem.replace(u' ', u'_');
    PvString saved = stem;
    for (int counter = 0; !taken.insert(saved).second; ++counter) {
        const PvString digits = pvFormat(u"%i", counter);
        saved = stem.left(stem.getLength() - digits.getLength()) + digits;
    }
    return saved;
}

/// A place in a chain, at first that of the first item with a given code and text, or the end if there is none.
class ChainCursor
{
public:
    ChainCursor(PvResBufPtr chain, int restype, PvStringView text) : m_head(PvResBuf::create())
    {
        m_head->setNext(std::move(chain));
        m_previous = m_head.get();
        while (item() && (item()->restype() != restype || item()->getString() != text))
            m_previous = item().get();
    }

    const PvResBufPtr& item() const { return m_previous->next(); }
    const PvResBufPtr& chain() const { return m_head->next(); }

    /// Cuts the item, which must have this code, out of the chain.
    PvResBufPtr take(int restype)
    {
        const PvResBufPtr taken = item();
        if (!taken || taken->restype() != restype)
            throw PvError(PvResult::InvalidResBuf);
        m_previous->setNext(taken->next());
        return taken;
    }

private:
    PvResBufPtr m_head;
    PvResBuf* m_previous;
};

} // namespace

void PvDbDictionary::doDecomposeForSave(const PvDbConversion& to)
{
    if (to.version <= DwgVersion::R12)
        return;
    PvDbObject::doDecomposeForSave(to);
    for (const Entry& entry : entries(Order::ByInsertion)) {
        if (const PvDbObjectPtr object = entry.id.openObject(PvDbOpenMode::Write))
            object->decomposeForSave(to);
    }
    if (to.version <= DwgVersion::R14)
        shortenNames(to.format);
    if (to.version <= DwgVersion::R13)
        saveOwnershipInXData();
}

void PvDbDictionary::doComposeForLoad(const PvDbConversion& from)
{
    PvDbObject::doComposeForLoad(from);
    restoreNames();
    if (from.version > DwgVersion::R12 && from.version <= DwgVersion::R13)
        restoreOwnershipFromXData();

    // A loader that is still at work composes each object as it reads it.
    if (database()->file().controller)
        return;
    for (const Entry& entry : entries(Order::ByInsertion)) {
        if (const PvDbObjectPtr object = entry.id.openObject(PvDbOpenMode::Write))
            object->composeForLoad(from);
    }
}

void PvDbDictionary::shortenNames(PvDbFileType format)
{
    std::unordered_set<PvString> taken;
    PvResBufChain block;
    block.append(102, kNamesBlock);
    for (const Entry& entry : entries()) {
        const PvString saved = savedName(entry.name, taken);
        if (saved == entry.name)
            continue;
        block.append(1, saved.view()).append(2, entry.name.view());
        replace(*m_entries.find(entry.id), {saved, entry.id});
    }

    if (block.head()->next() && format == PvDbFileType::Dwg && database()->savesRoundTrip()) {
        const PvDbXrecordPtr xrecord = createXrecord(kRoundTripKey);
        xrecord->setFromResBufChain(block.append(xrecord->resBufChain()).head());
    }
}

void PvDbDictionary::restoreNames()
{
    const PvDbXrecordPtr xrecord = findXrecord(kRoundTripKey, PvDbOpenMode::Write);
    ChainCursor cursor(xrecord ? xrecord->resBufChain() : nullptr, 102, kNamesBlock);
    if (!cursor.item())
        return;

    // All are found before any is renamed, since one entry's full name may be another's saved name.
    PvArray<std::pair<Position, PvString>> renamings;
    cursor.take(102);
    while (cursor.item() && cursor.item()->restype() == 1) {
        const auto position = m_entries.find(cursor.take(1)->getString());
        PvString fullName = cursor.take(2)->getString();
        if (position && !fullName.isEmpty())
            renamings.emplace_back(*position, std::move(fullName));
    }
    for (auto& [position, fullName] : renamings)
        replace(position, {std::move(fullName), m_entries[position].id});

    if (cursor.chain()) {
        xrecord->setFromResBufChain(cursor.chain());
        return;
    }
    extensionDictionary().safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write)->remove(kRoundTripKey);
    xrecord->erase();
    releaseExtensionDictionary();
}

void PvDbDictionary::saveOwnershipInXData()
{
    const PvResBufPtr existing = xData(kAcadApp);
    if (ChainCursor(existing, 1000, kOwnershipTag).item())
        return;
    PvResBufChain data(existing ? existing : PvResBuf::create(1001, kAcadApp));
    setXData(data.append(1000, kOwnershipTag).append(1070, m_ownsHard).head());
}

void PvDbDictionary::restoreOwnershipFromXData()
{
    ChainCursor cursor(xData(kAcadApp), 1000, kOwnershipTag);
    if (!cursor.item())
        return;
    cursor.take(1000);
    setTreatElementsAsHard(cursor.take(1070)->getInt16() != 0);
    setXData(cursor.chain());
}
