#include "kernel/db/services/PvDbHyperlink.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/db/fields/PvDbField.h"
#include "kernel/db/tables/PvDbRegAppTable.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/runtime/PvError.h"

PV_DEFINE_CLASS(PvDbHyperlinkCollection, .isAbstract = true);
PV_DEFINE_CLASS(PvDbEntityHyperlinkPE);

namespace {

constexpr PvStringView kApplication = u"PE_URL";
constexpr int kText = 1000;
constexpr int kBracket = 1002;
constexpr PvStringView kOpening = u"{";
constexpr PvStringView kClosing = u"}";

/// The objects that carry hyperlinks.
constexpr const PvRxClass* kCarriers[] = {PvDbEntity::classDescriptor(), PvDbField::classDescriptor(),
                                          PvDbBlockTableRecord::classDescriptor()};

PvDbEntityHyperlinkPE& protocol()
{
    static PvDbEntityHyperlinkPE instance;
    return instance;
}

/// Reads the hyperlinks of the object's "PE_URL" data, the first only with `oneOnly`. Data that does not fit ends
/// the reading; a hyperlink that it cuts short is dropped.
void readHyperlinks(const PvDbObject& object, bool oneOnly, PvDbHyperlinkCollection& links)
{
    const PvResBufPtr data = object.xData(kApplication);
    PvResBufPtr item = data ? data->next() : nullptr;
    while (item) {
        PvDbHyperlink link;
        if (item->restype() != kText)
            return;
        link.setName(item->getString());
        item = item->next();
        if (item && item->restype() == kBracket) {
            item = item->next();
            if (!item)
                return;
            if (item->restype() == kText) {
                link.setDescription(item->getString());
                if (!(item = item->next()))
                    return;
                if (item->restype() == kText) {
                    link.setSubLocation(item->getString());
                    if (!(item = item->next()))
                        return;
                }
            }
            if (item->restype() == kBracket && item->getString() == kOpening) {
                if (!(item = item->next()))
                    return;
                link.setNestedLevel(static_cast<int>(item->getInteger()));
                item = item->next();
            }
            // The closing bracket; after an inner level group, that group's.
            if (item)
                item = item->next();
        }
        links.addTail(link.name(), link.description(), link.subLocation());
        links.item(links.count() - 1)->setNestedLevel(link.nestedLevel());
        if (oneOnly)
            return;
    }
}

PvSmartPtr<PvDbHyperlinkCollection> newCollection()
{
    return pvCreate<PvDbHyperlinkCollection>();
}

} // namespace

PvString PvDbHyperlink::displayString() const
{
    if (!m_description.isEmpty())
        return m_description;
    if (!m_subLocation.isEmpty())
        return m_name + u" - " + m_subLocation;
    return m_name;
}

// The collection

std::size_t PvDbHyperlinkCollection::checkedIndex(int index) const
{
    if (index < 0 || index >= count())
        throw PvError(PvResult::InvalidIndex);
    return static_cast<std::size_t>(index);
}

void PvDbHyperlinkCollection::addHead(PvStringView name, PvStringView description, PvStringView subLocation)
{
    m_links.insert(m_links.begin(), PvDbHyperlink(name, description, subLocation));
}

void PvDbHyperlinkCollection::addTail(PvStringView name, PvStringView description, PvStringView subLocation)
{
    m_links.push_back(PvDbHyperlink(name, description, subLocation));
}

void PvDbHyperlinkCollection::insertAt(int index, PvStringView name, PvStringView description, PvStringView subLocation)
{
    if (index < 0)
        throw PvError(PvResult::InvalidIndex);
    if (index > count())
        return;
    m_links.insert(m_links.begin() + index, PvDbHyperlink(name, description, subLocation));
}

void PvDbHyperlinkCollection::removeHead()
{
    removeAt(0);
}

void PvDbHyperlinkCollection::removeTail()
{
    removeAt(count() - 1);
}

void PvDbHyperlinkCollection::removeAt(int index)
{
    m_links.erase(m_links.begin() + static_cast<std::ptrdiff_t>(checkedIndex(index)));
}

PvDbHyperlink* PvDbHyperlinkCollection::item(int index)
{
    return &m_links[checkedIndex(index)];
}

// The protocol

PvSmartPtr<PvDbHyperlinkCollection> PvDbEntityHyperlinkPE::getHyperlinkCollection(const PvDbObjectIdArray& path,
                                                                                  bool oneOnly) const
{
    auto links = newCollection();
    for (const PvDbObjectId id : path) {
        readHyperlinks(*id.safeOpenObject(), oneOnly, *links);
        if (oneOnly && links->count() > 0)
            break;
    }
    return links;
}

PvSmartPtr<PvDbHyperlinkCollection> PvDbEntityHyperlinkPE::getHyperlinkCollection(const PvDbObject& object,
                                                                                  bool oneOnly) const
{
    object.checkReadAccess();
    auto links = newCollection();
    readHyperlinks(object, oneOnly, *links);
    return links;
}

void PvDbEntityHyperlinkPE::setHyperlinkCollection(PvDbObject& object, const PvDbHyperlinkCollection& collection) const
{
    object.checkWriteAccess();
    if (PvDbDatabase* database = object.database())
        pvDbNewRegApp(*database, PvString(kApplication));
    PvResBufChain chain;
    chain.append(1001, PvString(kApplication));
    for (int i = 0; i < collection.count(); ++i) {
        const PvDbHyperlink& link = *collection.item(i);
        chain.append(kText, link.name());
        if (link.description().isEmpty())
            continue;
        chain.append(kBracket, PvString(kOpening)).append(kText, link.description());
        if (!link.subLocation().isEmpty())
            chain.append(kText, link.subLocation());
        chain.append(kBracket, PvString(kClosing));
    }
    object.setXData(chain.head());
}

int PvDbEntityHyperlinkPE::getHyperlinkCount(const PvDbObjectIdArray& path) const
{
    int count = 0;
    for (const PvDbObjectId id : path)
        count += getHyperlinkCount(*id.safeOpenObject());
    return count;
}

int PvDbEntityHyperlinkPE::getHyperlinkCount(const PvDbObject& object) const
{
    return getHyperlinkCollection(object, false)->count();
}

bool PvDbEntityHyperlinkPE::hasHyperlink(const PvDbObjectIdArray& path) const
{
    for (const PvDbObjectId id : path) {
        if (hasHyperlink(*id.safeOpenObject()))
            return true;
    }
    return false;
}

bool PvDbEntityHyperlinkPE::hasHyperlink(const PvDbObject& object) const
{
    return getHyperlinkCollection(object, true)->count() > 0;
}

void pvDbAttachHyperlinkProtocol()
{
    for (const PvRxClass* carrier : kCarriers)
        carrier->addExtension(PvDbEntityHyperlinkPE::classDescriptor(), &protocol());
}

void pvDbDetachHyperlinkProtocol()
{
    for (const PvRxClass* carrier : kCarriers)
        carrier->removeExtension(PvDbEntityHyperlinkPE::classDescriptor());
}
