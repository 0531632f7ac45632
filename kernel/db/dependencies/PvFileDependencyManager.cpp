#include "kernel/db/dependencies/PvFileDependencyManager.h"

#include "kernel/db/host/PvDbHostAppServices.h"
#include "kernel/db/io/dwg/PvDwgReader.h"
#include "kernel/db/loading/PvDbFileLoader.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvRxSystemServices.h"
#include "kernel/runtime/streams/PvReadUnchanged.h"

namespace {

/// How the host looks for the files of each feature; others are looked for as any file.
FindFileHint hintFor(PvStringView feature)
{
    if (feature == PvFileDependencyFeature::kXRef)
        return FindFileHint::ExternalReference;
    if (feature == PvFileDependencyFeature::kImage)
        return FindFileHint::RasterImage;
    if (feature == PvFileDependencyFeature::kText)
        return FindFileHint::Font;
    return FindFileHint::Any;
}

int localIndex(int index)
{
    return index > PvFileDependencyManager::kNestedIndexOffset ? index - PvFileDependencyManager::kNestedIndexOffset
                                                               : index;
}

/// The header of a drawing of R14 to the 2013 format, which has the identities of the drawing.
PvDbDatabasePtr readHeaderOf(PvStringView path, PvDbHostAppServices* host)
{
    const PvSmartPtr<PvStreamBuf> file = pvSystemServices().createFile(path);
    const std::optional<DwgVersion> version = pvDwgFileVersion(*file);
    if (!version || *version < DwgVersion::R14 || *version > DwgVersion::R2013)
        return nullptr;
    auto database = (host ? host : &PvDbHostAppServices::plain())->createDatabase(false);
    pvReadUnchanged(*file, [&] { pvDwgReadHeader(*database, file); });
    return database;
}

} // namespace

PvFileDependencyManager::PvFileDependencyManager(PvDbDatabase& database) : m_database(database)
{
    m_slots.push_back({});
}

PvFileDependencyManager::~PvFileDependencyManager() = default;

PvString PvFileDependencyManager::keyOf(PvStringView feature, PvStringView fileName)
{
    return PvString(feature) + fileName;
}

PvFileDependencyInfoPtr PvFileDependencyManager::entryAt(int index) const
{
    const int local = localIndex(index);
    if (local <= 0 || static_cast<std::size_t>(local) >= m_slots.size())
        return nullptr;
    return m_slots[static_cast<std::size_t>(local)].entry;
}

PvFileDependencyInfoPtr PvFileDependencyManager::entryNamed(PvStringView feature, PvStringView fileName) const
{
    const auto found = m_positions.find(keyOf(feature, fileName));
    return found == m_positions.end() ? nullptr : m_slots[found->second].entry;
}

/// A key keeps its place when it comes back.
int PvFileDependencyManager::put(PvString key, PvFileDependencyInfoPtr entry)
{
    const auto [found, isNew] = m_positions.try_emplace(key, m_slots.size());
    if (isNew)
        m_slots.push_back({std::move(key), nullptr});
    m_slots[found->second].entry = std::move(entry);
    return static_cast<int>(found->second);
}

void PvFileDependencyManager::drop(const PvFileDependencyInfo& entry)
{
    const int local = localIndex(entry.index);
    if (local > 0 && static_cast<std::size_t>(local) < m_slots.size())
        m_slots[static_cast<std::size_t>(local)].entry.reset();
}

int PvFileDependencyManager::addEntry(PvStringView feature, PvStringView fileName, bool userFlag, bool noReference)
{
    const std::lock_guard lock(m_mutex);
    if (const PvFileDependencyInfoPtr entry = entryNamed(feature, fileName)) {
        if (!noReference)
            ++entry->referenceCount;
        return entry->index;
    }
    auto entry = std::make_shared<PvFileDependencyInfo>();
    entry->fileName = PvString(fileName);
    entry->feature = PvString(feature);
    entry->userFlag = userFlag;
    entry->referenceCount = 1;
    entry->isModified = true;
    entry->index = put(keyOf(feature, fileName), entry);
    ++m_unsearched;
    return entry->index;
}

