/// Gives a variable another value for the length of a scope.
#pragma once

#include <type_traits>
#include <utility>

template <class T>
class [[nodiscard]] PvScopedValue
{
public:
    PvScopedValue(T& variable, std::type_identity_t<T> value)
        : m_variable(variable), m_saved(std::exchange(variable, std::move(value)))
    {}
    PvScopedValue(const PvScopedValue&) = delete;
    PvScopedValue& operator=(const PvScopedValue&) = delete;
    ~PvScopedValue() { m_variable = std::move(m_saved); }

private:
    T& m_variable;
    T m_saved;
};
