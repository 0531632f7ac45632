#include "kernel/db/blocks/PvDbLayerFilter.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbIdBuffer.h"
#include "kernel/db/tables/layers/PvDbLayerTable.h"
#include "kernel/runtime/PvError.h"

PV_DEFINE_CLASS(PvDbBlockIterator, .isAbstract = true);
PV_DEFINE_CLASS(PvDbFilteredBlockIterator, .isAbstract = true);
PV_DEFINE_CLASS(PvDbLayerFilter, .name = u"AcDbLayerFilter", .dxfName = u"LAYER_FILTER", .appName = kCoreAppName,
                .version = DwgVersion::R2000, .proxyFlags = PvProxyFlag::kR13Format,
                .customFlags = PvRxClassFlag::kThreadedLoading);

namespace {

constexpr PvStringView kSubclass = u"AcDbLayerFilter";
constexpr PvStringView kFilterDictionary = u"ACAD_FILTER";
constexpr PvStringView kSpatialEntry = u"SPATIAL";
/// The dictionary makes a key of its own for this one.
constexpr PvStringView kAnonymousEntry = u"*A";

} // namespace

void PvDbLayerFilter::addLayer(PvStringView name)
{
    checkWriteAccess();
    m_layers.push_back(PvString(name));
}

bool PvDbLayerFilter::allLayersExist(const PvDbDatabase* database) const
{
    if (!database)
        database = this->database();
    if (!database)
        return false;
    const auto table = database->getLayerTableId().safeOpenObject<PvDbLayerTable>();
    for (const PvString& name : checked(m_layers)) {
        if (!table->has(name))
            return false;
    }
    return true;
}

void PvDbLayerFilter::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbFilter::readDwgFields(filer);
    checkWriteAccess();
    m_layers.clear();
    m_layers.resize(filer.readCount(PvMinBits::String));
    for (PvString& name : m_layers)
        name = filer.readString();
}

void PvDbLayerFilter::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbFilter::writeDwgFields(filer);
    filer.writeCount(m_layers.size());
    for (const PvString& name : m_layers)
        filer.writeString(name);
}

void PvDbLayerFilter::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbFilter::readDxfFields(filer);
    if (!filer.atSubclassData(kSubclass))
        return;
    for (const int code : filer.groups()) {
        if (code == 8)
            addLayer(filer.readString());
    }
}

void PvDbLayerFilter::writeDxfFields(PvDbDxfFiler& filer) const
{
    PvDbFilter::writeDxfFields(filer);
    filer.writeSubclassName(kSubclass);
    for (const PvString& name : m_layers)
        filer.writeString(8, name);
}

PvDbLayerIndexIterator::PvDbLayerIndexIterator(const PvDbLayerIndex& index, const PvDbLayerFilter& filter)
{
    if (index.isUpToDate()) {
        m_cursors.resize(filter.numberOfLayers());
        for (std::size_t i = 0; i < m_cursors.size(); ++i) {
            const auto buffer = index.idBufferOf(filter.layerNameAt(i)).safeOpenObject<PvDbIdBuffer>();
            const std::span<const PvDbObjectId> ids = buffer->ids();
            m_cursors[i].ids.assign(ids.begin(), ids.end());
        }
    }
    start();
}

void PvDbLayerIndexIterator::start()
{
    m_layer = 0;
    startLayer();
}

void PvDbLayerIndexIterator::startLayer()
{
    if (!atEnd())
        m_cursors[m_layer].at = 0;
}

PvDbObjectId PvDbLayerIndexIterator::next()
{
    if (atEnd())
        return {};
    Cursor& cursor = m_cursors[m_layer];
    ++cursor.at;
    if (!cursor.done())
        return cursor.id();
    ++m_layer;
    if (atEnd())
        return {};
    startLayer();
    return m_cursors[m_layer].id();
}

PvDbObjectId PvDbLayerIndexIterator::id() const
{
    return atEnd() ? PvDbObjectId() : m_cursors[m_layer].id();
}

bool PvDbLayerIndexIterator::seek(PvDbObjectId id)
{
    for (m_layer = 0; !atEnd(); ++m_layer) {
        Cursor& cursor = m_cursors[m_layer];
        const auto found = std::find(cursor.ids.begin(), cursor.ids.end(), id);
        cursor.at = static_cast<std::size_t>(found - cursor.ids.begin());
        if (found != cursor.ids.end())
            return true;
    }
    return false;
}

void attachFilter(PvDbObject& blockReference, PvDbFilter& filter)
{
    if (!blockReference.extensionDictionary())
        blockReference.createExtensionDictionary();
    const auto extension = blockReference.extensionDictionary().safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write);
    PvSmartPtr<PvDbDictionary> filters;
    if (const PvDbObjectId existing = extension->getAt(kFilterDictionary)) {
        filters = existing.safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write);
    } else {
        filters = pvCreate<PvDbDictionary>();
        filters->setTreatElementsAsHard(true);
        extension->setAt(kFilterDictionary, filters);
    }
    const bool isSpatial = filter.rxClass() == PvDbSpatialFilter::classDescriptor();
    filters->setAt(isSpatial ? kSpatialEntry : kAnonymousEntry, &filter);
}
