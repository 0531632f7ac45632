#include "kernel/db/tables/PvDbReservingTable.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/filers/PvDbDwgFiler.h"

PvDbObjectId PvDbReservingTable::getAt(PvStringView name, bool getErased) const
{
    checkReadAccess();
    if (const std::optional<std::size_t> slot = slotNamed(name)) {
        const PvDbObjectId id = m_reserved[*slot];
        if (id && (getErased || !id.isErased()))
            return id;
    }
    return PvDbSymbolTable::getAt(name, getErased);
}

bool PvDbReservingTable::has(PvStringView name) const
{
    return slotNamed(name) || PvDbSymbolTable::has(name);
}

std::optional<std::size_t> PvDbReservingTable::slotNamed(PvStringView name) const
{
    for (std::size_t slot = 0; slot < m_slots.size(); ++slot) {
        if (pvEqualsNoCase(name, m_slots[slot].name))
            return slot;
    }
    return std::nullopt;
}

void PvDbReservingTable::reserve(std::size_t slot, PvDbObjectId id)
{
    m_reserved[slot] = id;
    if (isDBRO())
        database()->storeId(m_slots[slot].wellKnown, id);
}

void PvDbReservingTable::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbSymbolTable::readDwgFields(filer);
    for (std::size_t slot = 0; slot < m_slots.size(); ++slot)
        reserve(slot, filer.readHardOwnershipId());
}

void PvDbReservingTable::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbSymbolTable::writeDwgFields(filer);
    for (const PvDbObjectId id : m_reserved)
        filer.writeHardOwnershipId(id);
}
