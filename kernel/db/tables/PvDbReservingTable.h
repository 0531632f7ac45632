/// What the block and linetype tables share: two records that are kept apart from all others.
#pragma once

#include "kernel/db/tables/PvDbSymbolTable.h"

#include <array>

enum class PvDbWellKnown;

/// The reserved records come first in a walk and have no position. The database keeps their ids at hand too.
class PvDbReservingTable : public PvDbSymbolTable
{
public:
    struct Slot {
        PvStringView name;
        PvDbWellKnown wellKnown;
    };

    using PvDbSymbolTable::getAt;
    using PvDbSymbolTable::has;
    PvDbObjectId getAt(PvStringView name, bool getErased = false) const override;
    /// True for a reserved name even before its record exists.
    bool has(PvStringView name) const override;
    std::span<const PvDbObjectId> reservedIds() const override { return checked(m_reserved); }

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;

protected:
    explicit PvDbReservingTable(std::span<const Slot, 2> slots) : m_slots(slots) {}

    std::optional<std::size_t> slotNamed(PvStringView name) const;
    void reserve(std::size_t slot, PvDbObjectId id);

private:
    std::span<const Slot, 2> m_slots;
    std::array<PvDbObjectId, 2> m_reserved;
};