bool PvFileDependencyManager::ensureFound(PvFileDependencyInfo& entry)
{
    if (!entry.foundFileName.isEmpty())
        return true;
    --m_unsearched;
    PvDbHostAppServices* host = m_database.appServices();
    const PvString found = host ? host->findFile(entry.fileName, &m_database, hintFor(entry.feature)) : PvString();
    if (found.isEmpty()) {
        drop(entry);
        return false;
    }
    // Hosts give paths with either separator.
    const int lastSeparator = std::max(found.reverseFind(u'\\'), found.reverseFind(u'/'));
    entry.foundFileName = PvString(found.view().substr(static_cast<std::size_t>(lastSeparator + 1)));
    if (found != entry.fileName)
        entry.foundPath = PvString(found.view().substr(0, static_cast<std::size_t>(lastSeparator + 1)));
    return true;
}

bool PvFileDependencyManager::refreshFileInfo(PvFileDependencyInfo& entry)
{
    const PvString path = entry.fullPath();
    PvRxSystemServices& system = pvSystemServices();
    const std::int64_t time = system.getFileMTime(path).value_or(0);
    const std::int64_t size = system.getFileSize(path).value_or(0);
    bool changed = time != entry.timeStamp || size != entry.fileSize;
    entry.timeStamp = time;
    entry.fileSize = size;
    if (entry.feature != PvFileDependencyFeature::kXRef || !system.accessFile(path))
        return changed;
    try {
        if (const PvDbDatabasePtr drawing = readHeaderOf(path, m_database.appServices())) {
            const PvString& fingerprint = drawing->header().getFINGERPRINTGUID();
            const PvString& version = drawing->header().getVERSIONGUID();
            if (fingerprint != entry.fingerprintGuid || version != entry.versionGuid) {
                entry.fingerprintGuid = fingerprint;
                entry.versionGuid = version;
                changed = true;
            }
        }
    } catch (const PvError&) {
        // A drawing whose header cannot be read changes nothing that is known of it.
    }
    return changed;
}

PvResult PvFileDependencyManager::find(PvFileDependencyInfoPtr entry, PvResult missing, PvFileDependencyInfoPtr& found,
                                       bool cachedOnly)
{
    if (!entry)
        return missing;
    if (!cachedOnly) {
        if (!ensureFound(*entry))
            return PvResult::KeyNotFound;
        if (refreshFileInfo(*entry))
            entry->isModified = true;
    }
    found = std::move(entry);
    return PvResult::Ok;
}

PvResult PvFileDependencyManager::findEntry(int index, PvFileDependencyInfoPtr& entry, bool cachedOnly)
{
    const std::lock_guard lock(m_mutex);
    return find(entryAt(index), PvResult::InvalidIndex, entry, cachedOnly);
}

PvResult PvFileDependencyManager::findEntry(PvStringView feature, PvStringView fileName, PvFileDependencyInfoPtr& entry,
                                            bool cachedOnly)
{
    const std::lock_guard lock(m_mutex);
    return find(entryNamed(feature, fileName), PvResult::KeyNotFound, entry, cachedOnly);
}

PvResult PvFileDependencyManager::refresh(PvFileDependencyInfoPtr entry, PvResult missing)
{
    if (!entry)
        return missing;
    if (!ensureFound(*entry))
        return PvResult::KeyNotFound;
    refreshFileInfo(*entry);
    entry->isModified = false;
    return PvResult::Ok;
}

PvResult PvFileDependencyManager::refreshEntry(int index)
{
    const std::lock_guard lock(m_mutex);
    return refresh(entryAt(index), PvResult::InvalidIndex);
}

PvResult PvFileDependencyManager::refreshEntry(PvStringView feature, PvStringView fileName)
{
    const std::lock_guard lock(m_mutex);
    return refresh(entryNamed(feature, fileName), PvResult::KeyNotFound);
}

PvResult PvFileDependencyManager::release(PvFileDependencyInfoPtr entry, PvResult missing, bool force)
{
    if (!entry)
        return missing;
    if (--entry->referenceCount < 1 || force)
        drop(*entry);
    return PvResult::Ok;
}

PvResult PvFileDependencyManager::releaseEntry(int index, bool force)
{
    const std::lock_guard lock(m_mutex);
    return release(entryAt(index), PvResult::InvalidIndex, force);
}

