#include "kernel/gi/text/PvGiTextExtentsCache.h"

#include "kernel/gi/PvGiTextStyle.h"

#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <list>
#include <optional>
#include <unordered_map>

namespace {

/// Counts the releases, by which a thread finds that its cache is out of date.
std::atomic<unsigned> g_generation = 0;

/// A text is measured unmirrored: a backward or upside-down copy of a style measures as the style does.
constexpr PvFlags<PvGiTextStyle::Flag> kMirroring{PvGiTextStyle::Flag::Backward, PvGiTextStyle::Flag::UpsideDown};

/// All that a measurement depends on of a style, as values: the numbers, the flags and the names of the fonts.
struct StyleKey {
    std::array<double, 4> numbers{};
    std::array<std::uint32_t, 3> integers{};
    std::array<PvString, 5> names;

    static std::array<double, 4> numbersOf(const PvGiTextStyle& style)
    {
        return {style.textSize(), style.xScale(), style.obliquingAngle(), style.trackingPercent()};
    }
    static std::array<std::uint32_t, 3> integersOf(const PvGiTextStyle& style)
    {
        return {style.flags().without(kMirroring).bits(), style.descriptor().flags,
                static_cast<std::uint32_t>(style.codePage())};
    }
    static std::array<PvStringView, 5> namesOf(const PvGiTextStyle& style)
    {
        return {style.fileName().view(), style.descriptor().typeface.view(), style.bigFontFileName().view(),
                style.fontFilePath().view(), style.bigFontFilePath().view()};
    }

    /// The numbers bit for bit, as the spelling holds them, and the names unit for unit.
    bool matches(const PvGiTextStyle& style) const
    {
        const std::array<double, 4> otherNumbers = numbersOf(style);
        if (std::memcmp(numbers.data(), otherNumbers.data(), sizeof numbers) != 0 || integers != integersOf(style))
            return false;
        const std::array<PvStringView, 5> otherNames = namesOf(style);
        for (std::size_t i = 0; i < names.size(); ++i) {
            const PvStringView name = names[i].view();
            if (name.size() != otherNames[i].size() ||
                std::memcmp(name.data(), otherNames[i].data(), name.size() * sizeof(char16_t)) != 0)
                return false;
        }
        return true;
    }

    void assign(const PvGiTextStyle& style)
    {
        numbers = numbersOf(style);
        integers = integersOf(style);
        const std::array<PvStringView, 5> styleNames = namesOf(style);
        for (std::size_t i = 0; i < names.size(); ++i)
            names[i] = PvString(styleNames[i]);
    }
};

template <class Number>
void appendBits(std::u16string& spelling, Number number)
{
    const auto units = std::bit_cast<std::array<char16_t, sizeof(Number) / sizeof(char16_t)>>(number);
    spelling.append(units.data(), units.size());
}

/// Each style measured is spelled once and given a number, which the key of each of its texts holds in its place; the
/// style of the last lookup is kept as values, so that a run of lookups in one style compares it and copies nothing.
class Cache
{
public:
    static Cache& ofThisThread()
    {
        thread_local Cache cache;
        if (const unsigned generation = g_generation.load(std::memory_order_relaxed);
            cache.m_generation != generation) {
            cache = Cache();
            cache.m_generation = generation;
        }
        return cache;
    }

    /// Makes the entry, if there is one, the most recently used.
    PvGiTextExtents* find(const PvGiTextExtentsKey& key)
    {
        spell(key);
        const auto found = m_index.find(m_spelling);
        if (found == m_index.end())
            return nullptr;
        m_entries.splice(m_entries.begin(), m_entries, found->second);
        return &found->second->extents;
    }

    void store(const PvGiTextExtentsKey& key, const PvGiTextExtents& extents)
    {
        if (PvGiTextExtents* const known = find(key)) {
            *known = extents;
            return;
        }
        m_entries.push_front({m_spelling, extents});
        m_index.emplace(m_entries.front().spelling, m_entries.begin());
        if (m_entries.size() > kPvGiTextExtentsCacheCapacity) {
            m_index.erase(m_entries.back().spelling);
            m_entries.pop_back();
        }
    }

private:
    struct Entry {
        std::u16string spelling;
        PvGiTextExtents extents;
    };

    /// Writes the key as one string, in memory that is kept, so that looking up allocates nothing.
    void spell(const PvGiTextExtentsKey& key)
    {
        const std::uint32_t style = styleNumber(key.style);
        m_spelling.clear();
        appendBits(m_spelling, style);
        appendBits(m_spelling, key.flags.bits());
        appendBits(m_spelling, static_cast<std::uint16_t>(key.glyphsDownwards));
        m_spelling += key.characters;
    }

    /// The styles are as many as the entries at most: beyond that, all is forgotten, as the entries of the styles
    /// that are no longer used cannot be told apart from the others.
    std::uint32_t styleNumber(const PvGiTextStyle& style)
    {
        if (m_lastStyle && m_lastStyle->matches(style))
            return m_lastStyleNumber;
        if (m_styleNumbers.size() >= kPvGiTextExtentsCacheCapacity) {
            m_entries.clear();
            m_index.clear();
            m_styleNumbers.clear();
        }
        std::u16string spelling;
        for (const double number : StyleKey::numbersOf(style))
            appendBits(spelling, number);
        for (const std::uint32_t integer : StyleKey::integersOf(style))
            appendBits(spelling, integer);
        for (const PvStringView name : StyleKey::namesOf(style)) {
            appendBits(spelling, static_cast<std::uint32_t>(name.size()));
            spelling += name;
        }
        const auto number = static_cast<std::uint32_t>(m_styleNumbers.size());
        m_lastStyleNumber = m_styleNumbers.try_emplace(std::move(spelling), number).first->second;
        if (!m_lastStyle)
            m_lastStyle.emplace();
        m_lastStyle->assign(style);
        return m_lastStyleNumber;
    }

    std::list<Entry> m_entries; ///< The most recently used first.
    std::unordered_map<std::u16string_view, std::list<Entry>::iterator> m_index;
    std::u16string m_spelling;
    std::unordered_map<std::u16string, std::uint32_t> m_styleNumbers;
    std::optional<StyleKey> m_lastStyle;
    std::uint32_t m_lastStyleNumber = 0;
    unsigned m_generation = 0;
};

} // namespace

std::optional<PvGiTextExtents> pvGiTextExtentsCacheLookup(const PvGiTextExtentsKey& key)
{
    const PvGiTextExtents* const known = Cache::ofThisThread().find(key);
    return known ? std::optional(*known) : std::nullopt;
}

void pvGiTextExtentsCacheStore(const PvGiTextExtentsKey& key, const PvGiTextExtents& extents)
{
    Cache::ofThisThread().store(key, extents);
}

void pvGiTextExtentsCacheRelease()
{
    ++g_generation;
}
