/// The typed value of a visual style's property, and the description of a generic texture.
#pragma once

#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvCmEntityColor.h"
#include "kernel/runtime/PvRxObject.h"
#include "kernel/runtime/PvString.h"

#include <variant>

/// A plain value: copies share nothing. Reading it as another type throws PvError_InvalidVariantType. It has a class
/// descriptor, so that one can be made by name, undefined.
class PvGiVariant : public PvRxObject
{
    PV_DECLARE_CLASS(PvGiVariant, PvRxObject);

    /// Files store these numbers.
    enum class Type : std::int32_t { Undefined, Bool, Int, Double, Color, String, Table };

    struct Entry;

    PvGiVariant() = default;
    explicit PvGiVariant(bool value) : m_value(value) {}
    explicit PvGiVariant(std::int32_t value) : m_value(value) {}
    explicit PvGiVariant(double value) : m_value(value) {}
    explicit PvGiVariant(PvCmEntityColor value) : m_value(value) {}
    explicit PvGiVariant(PvString value) : m_value(std::move(value)) {}
    explicit PvGiVariant(const PvChar* value) : m_value(PvString(value)) {}

    PvGiVariant(const PvGiVariant&) = default;
    PvGiVariant(PvGiVariant&&) noexcept = default;
    /// By value, since the source may be an entry of this very table.
    PvGiVariant& operator=(PvGiVariant other) noexcept;

    Type type() const { return static_cast<Type>(m_value.index()); }

    bool boolValue() const;
    std::int32_t intValue() const;
    double doubleValue() const;
    PvCmEntityColor colorValue() const;
    const PvString& stringValue() const;

    void setBoolValue(bool value) { m_value = value; }
    void setIntValue(std::int32_t value) { m_value = value; }
    void setDoubleValue(double value) { m_value = value; }
    void setColorValue(PvCmEntityColor value) { m_value = value; }
    void setStringValue(PvString value) { m_value = std::move(value); }

    /// In the order in which their names were first set.
    const PvArray<Entry>& tableEntries() const;
    /// By exact name; null when there is none.
    const PvGiVariant* tableEntry(PvStringView name) const;
    /// A variant that is not a table becomes one, and loses its value.
    void setTableEntry(PvString name, PvGiVariant value);

    /// Doubles compare exactly, and tables whatever the order of their entries.
    bool operator==(const PvGiVariant& other) const;

private:
    struct Table {
        // Defined where Entry is complete.
        Table();
        Table(const Table&);
        Table(Table&&) noexcept;
        Table& operator=(Table&&) noexcept;
        ~Table();

        bool operator==(const Table& other) const;
        const PvGiVariant* find(PvStringView name) const;

        PvArray<Entry> entries;
    };

    template <class Value>
    const Value& get() const;

    /// In the order of Type.
    std::variant<std::monostate, bool, std::int32_t, double, PvCmEntityColor, PvString, Table> m_value;
};

struct PvGiVariant::Entry {
    PvString name;
    PvGiVariant value;
};
