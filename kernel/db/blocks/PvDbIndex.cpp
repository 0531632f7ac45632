#include "kernel/db/blocks/PvDbIndex.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbLayerFilter.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/io/dwg/PvDwgStream.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbIdBuffer.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/runtime/PvError.h"

#include <cmath>

PV_DEFINE_CLASS(PvDbBlockChangeIterator, .name = u"PvDbBlockChangeIteratorImpl", .isAbstract = true);
PV_DEFINE_CLASS(PvDbIndex, .name = u"AcDbIndex", .dxfName = u"INDEX", .appName = u"AutoCAD 2000",
                .version = DwgVersion::R2000, .customFlags = PvRxClassFlag::kThreadedLoading);
PV_DEFINE_CLASS(PvDbSpatialIndex, .name = u"AcDbSpatialIndex", .dxfName = u"SPATIAL_INDEX", .appName = u"AutoCAD 2000",
                .version = DwgVersion::R2000);
PV_DEFINE_CLASS(PvDbLayerIndex, .name = u"AcDbLayerIndex", .dxfName = u"LAYER_INDEX", .appName = kCoreAppName,
                .version = DwgVersion::R2000, .proxyFlags = PvProxyFlag::kR13Format,
                .customFlags = PvRxClassFlag::kThreadedLoading);

namespace {

constexpr PvStringView kIndexSubclass = u"AcDbIndex";
constexpr PvStringView kSpatialSubclass = u"AcDbSpatialIndex";
constexpr PvStringView kLayerSubclass = u"AcDbLayerIndex";
constexpr PvStringView kEndOfTree = u"END ACDBSPATIALINDEX BINARY DATA";

constexpr double kMsecPerDay = PvTimeStamp::kMsecPerDay;

bool filesEveryId(const PvDbFiler& filer)
{
    return filer.filerType() == PvDbFiler::kCopyFiler || filer.filerType() == PvDbFiler::kUndoFiler;
}

} // namespace

PvSmartPtr<PvDbFilteredBlockIterator> PvDbIndex::newFilteredIterator(const PvDbFilter*) const
{
    throw PvError(PvResult::NotApplicable);
}

void PvDbIndex::rebuildFromUpdate(const PvDbIndexUpdateData&) {}

void PvDbIndex::rebuildFromChanges(PvDbBlockChangeIterator&) {}

void PvDbIndex::setLastUpdated(const PvTimeStamp& time)
{
    checkWriteAccess();
    m_lastUpdated = time;
}

bool PvDbIndex::isUpToDate() const
{
    const PvDbDatabase* const db = database();
    return db && checked(m_lastUpdated) >= db->header().getTDUPDATE();
}

void PvDbIndex::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbObject::readDwgFields(filer);
    m_lastUpdated = filer.readTimeStamp();
}

void PvDbIndex::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbObject::writeDwgFields(filer);
    filer.writeTimeStamp(m_lastUpdated);
}

/// The stamp is a julian date: days, and the fraction of a day. A negative one means nothing.
void PvDbIndex::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbObject::readDxfFields(filer);
    if (!filer.atSubclassData(kIndexSubclass))
        return;
    for (const int code : filer.groups()) {
        if (code != 40)
            continue;
        const double julianDate = filer.readDouble();
        if (!(julianDate >= 0) || julianDate > UINT32_MAX)
            continue;
        const double day = std::floor(julianDate);
        m_lastUpdated = {static_cast<std::uint32_t>(day), static_cast<std::uint32_t>((julianDate - day) * kMsecPerDay)};
    }
}

void PvDbIndex::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbObject::writeDxfFields(filer);
    filer.writeSubclassName(kIndexSubclass);
    filer.writeDouble(40, m_lastUpdated.julianDay() + m_lastUpdated.msecPastMidnight() / kMsecPerDay);
}

PvSmartPtr<PvDbFilteredBlockIterator> PvDbSpatialIndex::newFilteredIterator(const PvDbFilter*) const
{
    return nullptr;
}

void PvDbSpatialIndex::rebuildFromUpdate(const PvDbIndexUpdateData& update)
{
    checkWriteAccess();
    m_indexedBlock = update.blockId;
}

void PvDbSpatialIndex::rebuildFromChanges(PvDbBlockChangeIterator& changes)
{
    if (changes.workingIds.empty())
        changes.workingIds = changes.allIds;
    checkWriteAccess();
    m_indexedBlock = changes.updateData.blockId;
}

void PvDbSpatialIndex::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbIndex::readDwgFields(filer);
    for (double& value : m_extents)
        value = filer.readDouble();
    m_data = filer.readBinary(static_cast<std::int64_t>(filer.readCount(PvMinBits::Byte)));
    m_entities.clear();
    const std::size_t count = filer.readCount(PvMinBits::Id);
    m_entities.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const PvDbObjectId id = filer.readSoftPointerId();
        if (id || !filer.isFileFiler())
            m_entities.push_back(id);
    }
    if (!filer.isFileFiler())
        return;
    auto* const stream = dynamic_cast<PvDwgStream*>(&filer);
    if (!stream)
        throw PvError(PvResult::NotThatKindOfClass);
    PvDwgBitBuffer rest = stream->readBitBuffer();
    m_trailingBytes = std::move(rest.bytes);
    m_trailingBitCount = rest.bitLength;
}

void PvDbSpatialIndex::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbIndex::writeDwgFields(filer);
    for (const double value : m_extents)
        filer.writeDouble(value);
    filer.writeCount(m_data.size());
    filer.writeBytes(m_data);
    if (filesEveryId(filer)) {
        filer.writeCount(m_entities.size());
        for (const PvDbObjectId id : m_entities)
            filer.writeSoftPointerId(id);
    } else {
        pvDbDwgWriteIds(filer, m_entities);
    }
    if (!filer.isFileFiler())
        return;
    auto* const stream = dynamic_cast<PvDwgStream*>(&filer);
    if (!stream)
        throw PvError(PvResult::NotThatKindOfClass);
    stream->writeBitBuffer({m_trailingBytes, m_trailingBitCount});
}

