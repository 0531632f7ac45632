#include "kernel/layout/PvDbViewportLists.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/tables/views/PvDbVXTable.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "kernel/runtime/PvError.h"

#include <algorithm>

namespace {

/// Moves the id to the front; false when it is not in the list.
bool moveToFront(PvDbObjectIdArray& ids, PvDbObjectId id)
{
    const auto found = std::find(ids.begin(), ids.end(), id);
    if (found == ids.end())
        return false;
    std::rotate(ids.begin(), found, found + 1);
    return true;
}

void removeFirst(PvDbObjectIdArray& ids, PvDbObjectId id)
{
    if (const auto found = std::find(ids.begin(), ids.end(), id); found != ids.end())
        ids.erase(found);
}

/// The place of the overall viewport, which stands for the sheet.
constexpr std::int16_t kOverallPlace = 1;

/// Places from 1 come first, then 0 and -1: the numbers less one, compared as unsigned 16-bit numbers. A place given
/// to a viewport whose record has none may lie beyond those that a record can hold.
std::uint32_t orderOfPlace(int place)
{
    constexpr std::uint32_t kUnplaced = std::uint32_t(1) << 31;
    return place >= kOverallPlace ? static_cast<std::uint32_t>(place - 1)
                                  : kUnplaced + static_cast<std::uint16_t>(place - 1);
}

/// 0 first, then 1, 2, ..., and -1 last.
std::uint16_t orderOfActivation(std::int16_t status)
{
    return static_cast<std::uint16_t>(status);
}

/// A viewport of a DXF file, with the place in its layout that its record gives it.
struct Numbered {
    PvDbObjectId id;
    PvDbViewport::DxfNumbers numbers;
    int place;
};

/// A record without a number takes the first place that no record claims, in the order of the file: where the sheet's
/// own viewport lacks it, it is still the sheet's, and where no record has one, the first is.
void placeUnnumbered(std::vector<Numbered>& viewports)
{
    std::vector<int> claimed;
    for (const Numbered& viewport : viewports) {
        if (!viewport.numbers.isIdMissing && viewport.place >= kOverallPlace)
            claimed.push_back(viewport.place);
    }
    std::ranges::sort(claimed);
    int freePlace = kOverallPlace;
    for (Numbered& viewport : viewports) {
        if (!viewport.numbers.isIdMissing)
            continue;
        while (std::ranges::binary_search(claimed, freePlace))
            ++freePlace;
        viewport.place = freePlace++;
    }
}

/// Erased viewports are dropped, but for undo. A null id holds the place of an overall viewport that the sheet lacks:
/// a file has it first, and a copy wherever its lists put it.
PvDbObjectIdArray readIds(PvDbDwgFiler& filer)
{
    const std::size_t count = filer.readCount(PvMinBits::Id);
    PvDbObjectIdArray ids;
    for (std::size_t i = 0; i < count; ++i) {
        const PvDbObjectId id = filer.readSoftPointerId();
        const bool holdsOverallPlace = id.isNull() && (i == 0 || !filer.isFileFiler());
        if (!id.isErased() || holdsOverallPlace || filer.filerType() == PvDbFiler::kUndoFiler)
            ids.push_back(id);
    }
    return ids;
}

void writeIds(PvDbDwgFiler& filer, std::span<const PvDbObjectId> ids)
{
    filer.writeUInt32(static_cast<std::uint32_t>(ids.size()));
    for (const PvDbObjectId id : ids)
        filer.writeSoftPointerId(id);
}

} // namespace

void PvDbViewportLists::reset(PvDbObjectId lastActive)
{
    m_all.clear();
    m_byActivation.assign(1, lastActive);
}

void PvDbViewportLists::add(PvDbObjectId viewportId)
{
    if (isStale() || std::find(m_all.begin(), m_all.end(), viewportId) != m_all.end())
        return;
    if (!m_all.empty() && m_all.front().isNull()) {
        m_all.front() = viewportId;
        std::replace(m_byActivation.begin(), m_byActivation.end(), PvDbObjectId(), viewportId);
        return;
    }
    m_all.push_back(viewportId);
    if (m_byActivation.empty()) {
        m_byActivation.push_back(viewportId);
        return;
    }
    const PvDbObjectId remembered = lastActive();
    m_byActivation = m_all;
    moveToFront(m_byActivation, remembered);
}

bool PvDbViewportLists::activate(PvDbObjectId viewportId)
{
    if (std::find(m_all.begin(), m_all.end(), viewportId) == m_all.end())
        return false;
    if (!moveToFront(m_byActivation, viewportId))
        m_byActivation.insert(m_byActivation.begin(), viewportId);
    return true;
}

void PvDbViewportLists::assign(PvDbObjectIdArray viewportIds)
{
    const PvDbObjectId remembered = lastActive();
    m_all = std::move(viewportIds);
    m_byActivation = m_all;
    if (remembered && !m_byActivation.empty())
        moveToFront(m_byActivation, remembered);
}

