#include "kernel/gi/traits/PvGiVariant.h"

#include "kernel/runtime/PvError.h"

PV_DEFINE_CLASS(PvGiVariant);

PvGiVariant::Table::Table() = default;
PvGiVariant::Table::Table(const Table&) = default;
PvGiVariant::Table::Table(Table&&) noexcept = default;
PvGiVariant::Table& PvGiVariant::Table::operator=(Table&&) noexcept = default;
PvGiVariant::Table::~Table() = default;

const PvGiVariant* PvGiVariant::Table::find(PvStringView name) const
{
    for (const Entry& entry : entries) {
        if (entry.name == name)
            return &entry.value;
    }
    return nullptr;
}

bool PvGiVariant::Table::operator==(const Table& other) const
{
    const auto isInOther = [&other](const Entry& entry) {
        const PvGiVariant* counterpart = other.find(entry.name);
        return counterpart && *counterpart == entry.value;
    };
    return entries.size() == other.entries.size() && std::all_of(entries.begin(), entries.end(), isInOther);
}

template <class Value>
const Value& PvGiVariant::get() const
{
    if (const Value* value = std::get_if<Value>(&m_value))
        return *value;
    throw PvError_InvalidVariantType();
}

PvGiVariant& PvGiVariant::operator=(PvGiVariant other) noexcept
{
    m_value = std::move(other.m_value);
    return *this;
}

bool PvGiVariant::boolValue() const
{
    return get<bool>();
}

std::int32_t PvGiVariant::intValue() const
{
    return get<std::int32_t>();
}

double PvGiVariant::doubleValue() const
{
    return get<double>();
}

PvCmEntityColor PvGiVariant::colorValue() const
{
    return get<PvCmEntityColor>();
}

const PvString& PvGiVariant::stringValue() const
{
    return get<PvString>();
}

const PvArray<PvGiVariant::Entry>& PvGiVariant::tableEntries() const
{
    return get<Table>().entries;
}

const PvGiVariant* PvGiVariant::tableEntry(PvStringView name) const
{
    return get<Table>().find(name);
}

void PvGiVariant::setTableEntry(PvString name, PvGiVariant value)
{
    Table& table = type() == Type::Table ? std::get<Table>(m_value) : m_value.emplace<Table>();
    for (Entry& entry : table.entries) {
        if (entry.name == name) {
            entry.value = std::move(value);
            return;
        }
    }
    table.entries.push_back({std::move(name), std::move(value)});
}

bool PvGiVariant::operator==(const PvGiVariant& other) const
{
    return m_value == other.m_value;
}
