#include "kernel/db/values/PvDbXData.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbError.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/runtime/PvMessage.h"

namespace {

constexpr int kApplicationName = 1001;
constexpr int kLayer = 1003;

constexpr std::size_t kSizeLimitInFiles = 32768;

constexpr double kTolerance = 1e-10;

void warn(PvResult code, PvDbObjectId owner)
{
    if (const PvDbDatabase* database = owner.database())
        database->warning(PvError_WithId(code, owner).description());
}

void reportRemoval(const PvDbFiler& filer, PvStringView value, PvStringView validation)
{
    filer.reportRepair(value, validation, pvMessageText(PvMessage::Removed));
}

PvDbObjectId applicationTableOf(const PvDbDatabase* database)
{
    return database ? database->getRegAppTableId() : PvDbObjectId();
}

PvDbObjectId findApplication(const PvDbDatabase* database, PvStringView name)
{
    const PvDbObjectId table = applicationTableOf(database);
    return table ? pvDbFindSymbol(table, name) : PvDbObjectId();
}

bool namesLayer(const PvResBuf& item, const PvDbDatabase* database)
{
    return item.restype() == kLayer && database && database->getLayerTableId();
}

/// Layers are stored by handle, so that they may be renamed. An unknown one gets the null handle.
void appendItem(PvDbDataItems& items, const PvResBuf& item, const PvDbDatabase* database)
{
    if (namesLayer(item, database))
        items.append(*PvResBuf::create(kLayer, pvDbFindSymbol(database->getLayerTableId(), item.getString())));
    else
        items.append(item);
}

PvResBufPtr withLayerNames(PvResBufPtr chain, PvDbDatabase* database)
{
    for (PvResBuf& item : PvResBufChain(chain)) {
        if (namesLayer(item, database))
            item.setString(pvDbGetSymbolName(item.getObjectId(database)));
    }
    return chain;
}

/// These filers must see the handles among the items as ids. The others take the packed bytes.
bool needsIds(const PvDbFiler& filer)
{
    return filer.filerType() == PvDbFiler::kIdXlateFiler || filer.filerType() == PvDbFiler::kIdFiler;
}

void announceLayers(PvDbDwgFiler& filer, const PvDbDataItems& items)
{
    for (PvDbDataItems::Iterator item(items); !item.done(); item.next()) {
        if (item.curRestype() == kLayer)
            filer.addReference(item.getCurResbuf()->getObjectId(filer.database()), PvDbReferenceType::HardPointer);
    }
}

/// Applies a matrix to the kinds of item that follow their entity.
class ItemTransform
{
public:
    explicit ItemTransform(const PvGeMatrix3d& matrix)
        : m_matrix(matrix), m_mirrors(matrix.det() < -kTolerance), m_scales(scales(matrix)), m_rotates(rotates(matrix))
    {}

    void apply(PvResBuf& item) const
    {
        switch (item.restype()) {
        case 1011: item.setPoint3d(m_matrix * item.getPoint3d()); break;
        case 1012:
            if (m_scales || m_rotates || m_mirrors)
                item.setVector3d(m_matrix * item.getVector3d());
            break;
        case 1013:
            if (m_rotates || m_mirrors)
                item.setVector3d(m_matrix * item.getVector3d());
            break;
        case 1041:
        case 1042:
            if (m_scales || m_mirrors)
                item.setDouble(item.getDouble() * (m_mirrors ? -m_matrix.scale() : m_matrix.scale()));
            break;
        }
    }

private:
    static bool isZero(double value) { return std::abs(value) <= kTolerance; }

    static bool scales(const PvGeMatrix3d& m)
    {
        const auto scalesAxis = [&m](int i) { return m(i, i) > kTolerance && !isZero(m(i, i) - 1.0); };
        return scalesAxis(0) && scalesAxis(1) && scalesAxis(2);
    }

    /// Also true for no turn or half a turn about the z axis, which leave the elements beside the diagonal at 0.
    static bool rotates(const PvGeMatrix3d& m)
    {
        return !isZero(m(0, 1)) || !isZero(m(1, 0)) ||
               (isZero(m(0, 0) - m(1, 1)) && isZero(m(2, 0)) && isZero(m(2, 1)) && isZero(m(0, 0) * m(0, 0) - 1.0));
    }

