/// Puts things back however a scope is left.
#pragma once

#include <utility>

/// Calls a function as it ends. The function must not throw.
template <class Function>
class [[nodiscard]] PvScopeExit
{
public:
    explicit PvScopeExit(Function function) : m_function(std::move(function)) {}
    PvScopeExit(const PvScopeExit&) = delete;
    PvScopeExit& operator=(const PvScopeExit&) = delete;
    ~PvScopeExit() { m_function(); }

private:
    Function m_function;
};

/// Gives a variable another value while it lives.
template <class Value>
class [[nodiscard]] PvValueScope
{
public:
    template <class New>
    PvValueScope(Value& variable, New&& value)
        : m_variable(variable), m_saved(std::exchange(variable, std::forward<New>(value)))
    {}
    PvValueScope(const PvValueScope&) = delete;
    PvValueScope& operator=(const PvValueScope&) = delete;
    ~PvValueScope() { m_variable = std::move(m_saved); }

private:
    Value& m_variable;
    Value m_saved;
};
