/// The value of any header or dimension variable.
#pragma once

#include "kernel/db/variables/PvDbVar.h"
#include "kernel/db/variables/PvDbVarType.h"
#include "kernel/runtime/PvError.h"

#include <variant>

class PvDbDwgFiler;

/// Flags, enumerations and integers of every width are all held as one integer.
class PvDbVarValue
{
    template <class T>
    static constexpr bool kIsWhole = std::is_integral_v<T> || std::is_enum_v<T>;

    using Storage = std::variant<std::int64_t, double, PvGePoint2d, PvGePoint3d, PvGeVector3d, PvString, PvCmColor,
                                 PvCmTransparency, PvTimeStamp, PvDbObjectId>;

public:
    template <class T>
    requires kIsWhole<T> PvDbVarValue(T number) : m_value(static_cast<std::int64_t>(number)) {}
    PvDbVarValue(double number) : m_value(number) {}
    PvDbVarValue(const PvGePoint2d& point) : m_value(point) {}
    PvDbVarValue(const PvGePoint3d& point) : m_value(point) {}
    PvDbVarValue(const PvGeVector3d& vector) : m_value(vector) {}
    PvDbVarValue(PvString text) : m_value(std::move(text)) {}
    PvDbVarValue(const PvChar* text) : m_value(PvString(text)) {}
    PvDbVarValue(PvCmColor color) : m_value(std::move(color)) {}
    PvDbVarValue(PvCmTransparency transparency) : m_value(transparency) {}
    PvDbVarValue(PvTimeStamp time) : m_value(time) {}
    PvDbVarValue(PvDbObjectId id) : m_value(id) {}

    /// Reals are compared exactly; points and vectors within the default tolerance.
    bool operator==(const PvDbVarValue& other) const;

    bool isInteger() const { return std::holds_alternative<std::int64_t>(m_value); }
    /// False only for a real or a coordinate that is infinite or not a number.
    bool isFinite() const;

    /// An integer is cut to the width of T, and also reads as a real. Any other mismatch throws InvalidInput.
    template <class T>
    T as() const
    {
        using Held = std::conditional_t<kIsWhole<T>, std::int64_t, T>;
        if constexpr (std::is_same_v<T, double>) {
            if (isInteger())
                return static_cast<double>(as<std::int64_t>());
        }
        if (const Held* held = std::get_if<Held>(&m_value))
            return static_cast<T>(*held);
        throw PvError(PvResult::InvalidInput);
    }

    /// What a variable of that kind would hold, given this value.
    PvDbVarValue convertedTo(PvDbVarKind kind) const;

    /// For undo records; files have their own widths. `dwgIn` reads a value of the type that this one has.
    void dwgIn(PvDbDwgFiler& filer);
    void dwgOut(PvDbDwgFiler& filer) const;

private:
    Storage m_value;
};
