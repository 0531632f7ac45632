#include "kernel/db/values/PvCmColor.h"

#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/runtime/PvError.h"
#include "kernel/runtime/PvMessage.h"

#include <array>
#include <optional>
#include <utility>

namespace {

constexpr PvStringView kNoBook = u"UNNAMED";
constexpr PvChar kKeySeparator = u'$';

enum NameFlags : std::uint8_t { kHasColorName = 1, kHasBookName = 2 };

bool hasTrueColors(const PvDbFiler& filer)
{
    return filer.version() > DwgVersion::R2000;
}

PvCmEntityColor asTrueColor(PvCmEntityColor color)
{
    if (color.isByColor())
        return color;
    return PvCmEntityColor::fromRgb(color.isByAci() ? PvCmEntityColor::aciToRgb(color.colorIndex()) : 0);
}

void requireTrueColor(const PvCmColor& color)
{
    if (!color.isByColor())
        throw PvError(PvResult::NotApplicable);
}

PvString nameOfIndex(int index)
{
    static constexpr std::array<PvStringView, 7> kNames{u"red",  u"yellow",  u"green", u"cyan",
                                                        u"blue", u"magenta", u"white"};
    return index >= 1 && index <= std::ssize(kNames) ? PvString(kNames[index - 1]) : pvFormat(u"%d", index);
}

} // namespace

PvCmColor& PvCmColor::operator=(const PvCmColorBase& other)
{
    PvString colorName = other.colorName();
    PvString bookName = other.bookName();
    setColor(other.color());
    m_colorName = std::move(colorName);
    m_bookName = std::move(bookName);
    return *this;
}

bool PvCmColor::operator==(const PvCmColor& other) const
{
    return m_value == other.m_value && m_colorName == other.m_colorName && m_bookName == other.m_bookName;
}

PvCmColor PvCmColor::fromIndex(int index)
{
    return PvCmEntityColor::fromIndex(index);
}

