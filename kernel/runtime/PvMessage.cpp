#include "kernel/runtime/PvMessage.h"

namespace {

struct Text {
    std::int32_t number;
    PvStringView text;
};

constexpr Text kTexts[] = {
#define PV_RESULT(name, number, text) {number, text},
#define PV_MESSAGE PV_RESULT
// clang-format off
#include "kernel/runtime/PvResult.def"
#include "kernel/runtime/PvMessage.def"
// clang-format on
#undef PV_MESSAGE
#undef PV_RESULT
};

constexpr bool numbersArePositions()
{
    std::int32_t position = 0;
    for (const Text& entry : kTexts) {
        if (entry.number != position++)
            return false;
    }
    return true;
}

static_assert(numbersArePositions());

PvString textOf(std::int32_t number)
{
    if (number < 0 || number >= std::ssize(kTexts))
        return pvFormat(u"Unknown message (code: %d)", number);
    return kTexts[number].text;
}

} // namespace

PvString pvMessageText(PvResult code)
{
    return textOf(static_cast<std::int32_t>(code));
}

PvString pvMessageText(PvMessage message)
{
    return textOf(static_cast<std::int32_t>(message));
}
