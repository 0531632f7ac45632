#include "kernel/db/filers/PvBagFiler.h"

#include "kernel/db/PvDbObject.h"
#include "kernel/runtime/text/PvWildcard.h"

namespace {

void writeMatchingXData(PvDbDxfFiler& filer, const PvDbObject& object, PvStringView applications)
{
    const bool isPattern = applications.find_first_of(u"[]*,@#~-.?`") != PvStringView::npos;
    bool hasStarted = false;
    bool matches = false;
    for (const PvResBuf& item : PvResBufChain(object.xData(isPattern ? PvStringView() : applications))) {
        if (item.restype() == 1001)
            matches = !isPattern || pvMatchWildcard(item.getString(), applications);
        if (!matches)
            continue;
        if (!std::exchange(hasStarted, true))
            filer.writeXDataStart();
        filer.writeResBuf(item);
    }
}

} // namespace

PvBagFiler::PvBagFiler(FilerType type, PvDbDatabase* database, PvResBufPtr chain)
    : PvDbDxfFiler(type, database), m_chain(std::move(chain))
{
    for (const PvResBuf& item : m_chain)
        m_items.push_back(&item);
}

void PvBagFiler::appendItem(PvResBufPtr item)
{
    dropRecord();
    m_items.push_back(item.get());
    m_chain.append(std::move(item));
}

void PvBagFiler::loadGroups(std::uint64_t position, PvDxfGroupList& groups)
{
    if (position == 0 && head() && head()->restype() == PvResBuf::kEntityName)
        ++position;
    for (; position < m_items.size(); ++position) {
        const PvResBuf* item = m_items[position];
        groups.push_back({.item = item, .end = position + 1, .code = item->restype(), .form = Group::Form::Item});
        if (item->restype() == 0)
            return;
    }
    groups.push_back({.end = position + 1, .code = kEndOfItems, .form = Group::Form::End});
}

void PvBagFiler::writeCoordinates(int code, std::span<const double> values, Coordinates, int)
{
    write(code, PvGePoint3d(values[0], values[1], values.size() > 2 ? values[2] : 0.0));
}

PvResBufPtr pvDbEntGet(const PvDbObject& object, PvStringView applications)
{
    PvBagFiler bag(object.database());
    bag.writeObjectId(PvResBuf::kEntityName, object.objectId());
    bag.writeString(0, object.saveAsClass(object.rxClass())->dxfName());
    object.writeDxfFields(bag);
    if (!applications.empty())
        writeMatchingXData(bag, object, applications);
    return bag.head();
}