PvResult PvFileDependencyManager::releaseEntry(PvStringView feature, PvStringView fileName, bool force)
{
    const std::lock_guard lock(m_mutex);
    return release(entryNamed(feature, fileName), PvResult::KeyNotFound, force);
}

int PvFileDependencyManager::countEntries()
{
    const std::lock_guard lock(m_mutex);
    if (m_unsearched != 0) {
        for (Slot& slot : m_slots) {
            if (const PvFileDependencyInfoPtr entry = slot.entry)
                ensureFound(*entry);
        }
        m_unsearched = 0;
    }
    return static_cast<int>(std::ranges::count_if(m_slots, [](const Slot& slot) { return slot.entry != nullptr; }));
}

std::set<PvString> PvFileDependencyManager::listFeatures() const
{
    const std::lock_guard lock(m_mutex);
    std::set<PvString> features;
    for (const Slot& slot : m_slots) {
        if (slot.entry)
            features.insert(slot.entry->feature);
    }
    return features;
}

// The walk

void PvFileDependencyManager::startIteration(PvStringView filterFeature, bool modifiedOnly, bool flaggedOnly,
                                             bool walkXrefTree)
{
    const std::lock_guard lock(m_mutex);
    m_isWalking = true;
    m_next = 0;
    m_filterFeature = PvString(filterFeature);
    m_modifiedOnly = modifiedOnly;
    m_flaggedOnly = flaggedOnly;
    m_walkXrefTree = walkXrefTree;
    m_nested = nullptr;
    m_visited.clear();
    m_ownDrawings.clear();
    m_drawings = &m_ownDrawings;
}

bool PvFileDependencyManager::isWalked(const PvFileDependencyInfo& entry) const
{
    if (m_visited.contains(entry.index))
        return false;
    if (m_modifiedOnly && !entry.isModified)
        return false;
    if (m_flaggedOnly && !entry.userFlag)
        return false;
    if (!m_filterFeature.isEmpty() && entry.feature != m_filterFeature)
        return false;
    return m_walkXrefTree || entry.index <= kNestedIndexOffset;
}

/// A drawing read once during a walk is not walked again, which also ends a cycle of references.
void PvFileDependencyManager::enterReferencedDrawing(const PvFileDependencyInfo& entry)
{
    const PvString path = entry.fullPath();
    if (m_drawings->contains(path))
        return;
    auto drawing = m_database.appServices()->readFile(path);
    (*m_drawings)[path] = drawing;
    PvFileDependencyManager& nested = drawing->feature<PvFileDependencyManager>();
    nested.startIteration(m_filterFeature, m_modifiedOnly, m_flaggedOnly, true);
    nested.m_drawings = m_drawings;
    m_nested = &nested;
}

int PvFileDependencyManager::nextEntry()
{
    const std::lock_guard lock(m_mutex);
    while (m_nested) {
        const int nestedIndex = m_nested->nextEntry();
        if (nestedIndex == 0) {
            m_nested = nullptr;
            break;
        }
        PvFileDependencyInfoPtr source;
        m_nested->findEntry(nestedIndex, source, true);
        if (!source || m_positions.contains(keyOf(source->feature, source->fileName)))
            continue;
        auto copy = std::make_shared<PvFileDependencyInfo>(*source);
        copy->index = put(keyOf(copy->feature, copy->fileName), copy) + kNestedIndexOffset;
        m_visited.insert(copy->index);
        return copy->index;
    }
    if (!m_isWalking)
        return 0;
    while (++m_next < m_slots.size()) {
        const PvFileDependencyInfoPtr entry = m_slots[m_next].entry;
        if (!entry || !isWalked(*entry) || !ensureFound(*entry))
            continue;
        if (m_walkXrefTree && entry->feature == PvFileDependencyFeature::kXRef)
            enterReferencedDrawing(*entry);
        return entry->index;
    }
    m_isWalking = false;
    return 0;
}

void PvFileDependencyManager::dropNestedEntries()
{
    const std::lock_guard lock(m_mutex);
    for (Slot& slot : m_slots) {
        if (slot.entry && slot.entry->index > kNestedIndexOffset)
            slot.entry.reset();
    }
}
