#include "kernel/db/tables/PvDbSymbolTableIterator.h"

#include "kernel/db/tables/PvDbSymbolTable.h"

namespace {

/// The reserved records, then the items.
PvDbObjectId entryAt(const PvDbSymbolTable& table, std::ptrdiff_t position)
{
    const std::span<const PvDbObjectId> reserved = table.reservedIds();
    const auto index = static_cast<std::size_t>(position);
    return index < reserved.size() ? reserved[index] : table.items()[index - reserved.size()];
}

} // namespace

PvDbSymbolTableIterator::PvDbSymbolTableIterator(const PvDbSymbolTable& table, bool atBeginning, bool skipErased)
    : m_table(&table)
{
    start(atBeginning, skipErased);
}

std::ptrdiff_t PvDbSymbolTableIterator::size() const
{
    return static_cast<std::ptrdiff_t>(m_table->reservedIds().size() + m_table->items().size());
}

void PvDbSymbolTableIterator::start(bool atBeginning, bool skipErased)
{
    m_position = atBeginning ? 0 : size() - 1;
    if (skipErased)
        skipErasedRecords(atBeginning ? 1 : -1);
}

PvDbObjectId PvDbSymbolTableIterator::getRecordId() const
{
    if (done())
        throw PvError(PvResult::InvalidIndex);
    return entryAt(*m_table, m_position);
}

PvSmartPtr<PvDbSymbolTableRecord> PvDbSymbolTableIterator::getRecord(PvDbOpenMode mode, bool openErased) const
{
    PvDbObjectPtr object;
    getRecordId().openObject(object, mode, openErased);
    if (object && !object->isKindOf<PvDbSymbolTableRecord>())
        throw PvError(PvResult::NotThatKindOfClass);
    return pvCast<PvDbSymbolTableRecord>(std::move(object));
}

void PvDbSymbolTableIterator::step(bool forward, bool skipErased)
{
    const int direction = forward ? 1 : -1;
    const std::ptrdiff_t count = size();
    if (m_position < 0 || m_position >= count) {
        // From beyond an end, a step inwards first lands on the record at that end.
        const bool isInward = forward ? m_position < 0 : m_position >= count;
        if (!isInward)
            return;
        m_position = forward ? 0 : count - 1;
        if (skipErased)
            skipErasedRecords(direction);
        if (done())
            return;
    }
    m_position += direction;
    if (skipErased)
        skipErasedRecords(direction);
}

bool PvDbSymbolTableIterator::seek(PvDbObjectId id)
{
    for (std::ptrdiff_t position = 0; position < size(); ++position) {
        if (entryAt(*m_table, position) == id) {
            m_position = position;
            return true;
        }
    }
    return false;
}

void PvDbSymbolTableIterator::skipErasedRecords(int direction)
{
    while (!done() && entryAt(*m_table, m_position).isErased())
        m_position += direction;
}
