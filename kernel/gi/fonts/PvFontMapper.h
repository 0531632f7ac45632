/// Replaces font names by others, as a font mapping file says.
#pragma once

#include "kernel/runtime/PvString.h"

#include <map>
#include <set>
#include <span>

/// Lines of a name, ";" and its replacement. Names match in any letter case; replacements keep theirs.
class PvFontMapper
{
public:
    /// Reads the file's lines into the map; each byte is one character. The first line of a name wins.
    void load(std::span<const std::uint8_t> file);
    bool isLoaded() const { return m_loaded; }

    /// The replacement of exactly this name; empty for none.
    PvString mapExact(PvStringView name) const;
    /// Follows replacements that name other mapped shape fonts, tries the name without its folder, and the base of a
    /// name whose variants end in underscores. Empty for none.
    PvString resolve(PvStringView name) const;

private:
    PvString resolve(const PvString& name, std::set<PvString>& visited) const;
    void insert(PvString key, PvString value);

    std::map<PvString, PvString> m_map; ///< By upper-case name.
    bool m_loaded = false;
};