void PvDbViewportLists::takeFromBlock(PvDbObjectId blockId)
{
    const auto block = blockId.openObject<PvDbBlockTableRecord>();
    if (!block)
        return;
    PvDbObjectIdArray viewportIds;
    for (PvDbObjectIterator walk = block->newIterator(true, false); !walk.done(); walk.step(true, false)) {
        if (pvCast<PvDbViewport>(walk.entity(PvDbOpenMode::Read, true)))
            viewportIds.push_back(walk.objectId());
    }
    assign(std::move(viewportIds));
}

void PvDbViewportLists::takeFromDxfNumbers(PvDbObjectId blockId)
{
    const auto block = blockId.openObject<PvDbBlockTableRecord>();
    if (!block)
        return;
    std::vector<Numbered> viewports;
    for (const auto& viewport : block->entities<PvDbViewport>()) {
        const PvDbViewport::DxfNumbers numbers = viewport->dxfNumbers();
        viewports.push_back({viewport->objectId(), numbers, numbers.id});
    }
    placeUnnumbered(viewports);

    const PvDbObjectId remembered = m_byActivation.size() == 1 ? m_byActivation.front() : PvDbObjectId();
    m_all.clear();
    m_byActivation.clear();
    std::stable_sort(viewports.begin(), viewports.end(), [](const Numbered& a, const Numbered& b) {
        return orderOfPlace(a.place) < orderOfPlace(b.place);
    });
    for (const Numbered& viewport : viewports)
        m_all.push_back(viewport.id);
    // Viewports of a sheet that is not current may be numbered 0, its own among them.
    const bool lacksOverall =
        !viewports.empty() &&
        std::all_of(viewports.begin(), viewports.end(), [](const Numbered& v) { return v.place > kOverallPlace; });
    if (lacksOverall)
        m_all.insert(m_all.begin(), PvDbObjectId());
    std::stable_sort(viewports.begin(), viewports.end(), [](const Numbered& a, const Numbered& b) {
        return orderOfActivation(a.numbers.status) < orderOfActivation(b.numbers.status);
    });
    for (const Numbered& viewport : viewports)
        m_byActivation.push_back(viewport.id);
    if (lacksOverall)
        m_byActivation.emplace_back();
    if (remembered)
        moveToFront(m_byActivation, remembered);
}

void PvDbViewportLists::takeFromVxTable(PvDbDatabase& database)
{
    try {
        m_all.clear();
        const auto table = database.getVXTableId().openObject<PvDbVXTable>();
        if (!table)
            return reset();
        // The first record stands for the overall viewport of every layout, so no viewport's own.
        std::size_t records = 0;
        bool isFirst = true;
        for (const PvDbObjectId recordId : table->items()) {
            const auto record = recordId.openObject<PvDbVXTableRecord>();
            if (!record || std::exchange(isFirst, false))
                continue;
            if (std::find(m_all.begin(), m_all.end(), record->viewportId()) == m_all.end())
                m_all.push_back(record->viewportId());
            ++records;
        }
        if (records == 0)
            return reset();

        PvDbObjectIdArray rest = m_all;
        auto record = database.feature<PvDbVXChain>().firstRecordId.openObject<PvDbVXTableRecord>();
        if (!record) {
            m_byActivation = m_all;
            return;
        }
        m_byActivation.clear();
        for (;;) {
            m_byActivation.push_back(record->viewportId());
            removeFirst(rest, record->viewportId());
            const PvDbObjectId next = record->nextRecordId();
            if (next == record->objectId() || !next)
                break;
            // A chain longer than the table must run in a circle.
            if (records-- == 0)
                throw PvError(PvResult::DwgFileNeedsRecovery);
            record = next.openObject<PvDbVXTableRecord>();
            if (!record)
                break;
        }
        m_byActivation.insert(m_byActivation.end(), rest.begin(), rest.end());
    } catch (const PvError&) {
        reset();
    }
}

void PvDbViewportLists::readDwgFields(PvDbDwgFiler& filer, PvDbObjectId lastActiveInFile)
{
    m_all.clear();
    m_byActivation.clear();
    if (filer.version() <= DwgVersion::R2000)
        return reset(lastActiveInFile);

    m_all = readIds(filer);
    if (!filer.isFileFiler()) {
        m_byActivation = readIds(filer);
        return;
    }
    if (m_all.empty())
        return reset(lastActiveInFile.isErased() ? PvDbObjectId() : lastActiveInFile);
    m_byActivation = m_all;
    if (!lastActiveInFile.isErased())
        moveToFront(m_byActivation, lastActiveInFile);
}

void PvDbViewportLists::writeDwgFields(PvDbDwgFiler& filer) const
{
    if (filer.version() <= DwgVersion::R2000)
        return;
    if (!filer.isFileFiler()) {
        writeIds(filer, m_all);
        writeIds(filer, m_byActivation);
        return;
    }
    // The place of a missing overall viewport stays first, so that no other viewport is taken for the sheet's own.
    PvDbObjectIdArray live;
    if (!m_all.empty() && m_all.front().isNull())
        live.emplace_back();
    std::copy_if(m_all.begin(), m_all.end(), std::back_inserter(live), [](PvDbObjectId id) { return !id.isErased(); });
    writeIds(filer, live);
}
