// The visual styles that every drawing holds, each the configuration of its type.

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/visualstyles/PvDbVisualStyle.h"

#include <bitset>

namespace {

struct BuiltInStyle {
    PvStringView name;
    std::int32_t type;
    bool isInternalUseOnly;
};

/// In type order, which is the order in which they are added.
constexpr BuiltInStyle kBuiltInStyles[] = {
    {u"Flat", 0, true},
    {u"FlatWithEdges", 1, true},
    {u"Gouraud", 2, true},
    {u"GouraudWithEdges", 3, true},
    {u"2dWireframe", 4, false},
    {u"Wireframe", 5, false},
    {u"Hidden", 6, false},
    {u"Basic", 7, true},
    {u"Realistic", 8, false},
    {u"Conceptual", 9, false},
    {u"Dim", 11, true},
    {u"Brighten", 12, true},
    {u"Thicken", 13, true},
    {u"Linepattern", 14, true},
    {u"Facepattern", 15, true},
    {u"ColorChange", 16, true},
    {u"JitterOff", 20, true},
    {u"OverhangOff", 21, true},
    {u"EdgeColorOff", 22, true},
    {u"Shades of Gray", 23, false},
    {u"Sketchy", 24, false},
    {u"X-Ray", 25, false},
    {u"Shaded with edges", 26, false},
    {u"Shaded", 27, false},
};
constexpr std::size_t kLongestNameBound = 24;
constexpr std::int32_t kTypeCount = 32;

void addBuiltInStyle(PvDbDictionary& dictionary, const BuiltInStyle& builtIn)
{
    const auto style = pvCreate<PvDbVisualStyle>(PvGiVisualStyle::builtIn(builtIn.type));
    style->setDescription(PvString(builtIn.name));
    style->setInternalUseOnly(builtIn.isInternalUseOnly);
    dictionary.setAt(builtIn.name, style.get());
}

} // namespace

std::optional<std::int32_t> pvVsBuiltInType(PvStringView name)
{
    if (name.size() >= kLongestNameBound || std::ranges::any_of(name, [](char16_t c) { return c >= 128; }))
        return std::nullopt;
    for (const BuiltInStyle& builtIn : kBuiltInStyles) {
        if (std::ranges::equal(name, builtIn.name, {}, pvToLowerAscii, pvToLowerAscii))
            return builtIn.type;
    }
    return std::nullopt;
}

void pvDbEnsureBuiltInVisualStyles(PvDbDatabase& database)
{
    const auto dictionary =
        database.getVisualStyleDictionaryId(true).safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write);
    std::bitset<kTypeCount> present;
    for (const PvDbDictionary::Entry& entry : dictionary->entries()) {
        if (entry.id.isErased())
            continue;
        if (const std::optional<std::int32_t> type = pvVsBuiltInType(entry.name))
            present.set(static_cast<std::size_t>(*type));
    }
    for (const BuiltInStyle& builtIn : kBuiltInStyles) {
        if (!present.test(static_cast<std::size_t>(builtIn.type)))
            addBuiltInStyle(*dictionary, builtIn);
    }
}