PvCmColor PvCmColor::fromRGB(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
{
    return PvCmEntityColor(red, green, blue);
}

std::uint8_t PvCmColor::red() const
{
    return asTrueColor(m_value).red();
}

std::uint8_t PvCmColor::green() const
{
    return asTrueColor(m_value).green();
}

std::uint8_t PvCmColor::blue() const
{
    return asTrueColor(m_value).blue();
}

void PvCmColor::setRed(std::uint8_t red)
{
    requireTrueColor(*this);
    setRGB(red, green(), blue());
}

void PvCmColor::setGreen(std::uint8_t green)
{
    requireTrueColor(*this);
    setRGB(red(), green, blue());
}

void PvCmColor::setBlue(std::uint8_t blue)
{
    requireTrueColor(*this);
    setRGB(red(), green(), blue);
}

bool PvCmColor::setNames(PvStringView colorName, PvStringView bookName)
{
    m_colorName = colorName;
    m_bookName = colorName.empty() ? PvStringView() : bookName;
    return !colorName.empty() || bookName.empty();
}

PvString PvCmColor::colorNameForDisplay() const
{
    if (!m_colorName.isEmpty())
        return m_colorName;
    switch (colorMethod()) {
    case Method::ByLayer: return u"BYLAYER";
    case Method::ByBlock: return u"BYBLOCK";
    case Method::ByColor: return pvFormat(u"%d,%d,%d", red(), green(), blue());
    case Method::ByAci:
    case Method::Foreground: return nameOfIndex(colorIndex());
    case Method::ByPen:
    case Method::ByDgnIndex: return pvFormat(u"%d", colorIndex());
    case Method::None: return u"None";
    default: return {};
    }
}

PvString PvCmColor::getDictionaryKey() const
{
    if (m_colorName.isEmpty())
        return {};
    return (m_bookName.isEmpty() ? PvString(kNoBook) : m_bookName) + kKeySeparator + m_colorName;
}

bool PvCmColor::setNamesFromDictionaryKey(PvStringView key)
{
    const std::size_t separator = key.find(kKeySeparator);
    if (separator == PvStringView::npos)
        return false;
    const PvStringView book = key.substr(0, separator);
    return setNames(key.substr(separator + 1), book == kNoBook ? PvStringView() : book);
}

void PvCmColor::dwgIn(PvDbDwgFiler& filer)
{
    if (hasTrueColors(filer))
        dwgInAsTrueColor(filer);
    else
        setColorIndex(pvDbCheckColorIndex(filer.readInt16(), filer));
}

void PvCmColor::dwgOut(PvDbDwgFiler& filer) const
{
    if (hasTrueColors(filer))
        dwgOutAsTrueColor(filer);
    else
        filer.writeInt16(colorIndex());
}

void PvCmColor::dwgInAsTrueColor(PvDbDwgFiler& filer)
{
    filer.readInt16(); // Where older versions have the index.
    m_value = PvCmEntityColor::fromRawWord(filer.readUInt32());
    const std::uint8_t flags = filer.readUInt8();
    m_colorName = flags & kHasColorName ? filer.readString() : PvString();
    m_bookName = flags & kHasBookName ? filer.readString() : PvString();
}

void PvCmColor::dwgOutAsTrueColor(PvDbDwgFiler& filer) const
{
    const bool writesColorName = isByColor() && !m_colorName.isEmpty();
    const bool writesBookName = isByColor() && !m_bookName.isEmpty();
    filer.writeInt16(0);
    filer.writeUInt32(color());
    filer.writeUInt8((writesColorName ? kHasColorName : 0) | (writesBookName ? kHasBookName : 0));
    if (writesColorName)
        filer.writeString(m_colorName);
    if (writesBookName)
        filer.writeString(m_bookName);
}

void PvCmColor::dxfIn(PvDbDxfFiler& filer, int codeOffset)
{
    // The groups come in either order. Beside a true colour the index is only its approximation: it is checked alone.
    std::optional<int> index;
    std::optional<std::uint32_t> rgb;
    std::optional<PvString> key;
    for (;;) {
        if (!index && filer.nextIs(kDxfColorIndexGroup + codeOffset))
            index = pvDbCheckColorIndex(filer.readInt16(), filer);
        else if (!rgb && filer.nextIs(kDxfTrueColorGroup + codeOffset))
            rgb = filer.readUInt32();
        else if (!key && filer.nextIs(kDxfColorNameGroup + codeOffset))
            key = filer.readString();
        else
            break;
    }
    if (rgb)
        m_value = PvCmEntityColor::fromRgb(*rgb);
    else if (index)
        setColorIndex(*index);
    if (key)
        setNamesFromDictionaryKey(*key);
    else
        setNames({});
}

void PvCmColor::dxfOut(PvDbDxfFiler& filer, int codeOffset) const
{
    filer.writeInt16(kDxfColorIndexGroup + codeOffset, colorIndex());
    if (!hasTrueColors(filer) || !isByColor())
        return;
    filer.writeUInt32(kDxfTrueColorGroup + codeOffset, m_value.rgb());
    if (!m_colorName.isEmpty())
        filer.writeString(kDxfColorNameGroup + codeOffset, getDictionaryKey());
}

int pvDbDxfColorIndexGroup(int code, int lastOffset)
{
    for (const int first : {kDxfTrueColorGroup, kDxfColorNameGroup}) {
        if (code >= first && code <= first + lastOffset)
            return kDxfColorIndexGroup + code - first;
    }
    return code;
}

int pvDbCheckColorIndex(int index, const PvDbFiler& filer)
{
    if (index >= PvCmEntityColor::kAciByBlock && index <= PvCmEntityColor::kAciNone)
        return index;
    filer.reportRepair(pvFormatMessage(PvMessage::ColorIndex, index), pvMessageText(PvMessage::NotEntityColorIndex),
                       pvFormatMessage(PvMessage::SetToInteger, PvCmEntityColor::kAciByLayer));
    return PvCmEntityColor::kAciByLayer;
}

void pvDbTakeColorWord(PvCmColor& color, std::uint32_t word, const PvDbFiler& filer)
{
    try {
        PvCmColor taken = color;
        taken.setColor(word);
        color = taken;
    } catch (const PvError& error) {
        if (error.code() != PvResult::InvalidInput)
            throw;
        filer.reportRepair(pvFormatMessage(PvMessage::ColorMethod, int(word >> 24)),
                           pvMessageText(PvMessage::NotColorMethod),
                           pvFormatMessage(PvMessage::SetToInteger, int(color.colorIndex())));
    }
}
