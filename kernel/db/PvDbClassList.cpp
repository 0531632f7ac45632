#include "kernel/db/PvDbClassList.h"

#include "kernel/db/PvDbClasses.h"
#include "kernel/db/PvDbObject.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/modules/PvRxClassDictionary.h"
#include "kernel/runtime/modules/PvRxDynamicLinker.h"

namespace {

/// The name comes from a file, which must not get to create anything but database objects.
const PvRxClass* findDatabaseClass(PvStringView name)
{
    const PvRxClass* found = pvDbClassByName(name);
    if (!found)
        found = pvClassDictionary().getAt(name);
    return found && found->canCreate() && found->isDerivedFrom(PvDbObject::classDescriptor()) ? found : nullptr;
}

/// Applications are named as in `"Module|Product: ...|Company: ..."`.
PvString moduleNameOf(PvString appName)
{
    return appName.trimLeft(u'"').spanExcluding(u"|").trimRight(u'"');
}

const PvRxClass* findImplementation(const PvRxClass& record)
{
    const PvRxClass* found = findDatabaseClass(record.name());
    // The linker knows only built-in modules, so this loads no code that the file could choose.
    if (!found && pvDynamicLinker().loadModule(moduleNameOf(record.appName())))
        found = findDatabaseClass(record.name());
    return found;
}

} // namespace

const PvRxClass* PvDbClassList::registerFileClass(std::shared_ptr<const PvRxClass> record,
                                                  std::optional<std::uint16_t> number)
{
    if (number > nextNumber()) {
        if (m_classes.empty())
            throw PvError(PvResult::InvalidIndex);
        const PvRxClass* filler = m_classes.front();
        m_classes.resize(*number - kFirstNumber, filler);
    }

    if (const PvRxClass* listed = classByName(record->name()))
        return append(listed);
    if (const PvRxClass* implementation = findImplementation(*record))
        return append(implementation);
    m_records.emplace(record.get(), record);
    return append(record.get());
}

void PvDbClassList::addClass(const PvRxClass* rxClass)
{
    if (const auto found = m_positions.find(rxClass->name()); found != m_positions.end())
        m_classes[found->second] = rxClass;
    else
        append(rxClass);
}

const PvRxClass* PvDbClassList::importClass(const PvRxClass* rxClass, const PvDbClassList& source)
{
    if (const PvRxClass* listed = classByName(rxClass->name()))
        return listed;
    if (const auto record = source.m_records.find(rxClass); record != source.m_records.end())
        m_records.insert(*record);
    return append(rxClass);
}

void PvDbClassList::remove(PvStringView name)
{
    const auto found = m_positions.find(name);
    if (found == m_positions.end())
        return;
    if (found->second + 1 == m_classes.size())
        m_classes.pop_back();
    else
        m_classes[found->second] = nullptr;
    m_positions.erase(found);
}

const PvRxClass* PvDbClassList::classByNumber(int number) const
{
    const bool isListed = number >= kFirstNumber && static_cast<std::size_t>(number) < nextNumber();
    return isListed ? m_classes[number - kFirstNumber] : nullptr;
}

const PvRxClass* PvDbClassList::classByName(PvStringView name) const
{
    const auto found = m_positions.find(name);
    return found == m_positions.end() ? nullptr : m_classes[found->second];
}

int PvDbClassList::classNumber(const PvRxClass* rxClass) const
{
    const auto found = m_positions.find(rxClass->name());
    if (found == m_positions.end())
        throw PvError(PvResult::InvalidKey);
    return kFirstNumber + static_cast<int>(found->second);
}

const PvRxClass* PvDbClassList::append(const PvRxClass* rxClass)
{
    m_positions[rxClass->name()] = m_classes.size();
    m_classes.push_back(rxClass);
    return rxClass;
}
