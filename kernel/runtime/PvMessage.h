/// The texts of result codes, and the templates of the kernel's other messages (listed in PvMessage.def).
#pragma once

#include "kernel/runtime/PvResult.h"
#include "kernel/runtime/PvString.h"

/// Numbered on from the last PvResult, so that one number identifies either.
enum class PvMessage : std::int32_t {
#define PV_MESSAGE(name, number, text) name = number,
#include "kernel/runtime/PvMessage.def"
#undef PV_MESSAGE
};

/// The text of a result code, or "Unknown message (code: N)".
PvString pvMessageText(PvResult code);

/// The template of a message as it stands, or "Unknown message (code: N)".
PvString pvMessageText(PvMessage message);

/// The message with its template filled in. Without arguments, the template as it stands.
template <class... Arguments>
PvString pvFormatMessage(PvMessage message, const Arguments&... arguments)
{
    if constexpr (sizeof...(Arguments) == 0)
        return pvMessageText(message);
    else
        return pvFormat(pvMessageText(message), arguments...);
}
