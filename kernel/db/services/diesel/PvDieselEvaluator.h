/// DIESEL: the string expressions of reactive text, "$(function,argument,...)", evaluated into text.
#pragma once

#include "kernel/runtime/PvString.h"

/// What an evaluation asks of the drawing and the machine.
class PvDieselService
{
public:
    /// The settings that ANGTOS and RTOS take where their arguments give none.
    struct UnitSettings {
        int aunits = 0;
        int auprec = 0;
        int lunits = 2;
        int luprec = 4;
        int dimzin = 0;
        int unitmode = 0;
    };

    virtual ~PvDieselService() = default;
    /// The text of a system variable; false when there is no such variable.
    virtual bool getVariable(PvStringView name, PvString& text) = 0;
    virtual UnitSettings getUnitSettings() = 0;
    /// The value of an environment variable; false when it is not there or may not be read.
    virtual bool getEnvironment(PvStringView name, PvString& text) = 0;
};

/// How an evaluation ended.
struct PvDieselResult {
    /// 0 when the text was read to its end, also when it overflowed as literal text; -1 when it ended inside a
    /// quoted part; else how many characters were read when a call failed, overflowed or was malformed.
    int status = 0;
    /// The result, or the text up to and including the error: " $(++)" for too long, "$?" for a malformed call,
    /// " $(NAME)?? " for no such function, " $(NAME,??) " for wrong arguments. Never longer than kPvDieselBufferSize
    /// - 1.
    PvString text;
};

/// The size of the buffers in which evaluations have always kept their texts, and the length that a result may
/// reach before it counts as too long.
inline constexpr std::size_t kPvDieselBufferSize = 256;
inline constexpr std::size_t kPvDieselOutputLimit = 236;

/// Never throws for what the text holds; an error of the service passes.
PvDieselResult pvDieselEvaluate(PvStringView input, PvDieselService& service);
