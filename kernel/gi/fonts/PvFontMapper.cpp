#include "kernel/gi/fonts/PvFontMapper.h"

namespace {

constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kLineFeed = 10;
constexpr PvChar kSeparator = u';';
constexpr int kExtensionLength = 4;

PvString lastFour(const PvString& text)
{
    return text.getLength() >= kExtensionLength ? text.right(kExtensionLength).upper() : PvString();
}

} // namespace

void PvFontMapper::load(std::span<const std::uint8_t> file)
{
    PvString key, value;
    bool hasSeparator = false;
    for (const std::uint8_t byte : file) {
        if (byte == kCarriageReturn || byte == kLineFeed) {
            if (hasSeparator)
                insert(std::move(key), std::move(value));
            key.clear();
            value.clear();
            hasSeparator = false;
        } else if (byte == kSeparator) {
            hasSeparator = true;
        } else {
            (hasSeparator ? value : key) += static_cast<PvChar>(byte);
        }
    }
    if (hasSeparator && !key.isEmpty() && !value.isEmpty())
        insert(std::move(key), std::move(value));
    m_loaded = true;
}

void PvFontMapper::insert(PvString key, PvString value)
{
    m_map.try_emplace(key.upper(), std::move(value));
}

PvString PvFontMapper::mapExact(PvStringView name) const
{
    if (!m_loaded)
        return {};
    const auto found = m_map.find(PvString(name).upper());
    return found == m_map.end() ? PvString() : found->second;
}

PvString PvFontMapper::resolve(PvStringView name) const
{
    if (!m_loaded)
        return {};
    std::set<PvString> visited;
    return resolve(PvString(name).upper(), visited);
}

/// A name that comes round again within one request ends the search with what it found so far.
PvString PvFontMapper::resolve(const PvString& name, std::set<PvString>& visited) const
{
    PvString key = name.upper();
    if (!visited.insert(key).second)
        return {};
    if (const auto found = m_map.find(key); found != m_map.end()) {
        const PvString& value = found->second;
        if (!value.contains(u'.')) {
            const PvString further = resolve(value + u".SHX", visited);
            return further.isEmpty() ? value : further;
        }
        if (lastFour(value) == u".SHX") {
            const PvString further = resolve(value, visited);
            return further.isEmpty() ? value : further;
        }
        return value;
    }
    if (const int slash = key.reverseFind(u'\\'); slash != PvString::kNotFound) {
        key = key.mid(slash + 1);
        if (PvString found = resolve(key, visited); !found.isEmpty())
            return found;
    }
    if (!key.contains(u'.'))
        return resolve(key + u".SHX", visited);

    PvString base = key.left(key.find(u'.'));
    base.trimRight(u'_');
    PvString answer = mapExact(base);
    if (!answer.isEmpty() && answer.upper() != key) {
        if (PvString further = resolve(answer.upper(), visited); !further.isEmpty())
            answer = std::move(further);
    }
    return answer;
}
