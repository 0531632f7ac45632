/// The outcome of an operation: success, or the reason for a failure. The list itself is PvResult.def.
#pragma once

#include <cstdint>

enum class PvResult : std::int32_t {
#define PV_RESULT(name, number, text) name = number,
#include "kernel/runtime/PvResult.def"
#undef PV_RESULT
};

/// Throws `PvError(code)` from out of line, which keeps checks in hot inline code small.
[[noreturn]] void pvThrowError(PvResult code);