    const PvGeMatrix3d& m_matrix;
    bool m_mirrors;
    bool m_scales;
    bool m_rotates;
};

} // namespace

PvString PvDbXData::Entry::name() const
{
    return appId ? pvDbGetSymbolName(appId) : appName;
}

PvDbObjectId PvDbXData::Entry::id(const PvDbDatabase* database) const
{
    return appId ? appId : findApplication(database, appName);
}

bool PvDbXData::Entry::isOfSameApplication(const Entry& other) const
{
    if (appId && other.appId)
        return appId == other.appId;
    return name().equalsNoCase(other.name());
}

/// An entry without items removes its application.
void PvDbXData::setEntry(Entry entry)
{
    const auto old = std::find_if(m_entries.begin(), m_entries.end(),
                                  [&entry](const Entry& other) { return entry.isOfSameApplication(other); });
    if (old != m_entries.end() && entry.items.empty())
        m_entries.erase(old);
    else if (old != m_entries.end())
        old->items = std::move(entry.items);
    else if (!entry.items.empty())
        m_entries.push_back(std::move(entry));
}

PvResBufPtr PvDbXData::get(PvStringView appName, PvDbObjectId owner) const
{
    PvResBufChain chain;
    for (const Entry& entry : m_entries) {
        if (const PvString name = entry.name(); appName.empty() || name.equalsNoCase(appName))
            chain.append(kApplicationName, name).append(withLayerNames(entry.items.toChain(), owner.database()));
    }
    return chain.head();
}

void PvDbXData::set(const PvResBufPtr& chain, PvDbObjectId owner)
{
    if (!chain || chain->restype() != kApplicationName)
        throw PvError(PvResult::InvalidResBuf);

    const PvDbDatabase* database = owner.database();
    const PvResBuf* item = chain.get();
    while (item && item->restype() == kApplicationName) {
        Entry entry{findApplication(database, item->getString()), item->getString()};
        if (entry.appName.isEmpty() || (!entry.appId && applicationTableOf(database)))
            throw PvError(PvResult::InvalidRegApp);

        const auto isTooLarge = [&entry] { return entry.items.bytes().size() >= kSizeLimit; };
        for (item = item->next().get(); item && item->restype() != kApplicationName && !isTooLarge();
             item = item->next().get())
            appendItem(entry.items, *item, database);
        if (isTooLarge()) {
            warn(PvResult::XDataSizeExceeded, owner);
            entry.items.clear();
        }
        setEntry(std::move(entry));
    }
}

void PvDbXData::transformBy(const PvGeMatrix3d& matrix)
{
    const ItemTransform transform(matrix);
    for (Entry& entry : m_entries) {
        PvDbDataItems transformed(PvDbDataItems::Kind::XData);
        for (PvResBuf& item : PvResBufChain(entry.items.toChain())) {
            transform.apply(item);
            transformed.append(item);
        }
        entry.items = std::move(transformed);
    }
}

void PvDbXData::addEntryFromFile(Entry entry, const PvDbFiler& filer)
{
    const std::size_t size = entry.items.bytes().size();
    if (size < kSizeLimitInFiles)
        setEntry(std::move(entry));
    else
        reportRemoval(filer, pvFormatMessage(PvMessage::XDataSizeExceeded, size),
                      pvFormatMessage(PvMessage::NotAtMost, kSizeLimitInFiles));
}

// DWG

void PvDbXData::dwgIn(PvDbDwgFiler& filer, PvDbObjectId)
{
    clear();
    if (filer.isFileFiler())
        readFromFile(filer);
    else
        readFromMemory(filer);
}

void PvDbXData::dwgOut(PvDbDwgFiler& filer) const
{
    if (filer.isFileFiler())
        writeToFile(filer);
    else
        writeToMemory(filer);
}

