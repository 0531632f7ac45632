/// The kernel's text: UTF-16, because files, checksums and passwords depend on 16-bit units.
#pragma once

#include <array>
#include <compare>
#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

using PvChar = char16_t;
using PvStringView = std::u16string_view;

/// Unicode's one-to-one case mappings, the same in every locale.
PvChar pvToUpper(PvChar character);
PvChar pvToLower(PvChar character);

/// For names and patterns whose letters are ASCII's only: other characters stay as they are.
constexpr PvChar pvToLowerAscii(PvChar character)
{
    return character >= u'A' && character <= u'Z' ? static_cast<PvChar>(character - u'A' + u'a') : character;
}

constexpr PvChar pvToUpperAscii(PvChar character)
{
    return character >= u'a' && character <= u'z' ? static_cast<PvChar>(character - u'a' + u'A') : character;
}

/// '0' to '9' only, whatever the locale.
constexpr bool pvIsDigit(char32_t character)
{
    return character >= U'0' && character <= U'9';
}

/// The value of a hexadecimal digit of either case; -1 for any other character.
constexpr int pvHexDigitValue(char32_t character)
{
    if (pvIsDigit(character))
        return static_cast<int>(character - U'0');
    const char32_t lower = character >= U'A' && character <= U'Z' ? character - U'A' + U'a' : character;
    return lower >= U'a' && lower <= U'f' ? static_cast<int>(lower - U'a' + 10) : -1;
}

/// The first of a surrogate pair, which a text must not be cut after.
constexpr bool pvIsLeadSurrogate(PvChar unit)
{
    return unit >= 0xD800 && unit < 0xDC00;
}

/// Each code unit as two bytes, the low one first, as files and keys hold UTF-16 text; `out` holds twice the
/// text's length.
inline void pvWriteUtf16LeBytes(PvStringView text, std::span<std::uint8_t> out)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        out[2 * i] = static_cast<std::uint8_t>(text[i] & 0xFF);
        out[2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
    }
}

/// -1, 0 or 1, by upper-cased code units: the one comparison behind every name that ignores case.
int pvStringICompare(PvStringView a, PvStringView b);

inline bool pvEqualsNoCase(PvStringView a, PvStringView b)
{
    return a.size() == b.size() && pvStringICompare(a, b) == 0;
}

/// Positions are ints, a search that fails answers -1, and a range that leaves the text is cut to fit.
class PvString
{
public:
    static constexpr int kNotFound = -1;

    PvString() = default;
    PvString(const PvChar* text) : m_text(text ? text : u"") {}
    PvString(PvStringView text) : m_text(text) {}
    PvString(std::u16string text) : m_text(std::move(text)) {}
    PvString(std::size_t count, PvChar character) : m_text(count, character) {}

    /// A byte that starts no valid sequence is taken as the character of that number.
    static PvString fromUtf8(std::string_view bytes);
    std::string toUtf8() const;

    operator PvStringView() const noexcept { return m_text; }
    PvStringView view() const noexcept { return m_text; }
    const std::u16string& str() const noexcept { return m_text; }
    const PvChar* c_str() const noexcept { return m_text.c_str(); }

    bool isEmpty() const noexcept { return m_text.empty(); }
    int getLength() const noexcept { return static_cast<int>(m_text.size()); }
    std::size_t size() const noexcept { return m_text.size(); }
    auto begin() const noexcept { return m_text.begin(); }
    auto end() const noexcept { return m_text.end(); }

    /// These throw InvalidIndex outside the text.
    PvChar operator[](std::size_t index) const;
    void setAt(std::size_t index, PvChar character);

    /// -1, 0 or 1, by code units.
    int compare(PvStringView other) const;
    int iCompare(PvStringView other) const { return pvStringICompare(m_text, other); }
    bool equalsNoCase(PvStringView other) const { return pvEqualsNoCase(m_text, other); }
    bool startsWith(PvStringView prefix) const { return m_text.starts_with(prefix); }
    bool endsWith(PvStringView suffix) const { return m_text.ends_with(suffix); }
    bool startsWithNoCase(PvStringView prefix) const;
    bool endsWithNoCase(PvStringView suffix) const;

    template <class Text>
    requires std::is_convertible_v<const Text&, PvStringView>
    bool operator==(const Text& other) const { return view() == PvStringView(other); }

    template <class Text>
    requires std::is_convertible_v<const Text&, PvStringView> std::strong_ordering operator<=>(const Text& other) const
    {
        return view().compare(PvStringView(other)) <=> 0;
    }

