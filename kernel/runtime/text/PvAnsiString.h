/// 8-bit text that travels with its code page.
#pragma once

#include "kernel/runtime/PvString.h"
#include "kernel/runtime/text/PvCodePageIndex.h"

#include <string>
#include <string_view>
#include <utility>

/// Indexes count bytes; -1 means "not found", and indexes and counts out of range are clamped.
class PvAnsiString
{
public:
    PvAnsiString() = default;
    /// Empty bytes make the empty string, which has no code page until setCodepage gives it one.
    explicit PvAnsiString(std::string bytes, PvCodePageIndex codePage = PvCodePageIndex::Undefined)
        : m_bytes(std::move(bytes)), m_codePage(m_bytes.empty() ? PvCodePageIndex::Undefined : codePage)
    {}

    /// Encodes `text`, with escapes for what the code page cannot hold. The result keeps the code page, unless it is
    /// empty: narrow text that forgot its code page could not be decoded again.
    PvAnsiString(PvStringView text, PvCodePageIndex codePage);

    /// Decodes the text through its code page.
    PvString toWide() const;

    const std::string& bytes() const { return m_bytes; }
    std::string& bytes() { return m_bytes; }
    operator std::string_view() const { return m_bytes; }
    int length() const { return static_cast<int>(m_bytes.size()); }
    bool isEmpty() const { return m_bytes.empty(); }

    PvCodePageIndex codepage() const { return m_codePage; }
    void setCodepage(PvCodePageIndex codePage) { m_codePage = codePage; }

    PvAnsiString& operator+=(std::string_view bytes);
    PvAnsiString& operator+=(char byte);

    /// Searches stop at the first 0 byte.
    int find(char byte, int start = 0) const;
    int find(std::string_view part, int start = 0) const;

    /// Both return the number of replacements.
    int replace(char from, char to);
    int replace(std::string_view from, std::string_view to);

    /// Lowers A to Z only.
    void makeLower();

    /// The empty string when nothing is taken; otherwise the bytes keep the code page.
    PvAnsiString mid(int start, int count) const;
    PvAnsiString mid(int start) const { return mid(start, length()); }
    PvAnsiString left(int count) const { return mid(0, count); }

    /// Replaces the text as printf would write it. The compiler checks the arguments against the format.
    [[gnu::format(printf, 2, 3)]] PvAnsiString& format(const char* pattern, ...);

    bool operator==(const PvAnsiString&) const = default;

private:
    std::string m_bytes;
    PvCodePageIndex m_codePage = PvCodePageIndex::Undefined;
};

/// The sum of position times character, by which fields and dimensions notice that a text has changed.
double pvStringChecksum(const PvAnsiString& text);
double pvStringChecksum(PvStringView text);