void PvDbXData::readFromFile(PvDbDwgFiler& filer)
{
    while (const std::uint16_t size = filer.readUInt16()) {
        const PvDbHandle application = filer.readHandle();
        Entry entry{.items = PvDbDataItems(PvDbDataItems::Kind::XData, PvDbDataItems::formOf(filer.version()),
                                           filer.readBinary(size))};
        if (filer.database() && !application.isNull())
            entry.appId = filer.database()->getObjectId(application);
        if (!entry.appId) {
            entry.appName = u"_APP" + application.toString();
            filer.reportRepair(pvFormatMessage(PvMessage::XDataItemRegApp, application.toString()),
                               pvMessageText(PvMessage::Invalid), pvMessageText(PvMessage::Created));
        }
        addEntryFromFile(std::move(entry), filer);
    }
}

void PvDbXData::writeToFile(PvDbDwgFiler& filer) const
{
    for (const Entry& entry : m_entries) {
        const PvDbDataItems items = entry.items.convertedTo(PvDbDataItems::formOf(filer.version()));
        const PvDbObjectId application = entry.id(filer.database());
        filer.writeShortCount(items.bytes().size());
        filer.writeHandle(application.getHandle());
        filer.writeBytes(items.bytes());
        filer.addReference(application, PvDbReferenceType::HardPointer);
    }
    filer.writeShortCount(0);
}

void PvDbXData::readFromMemory(PvDbDwgFiler& filer)
{
    m_entries.resize(filer.readCount(PvMinBits::Id));
    for (Entry& entry : m_entries) {
        entry.appId = filer.readHardPointerId();
        entry.appName = filer.readString();
        if (needsIds(filer)) {
            for (const PvResBuf& item : PvResBufChain(pvDbReadResBufChain(filer)))
                entry.items.append(item);
        } else {
            const auto form = static_cast<PvDbDataItems::Form>(filer.readUInt8());
            entry.items = PvDbDataItems(PvDbDataItems::Kind::XData, form, filer.readBinary(filer.readInt32()));
        }
    }
}

void PvDbXData::writeToMemory(PvDbDwgFiler& filer) const
{
    filer.writeCount(m_entries.size());
    for (const Entry& entry : m_entries) {
        const PvDbObjectId application = entry.id(filer.database());
        if (filer.filerType() == PvDbFiler::kWblockCloneFiler && filer.usesReferences()) {
            filer.addReference(application, PvDbReferenceType::HardPointer);
            announceLayers(filer, entry.items);
        }
        filer.writeHardPointerId(application);
        filer.writeString(entry.appName);
        if (needsIds(filer)) {
            pvDbWriteResBufChain(filer, entry.items.toChain());
        } else {
            filer.writeUInt8(static_cast<std::uint8_t>(entry.items.form()));
            filer.writeCount(entry.items.bytes().size());
            filer.writeBytes(entry.items.bytes());
        }
    }
}

// DXF

void PvDbXData::dxfIn(PvDbDxfFiler& filer, PvDbObjectId)
{
    filer.skipFields();
    // A chain in memory may go on behind the extended data; a file has the next object there.
    const bool isBag = filer.filerType() == PvDbFiler::kBagFiler;
    const auto atItem = [&] {
        const int code = filer.peekItem();
        return !filer.atEndOfObject() && code != kApplicationName && !(isBag && code < 1000);
    };

    while (filer.atExtendedData() && filer.nextIs(kApplicationName)) {
        Entry entry{.appName = filer.readString()};
        entry.appId = findApplication(filer.database(), entry.appName);
        while (atItem()) {
            const PvResBufPtr item = filer.readResBuf();
            if (entry.items.canHold(item->restype()))
                appendItem(entry.items, *item, filer.database());
            else
                reportRemoval(filer, pvFormatMessage(PvMessage::XDataContainsInvalidGroupcode, item->restype()),
                              pvMessageText(PvMessage::Invalid));
        }
        addEntryFromFile(std::move(entry), filer);
    }
}

void PvDbXData::dxfOut(PvDbDxfFiler& filer, PvDbObjectId owner) const
{
    for (const Entry& entry : m_entries) {
        filer.writeString(kApplicationName, entry.name());
        for (PvDbDataItems::Iterator item(entry.items); !item.done(); item.next()) {
            if (!entry.items.canHold(item.curRestype())) {
                warn(PvResult::InvalidGroupCode, owner);
                break;
            }
            const PvResBufPtr value = withLayerNames(item.getCurResbuf(), filer.database());
            if (value->restype() != kLayer || !value->getString().isEmpty())
                filer.writeResBuf(*value);
        }
    }
}