void PvDbSpatialIndex::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbIndex::readDxfFields(filer);
    if (!filer.atSubclassData(kSpatialSubclass))
        return;
    m_data.clear();
    if (filer.atEndOfSubclass())
        return;
    for (double& value : m_extents) {
        filer.nextItem();
        value = filer.readDouble();
    }
    filer.nextItem();
    const std::size_t count = filer.readCount();
    for (std::size_t i = 0; i < count && !filer.atEndOfSubclass(); ++i) {
        filer.nextItem();
        m_entities.push_back(filer.readObjectId());
    }
    if (!filer.atEndOfSubclass())
        readDxfTree(filer);
}

/// The byte count, the tree in chunks, and the marker that ends it.
void PvDbSpatialIndex::readDxfTree(PvDbDxfFiler& filer)
{
    filer.nextItem();
    m_data.reserve(filer.readCount());
    for (const int code : filer.groups()) {
        if (code == 310) {
            const PvBinaryData chunk = filer.readBinaryChunk();
            m_data.insert(m_data.end(), chunk.begin(), chunk.end());
        } else if (code == 1 && filer.readString() == kEndOfTree) {
            break;
        } else {
            throw PvError(PvResult::BadDxfSequence);
        }
    }
}

void PvDbSpatialIndex::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbIndex::writeDxfFields(filer);
    filer.writeSubclassName(kSpatialSubclass);
    for (const double value : m_extents)
        filer.writeDouble(40, value);
    filer.writeInt32(90, static_cast<std::int32_t>(m_entities.size()));
    for (const PvDbObjectId id : m_entities)
        filer.writeObjectId(330, id);
    filer.writeInt32(90, static_cast<std::int32_t>(m_data.size()));
    constexpr std::size_t kChunk = 127;
    for (std::size_t at = 0; at < m_data.size(); at += kChunk)
        filer.writeBinaryChunk(310, std::span(m_data).subspan(at, std::min(kChunk, m_data.size() - at)));
    filer.writeString(1, kEndOfTree);
}

void PvDbSpatialIndex::doComposeForLoad(const PvDbConversion& from)
{
    PvDbIndex::doComposeForLoad(from);
    if (const auto owner = ownerId().openObject<PvDbDictionary>(PvDbOpenMode::Write); owner && owner->has(objectId()))
        owner->remove(objectId());
    if (const PvResult result = erase(); result != PvResult::Ok)
        throw PvError(result);
}

PvSmartPtr<PvDbFilteredBlockIterator> PvDbLayerIndex::newFilteredIterator(const PvDbFilter* filter) const
{
    if (!filter)
        return nullptr;
    const auto* const layerFilter = pvCast<const PvDbLayerFilter>(filter);
    if (!layerFilter)
        throw PvError(PvResult::NotThatKindOfClass);
    if (!isUpToDate() || !layerFilter->allLayersExist(database()))
        return nullptr;
    return pvCreate<PvDbLayerIndexIterator>(*this, *layerFilter);
}

void PvDbLayerIndex::addEntry(Entry entry)
{
    checkWriteAccess();
    m_entries.push_back(std::move(entry));
}

PvDbObjectId PvDbLayerIndex::idBufferOf(PvStringView layerName) const
{
    for (const Entry& entry : checked(m_entries)) {
        if (pvEqualsNoCase(entry.layerName, layerName))
            return entry.idBuffer;
    }
    return {};
}

/// Only files and id walks carry the entries: a copy or an undo record of the index starts it afresh.
void PvDbLayerIndex::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbIndex::readDwgFields(filer);
    m_entries.clear();
    if (filer.filerType() != PvDbFiler::kFileFiler && filer.filerType() != PvDbFiler::kIdFiler)
        return;
    m_entries.resize(filer.readCount(PvMinBits::Int + PvMinBits::String + PvMinBits::Id));
    for (Entry& entry : m_entries) {
        entry.count = filer.readInt32();
        entry.layerName = filer.readString();
        entry.idBuffer = filer.readHardOwnershipId();
    }
}

void PvDbLayerIndex::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbIndex::writeDwgFields(filer);
    if (filer.filerType() != PvDbFiler::kFileFiler && filer.filerType() != PvDbFiler::kIdFiler)
        return;
    filer.writeCount(m_entries.size());
    for (const Entry& entry : m_entries) {
        filer.writeInt32(entry.count);
        filer.writeString(entry.layerName);
        filer.writeHardOwnershipId(entry.idBuffer);
    }
}

/// Each count closes an entry; a name or buffer that no new group replaces carries over to the next.
void PvDbLayerIndex::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbIndex::readDxfFields(filer);
    if (!filer.atSubclassData(kLayerSubclass))
        return;
    Entry pending;
    for (const int code : filer.groups()) {
        switch (code) {
        case 8: pending.layerName = filer.readString(); break;
        case 360: pending.idBuffer = filer.readObjectId(); break;
        case 90:
            pending.count = filer.readInt32();
            m_entries.push_back(pending);
            break;
        default: break;
        }
    }
}

void PvDbLayerIndex::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbIndex::writeDxfFields(filer);
    filer.writeSubclassName(kLayerSubclass);
    for (const Entry& entry : m_entries) {
        filer.writeString(8, entry.layerName);
        filer.writeObjectId(360, entry.idBuffer);
        filer.writeInt32(90, entry.count);
    }
}
