/// The tagged value of property and option dictionaries.
#pragma once

#include "kernel/runtime/PvRxObject.h"
#include "kernel/runtime/PvString.h"

#include <variant>

/// A getter throws PvError_InvalidVariantType unless the variant holds its type or, for integers, a narrower one.
class PvVariant
{
public:
    enum class Type { Void, String, Bool, Int8, Int16, Int32, Int64, Double, Object };

    PvVariant() = default;
    PvVariant(const PvChar* text) : m_value(PvString(text)) {}

    /// From a value of exactly one of the types, or a smart pointer.
    template <class Value>
    requires(!std::is_base_of_v<PvVariant, Value> && !std::is_pointer_v<Value>) explicit PvVariant(Value value)
        : m_value(std::move(value))
    {}

    Type type() const { return static_cast<Type>(m_value.index()); }

    const PvString& getString() const;
    bool getBool() const;
    std::int16_t getInt16() const;
    /// The low 32 bits of any integer.
    std::int32_t getAsInt32() const;
    std::int64_t getInt64() const;
    double getDouble() const;
    const PvSmartPtr<PvRxObject>& getObject() const;

    void clear() { m_value = {}; }
    void setString(PvString value) { m_value = std::move(value); }
    void setBool(bool value) { m_value = value; }
    void setInt8(std::int8_t value) { m_value = value; }
    void setInt16(std::int16_t value) { m_value = value; }
    void setInt32(std::int32_t value) { m_value = value; }
    void setInt64(std::int64_t value) { m_value = value; }
    void setDouble(double value) { m_value = value; }
    void setObject(PvSmartPtr<PvRxObject> value) { m_value = std::move(value); }

    bool operator==(const PvVariant&) const = default;

private:
    template <class Value>
    const Value& get() const;
    std::int64_t integerUpTo(Type widest) const;

    /// In the order of Type.
    std::variant<std::monostate, PvString, bool, std::int8_t, std::int16_t, std::int32_t, std::int64_t, double,
                 PvSmartPtr<PvRxObject>>
        m_value;
};

/// A variant boxed as an object, so that a PvRxDictionary can hold it: `pvCreate<PvRxVariant>(true)`.
class PvRxVariant : public PvRxObject, public PvVariant
{
    PV_DECLARE_CLASS(PvRxVariant, PvRxObject);

    using PvVariant::PvVariant;
    PvRxVariant() = default;
    explicit PvRxVariant(PvVariant value) : PvVariant(std::move(value)) {}

    void copyFrom(const PvRxObject& source) override;
};
