#include "kernel/gi/text/PvGiTextExtentsCache.h"

#include "kernel/gi/PvGiTextStyle.h"

#include <array>
#include <atomic>
#include <bit>
#include <list>
#include <unordered_map>

namespace {

/// Counts the releases, by which a thread finds that its cache is out of date.
std::atomic<unsigned> g_generation = 0;

/// A text is measured unmirrored: a backward or upside-down copy of a style measures as the style does.
constexpr PvFlags<PvGiTextStyle::Flag> kMirroring{PvGiTextStyle::Flag::Backward, PvGiTextStyle::Flag::UpsideDown};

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

    /// Writes the whole key as one string, in memory that is kept, so that looking up allocates nothing.
    void spell(const PvGiTextExtentsKey& key)
    {
        const PvGiTextStyle& style = key.style;
        m_spelling.clear();
        for (const double number : {style.textSize(), style.xScale(), style.obliquingAngle(), style.trackingPercent()})
            appendBits(number);
        appendBits(key.flags.bits());
        appendBits(static_cast<std::uint16_t>(key.glyphsDownwards));
        appendBits(style.flags().without(kMirroring).bits());
        appendBits(style.descriptor().flags);
        appendBits(static_cast<std::uint32_t>(style.codePage()));
        for (const PvStringView text :
             {style.fileName().view(), style.descriptor().typeface.view(), style.bigFontFileName().view(),
              style.fontFilePath().view(), style.bigFontFilePath().view(), key.characters}) {
            appendBits(static_cast<std::uint32_t>(text.size()));
            m_spelling += text;
        }
    }

    template <class Number>
    void appendBits(Number number)
    {
        const auto units = std::bit_cast<std::array<char16_t, sizeof(Number) / sizeof(char16_t)>>(number);
        m_spelling.append(units.data(), units.size());
    }

    std::list<Entry> m_entries; ///< The most recently used first.
    std::unordered_map<std::u16string_view, std::list<Entry>::iterator> m_index;
    std::u16string m_spelling;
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
