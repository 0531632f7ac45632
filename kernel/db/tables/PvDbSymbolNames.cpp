#include "kernel/db/tables/PvDbSymbolNames.h"

#include "kernel/db/PvDbError.h"
#include "kernel/runtime/PvMessage.h"

#include <algorithm>
#include <array>

namespace {

struct CodeRange {
    char16_t first;
    char16_t last;
};

/// The characters that a name may have, wherever it has them, in ascending order.
constexpr std::array<CodeRange, 55> kNameCharacters{{
    {0x21, 0x21},     {0x23, 0x29},     {0x2B, 0x2B},     {0x2D, 0x2E},     {0x30, 0x39},     {0x40, 0x5B},
    {0x5D, 0x5F},     {0x61, 0x7B},     {0x7D, 0x7E},     {0xA0, 0x5FF},    {0x604, 0x6DC},   {0x6DE, 0x70E},
    {0x710, 0x17B3},  {0x17B6, 0x200A}, {0x2010, 0x2029}, {0x202F, 0x205F}, {0x2065, 0x2069}, {0x2070, 0x2070},
    {0x2072, 0x207E}, {0x2080, 0x208F}, {0x2095, 0x2101}, {0x2103, 0x2106}, {0x2108, 0x2109}, {0x2114, 0x2114},
    {0x2116, 0x2118}, {0x211E, 0x2123}, {0x2125, 0x2125}, {0x2127, 0x2127}, {0x2129, 0x2129}, {0x212E, 0x212E},
    {0x213A, 0x213B}, {0x2140, 0x2144}, {0x214A, 0x214D}, {0x214F, 0x217F}, {0x2189, 0x2BFF}, {0x2C2F, 0x2C2F},
    {0x2C5F, 0x2C5F}, {0x2C70, 0x2C70}, {0x2C7E, 0x2C7F}, {0x2CE5, 0x2CFF}, {0x2D26, 0x2D2F}, {0x2D66, 0x2D6E},
    {0x2D70, 0x2D7F}, {0x2D97, 0x2D9F}, {0x2DA7, 0x2DA7}, {0x2DAF, 0x2DAF}, {0x2DB7, 0x2DB7}, {0x2DBF, 0x2DBF},
    {0x2DC7, 0x2DC7}, {0x2DCF, 0x2DCF}, {0x2DD7, 0x2DD7}, {0x2DDF, 0xD7FF}, {0xE000, 0xFEFE}, {0xFF00, 0xFFF8},
    {0xFFFC, 0xFFFF},
}};

bool isNameCharacter(char16_t character)
{
    const auto range = std::ranges::lower_bound(kNameCharacters, character, {}, &CodeRange::last);
    return range != kNameCharacters.end() && range->first <= character;
}

PvString auditGeneratedPrefix()
{
    return pvMessageText(PvMessage::AuditNamePrefix);
}

} // namespace

int pvDbFindInvalidSymbolChar(PvStringView name, bool allowBar)
{
    const std::size_t last = name.empty() ? 0 : name.size() - 1;
    for (std::size_t position = 0; position < name.size() && name[position] != 0; ++position) {
        const char16_t character = name[position];
        const bool isInner = position > 0 && position < last;
        if ((character == u'*' && position == 0) || (character == u' ' && isInner) ||
            (character == u'|' && allowBar && isInner))
            continue;
        if (character == u'*' || character == u' ' || character == u'|' || !isNameCharacter(character))
            return static_cast<int>(position);
    }
    return -1;
}

PvResult pvDbCheckName(PvStringView name, bool allowBar)
{
    if (name.empty() || name.front() == u'*' || pvDbFindInvalidSymbolChar(name, allowBar) >= 0)
        return PvResult::InvalidInput;
    return PvResult::Ok;
}

PvString pvDbAuditGeneratedName(PvDbObjectId id)
{
    return auditGeneratedPrefix() + u"_" + pvDbObjectIdName(id);
}

PvString pvDbAuditGeneratedIndexName(int index)
{
    return pvFormat(u"%ls_%d", auditGeneratedPrefix(), index);
}
