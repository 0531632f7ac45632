#include "kernel/runtime/PvString.h"

#include "kernel/runtime/PvResult.h"
#include "platform/PvPlatformUnicode.h"

#include <algorithm>
#include <ostream>

namespace {

constexpr PvChar kFirstNonAscii = 0x80;

int toPosition(std::size_t position)
{
    return position == PvStringView::npos ? PvString::kNotFound : static_cast<int>(position);
}

std::size_t clampedTo(std::size_t limit, int number)
{
    return std::min<std::size_t>(std::max(number, 0), limit);
}

int signOf(std::strong_ordering order)
{
    return (order > 0) - (order < 0);
}

} // namespace

PvChar pvToUpper(PvChar character)
{
    if (character >= kFirstNonAscii)
        return pvUnicodeUpper(character);
    return pvToUpperAscii(character);
}

PvChar pvToLower(PvChar character)
{
    return character >= kFirstNonAscii ? pvUnicodeLower(character) : pvToLowerAscii(character);
}

int pvStringICompare(PvStringView a, PvStringView b)
{
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (a[i] == b[i])
            continue;
        if (const int order = signOf(pvToUpper(a[i]) <=> pvToUpper(b[i])))
            return order;
    }
    return signOf(a.size() <=> b.size());
}

std::size_t PvNoCaseHash::operator()(PvStringView text) const noexcept
{
    constexpr std::size_t kFnvBasis = 0xCBF29CE484222325;
    constexpr std::size_t kFnvPrime = 0x100000001B3;
    std::size_t hash = kFnvBasis;
    for (const PvChar character : text)
        hash = (hash ^ pvToUpper(character)) * kFnvPrime;
    return hash;
}

PvString PvString::fromUtf8(std::string_view bytes)
{
    return pvUtf16FromUtf8(bytes);
}

std::string PvString::toUtf8() const
{
    return pvUtf8FromUtf16(m_text);
}

PvChar PvString::operator[](std::size_t index) const
{
    if (index >= size())
        pvThrowError(PvResult::InvalidIndex);
    return m_text[index];
}

void PvString::setAt(std::size_t index, PvChar character)
{
    if (index >= size())
        pvThrowError(PvResult::InvalidIndex);
    m_text[index] = character;
}

int PvString::compare(PvStringView other) const
{
    return signOf(*this <=> other);
}

bool PvString::startsWithNoCase(PvStringView prefix) const
{
    return pvEqualsNoCase(view().substr(0, prefix.size()), prefix);
}

bool PvString::endsWithNoCase(PvStringView suffix) const
{
    return suffix.size() <= size() && pvEqualsNoCase(view().substr(size() - suffix.size()), suffix);
}

int PvString::find(PvChar character, int from) const
{
    return toPosition(m_text.find(character, std::max(from, 0)));
}

int PvString::find(PvStringView text, int from) const
{
    return toPosition(m_text.find(text, std::max(from, 0)));
}

int PvString::findOneOf(PvStringView characters) const
{
    return toPosition(m_text.find_first_of(characters));
}

int PvString::reverseFind(PvChar character) const
{
    return toPosition(m_text.rfind(character));
}

PvString PvString::left(int count) const
{
    return mid(0, count);
}

PvString PvString::right(int count) const
{
    return view().substr(size() - clampedTo(size(), count));
}

PvString PvString::mid(int first) const
{
    return mid(first, getLength());
}

PvString PvString::mid(int first, int count) const
{
    return view().substr(clampedTo(size(), first), clampedTo(size(), count));
}

PvString PvString::spanExcluding(PvStringView characters) const
{
    return view().substr(0, m_text.find_first_of(characters));
}

PvString PvString::upper() const
{
    return std::move(PvString(*this).makeUpper());
}

PvString PvString::lower() const
{
    return std::move(PvString(*this).makeLower());
}

PvString PvString::trimmed() const
{
    return std::move(PvString(*this).trimRight().trimLeft());
}

PvString& PvString::makeUpper()
{
    std::transform(m_text.begin(), m_text.end(), m_text.begin(), pvToUpper);
    return *this;
}

PvString& PvString::makeLower()
{
    std::transform(m_text.begin(), m_text.end(), m_text.begin(), pvToLower);
    return *this;
}

PvString& PvString::trimLeft(PvStringView characters)
{
    m_text.erase(0, m_text.find_first_not_of(characters));
    return *this;
}

PvString& PvString::trimRight(PvStringView characters)
{
    const std::size_t lastKept = m_text.find_last_not_of(characters);
    m_text.resize(lastKept == PvStringView::npos ? 0 : lastKept + 1);
    return *this;
}

PvString& PvString::insert(int index, PvStringView text)
{
    m_text.insert(clampedTo(size(), index), text);
    return *this;
}

PvString& PvString::deleteChars(int index, int count)
{
    m_text.erase(clampedTo(size(), index), clampedTo(size(), count));
    return *this;
}

int PvString::replace(PvChar from, PvChar to)
{
    const auto count = std::count(m_text.begin(), m_text.end(), from);
    std::replace(m_text.begin(), m_text.end(), from, to);
    return static_cast<int>(count);
}

int PvString::replace(PvStringView from, PvStringView to)
{
    if (from.empty())
        return 0;

    std::u16string result;
    PvStringView rest = m_text;
    int count = 0;
    for (std::size_t found; (found = rest.find(from)) != PvStringView::npos; ++count) {
        result.append(rest.substr(0, found)).append(to);
        rest.remove_prefix(found + from.size());
    }
    if (count > 0)
        m_text = std::move(result.append(rest));
    return count;
}

int PvString::remove(PvChar character)
{
    return static_cast<int>(std::erase(m_text, character));
}

PvString operator+(PvString text, PvStringView tail)
{
    text += tail;
    return text;
}

PvString operator+(PvString text, PvChar tail)
{
    text += tail;
    return text;
}

PvString operator+(PvChar head, PvStringView tail)
{
    return PvString(1, head) + tail;
}

std::ostream& operator<<(std::ostream& stream, const PvString& text)
{
    return stream << text.toUtf8();
}
