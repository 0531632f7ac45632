#include "kernel/runtime/PvVariant.h"

#include "kernel/runtime/PvError.h"

PV_DEFINE_CLASS(PvRxVariant);

template <class Value>
const Value& PvVariant::get() const
{
    if (const Value* value = std::get_if<Value>(&m_value))
        return *value;
    throw PvError_InvalidVariantType();
}

std::int64_t PvVariant::integerUpTo(Type widest) const
{
    const auto widen = [&]<class Value>(const Value& value) -> std::int64_t {
        if constexpr (std::is_integral_v<Value>) {
            if (type() <= widest)
                return value;
        }
        throw PvError_InvalidVariantType();
    };
    return std::visit(widen, m_value);
}

const PvString& PvVariant::getString() const
{
    return get<PvString>();
}

bool PvVariant::getBool() const
{
    return get<bool>();
}

std::int16_t PvVariant::getInt16() const
{
    return static_cast<std::int16_t>(integerUpTo(Type::Int16));
}

std::int32_t PvVariant::getAsInt32() const
{
    return static_cast<std::int32_t>(getInt64());
}

std::int64_t PvVariant::getInt64() const
{
    return integerUpTo(Type::Int64);
}

double PvVariant::getDouble() const
{
    return get<double>();
}

const PvSmartPtr<PvRxObject>& PvVariant::getObject() const
{
    return get<PvSmartPtr<PvRxObject>>();
}

void PvRxVariant::copyFrom(const PvRxObject& source)
{
    PvVariant::operator=(*pvStrictCast<PvRxVariant>(&source));
}
