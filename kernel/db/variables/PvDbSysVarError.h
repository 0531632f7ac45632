/// The errors of variables that refuse a value or do not exist. Their code is InvalidInput.
#pragma once

#include "kernel/runtime/PvError.h"

#include <optional>

class PvError_InvalidSysvarValue : public PvError
{
public:
    struct Limits {
        double lower;
        double upper;
        bool areIntegers;
    };

    explicit PvError_InvalidSysvarValue(PvStringView name);
    PvError_InvalidSysvarValue(PvStringView name, int lower, int upper);
    PvError_InvalidSysvarValue(PvStringView name, double lower, double upper);

    const PvString& name() const { return m_name; }
    /// The range that the variable accepts, where it has one.
    const std::optional<Limits>& limits() const { return m_limits; }

private:
    PvString m_name;
    std::optional<Limits> m_limits;
};

PvError pvMakeUnknownSysvarError(PvStringView name);