    int find(PvChar character, int from = 0) const;
    int find(PvStringView text, int from = 0) const;
    int findOneOf(PvStringView characters) const;
    int reverseFind(PvChar character) const;
    bool contains(PvChar character) const { return find(character) != kNotFound; }
    bool contains(PvStringView text) const { return find(text) != kNotFound; }

    [[nodiscard]] PvString left(int count) const;
    [[nodiscard]] PvString right(int count) const;
    [[nodiscard]] PvString mid(int first) const;
    [[nodiscard]] PvString mid(int first, int count) const;
    /// The leading part that holds none of the characters.
    [[nodiscard]] PvString spanExcluding(PvStringView characters) const;
    [[nodiscard]] PvString upper() const;
    [[nodiscard]] PvString lower() const;
    /// Without the spaces at both ends.
    [[nodiscard]] PvString trimmed() const;

    void clear() noexcept { m_text.clear(); }
    void reserve(std::size_t capacity) { m_text.reserve(capacity); }
    PvString& makeUpper();
    PvString& makeLower();
    PvString& trimLeft(PvChar character = u' ') { return trimLeft(PvStringView(&character, 1)); }
    PvString& trimRight(PvChar character = u' ') { return trimRight(PvStringView(&character, 1)); }
    PvString& trimLeft(PvStringView characters);
    PvString& trimRight(PvStringView characters);
    PvString& insert(int index, PvChar character) { return insert(index, PvStringView(&character, 1)); }
    PvString& insert(int index, PvStringView text);
    PvString& deleteChars(int index, int count = 1);

    /// These act on every occurrence and answer how many there were.
    int replace(PvChar from, PvChar to);
    int replace(PvStringView from, PvStringView to);
    int remove(PvChar character);

    PvString& operator+=(PvStringView text)
    {
        m_text += text;
        return *this;
    }

    PvString& operator+=(PvChar character)
    {
        m_text += character;
        return *this;
    }

private:
    std::u16string m_text;
};

PvString operator+(PvString text, PvStringView tail);
PvString operator+(PvString text, PvChar tail);
PvString operator+(PvChar head, PvStringView tail);

/// For containers keyed by text. All of them look a view up without copying it.
struct PvStringHash {
    using is_transparent = void;
    std::size_t operator()(PvStringView text) const noexcept { return std::hash<PvStringView>()(text); }
};

struct PvNoCaseHash {
    using is_transparent = void;
    std::size_t operator()(PvStringView text) const noexcept;
};

struct PvNoCaseEqual {
    using is_transparent = void;
    bool operator()(PvStringView a, PvStringView b) const { return pvEqualsNoCase(a, b); }
};

struct PvNoCaseLess {
    using is_transparent = void;
    bool operator()(PvStringView a, PvStringView b) const { return pvStringICompare(a, b) < 0; }
};

template <>
struct std::hash<PvString> : PvStringHash {};

/// Writes UTF-8.
std::ostream& operator<<(std::ostream& stream, const PvString& text);

/// One argument of pvFormat, which remembers its type. Narrow text is UTF-8.
struct PvFormatArgument {
    struct Integer {
        std::uint64_t bits;
        std::size_t size;
        bool isSigned;
    };

    template <std::integral T>
    PvFormatArgument(T number) : value(Integer{static_cast<std::uint64_t>(number), sizeof(T), std::is_signed_v<T>})
    {}

    template <class T>
    requires std::is_enum_v<T> PvFormatArgument(T number)
        : PvFormatArgument(static_cast<std::underlying_type_t<T>>(number))
    {}

    template <class T>
    requires std::is_convertible_v<const T&, PvStringView> PvFormatArgument(const T& text) : value(PvStringView(text))
    {}

    template <class T>
    requires std::is_convertible_v<const T&, std::string_view> PvFormatArgument(const T& text)
        : value(std::string_view(text))
    {}

    PvFormatArgument(double number) : value(number) {}

    std::variant<Integer, double, PvStringView, std::string_view> value;
};

/// Formats as printf does in the "C" locale, but from the arguments' real types, so that no mismatch is unsafe:
/// length modifiers ("%ls", "%lld") are ignored, an argument that does not suit its conversion is shown in its own
/// plain form, and a conversion that has no argument stays as it is.
PvString pvFormatList(PvStringView format, std::span<const PvFormatArgument> arguments);

template <class... Arguments>
PvString pvFormat(PvStringView format, const Arguments&... arguments)
{
    const std::array<PvFormatArgument, sizeof...(Arguments)> list{PvFormatArgument(arguments)...};
    return pvFormatList(format, list);
}
