#include "kernel/gi/traits/PvGiContextualColors.h"

#include "kernel/runtime/PvError.h"

PV_DEFINE_CLASS(PvGiContextualColors);
PV_DEFINE_CLASS(PvGiContextualColorsImpl);
PV_DEFINE_CLASS(PvGiContextualColorsRedir);

namespace {

template <class Table>
auto& entryOf(Table& table, std::size_t index)
{
    if (index >= table.size())
        pvThrowError(PvResult::InvalidIndex);
    return table[index];
}

/// The third switch is on in every kind of view but a layout's.
constexpr std::array<bool, PvGiContextualColors::kSwitchCount> switchesOf(PvGiContextualColorsImpl::Kind kind)
{
    return {false, false, kind != PvGiContextualColorsImpl::Kind::Layout};
}

std::array<PvCmEntityColor, PvGiContextualColors::kColorCount> colorsOf(PvGiContextualColorsImpl::Kind kind)
{
    constexpr PvCmEntityColor kForeground = PvCmEntityColor::foreground();
    constexpr PvCmEntityColor kSky(157, 176, 234), kSea(32, 105, 160), kSlate(102, 102, 153), kYellow(255, 229, 0);
    constexpr PvCmEntityColor kBlue(51, 102, 255), kSalmon(255, 102, 102), kIce(166, 202, 240);
    const PvCmEntityColor steel = PvCmEntityColor::fromIndex(153);
    const PvCmEntityColor sand = PvCmEntityColor::fromIndex(43);
    const PvCmEntityColor red = PvCmEntityColor::fromIndex(PvCmEntityColor::kAciRed);

    // clang-format off
    const std::array<PvCmEntityColor, PvGiContextualColors::kColorCount> byKind[] = {
        {{{73, 79, 105}, {50, 55, 72}, {71, 77, 93},
          kSea, kYellow, steel, steel, steel, kYellow, sand, kSea, red, kSea, kSalmon, steel}},
        {{kSky, kSky, kSky,
          steel, steel, kSlate, kSlate, kSlate, kYellow, sand, kYellow, red, kBlue, kSalmon, kIce}},
        {{{220, 220, 220}, {202, 202, 202}, kForeground,
          kForeground, kForeground, steel, steel, steel, kYellow, sand, kYellow, red, kBlue, kSalmon, kIce}},
        {{{230, 230, 230}, {215, 215, 215}, kForeground,
          steel, steel, kSlate, kSlate, kSlate, kYellow, sand, kYellow, red, kBlue, kSalmon, kIce}},
        {{kSky, kSky, {140, 140, 140},
          steel, steel, kSlate, kSlate, kSlate, kYellow, sand, kYellow, red, kBlue, kSalmon, kIce}},
    };
    // clang-format on
    return byKind[static_cast<int>(kind)];
}

} // namespace

PvGiContextualColorsImpl::PvGiContextualColorsImpl()
{
    m_colors.fill(PvCmEntityColor::fromRawWord(0));
}

PvGiContextualColorsImpl::Kind PvGiContextualColorsImpl::setContextKind(Kind kind)
{
    m_kind = kind;
    return m_kind;
}

void PvGiContextualColorsImpl::setDefaults()
{
    if (m_kind < Kind::ModelSpace2d || m_kind > Kind::BlockEditor)
        return;
    m_colors = colorsOf(m_kind);
    m_switches = switchesOf(m_kind);
}

void PvGiContextualColorsImpl::setColorAt(std::size_t index, PvCmEntityColor color)
{
    entryOf(m_colors, index) = color;
}

void PvGiContextualColorsImpl::setSwitchAt(std::size_t index, bool value)
{
    entryOf(m_switches, index) = value;
}

PvCmEntityColor PvGiContextualColorsImpl::colorAt(std::size_t index) const
{
    return entryOf(m_colors, index);
}

bool PvGiContextualColorsImpl::switchAt(std::size_t index) const
{
    return entryOf(m_switches, index);
}

void PvGiContextualColorsImpl::setFlags(std::uint32_t mask, bool on)
{
    m_flags = on ? m_flags | mask : m_flags & ~mask;
}

bool PvGiContextualColorsImpl::flagsSet(std::uint32_t mask) const
{
    return (m_flags & mask) != 0;
}

void PvGiContextualColorsImpl::copyFrom(const PvRxObject& source)
{
    const auto* other = pvCast<PvGiContextualColors>(&source);
    if (!other)
        pvThrowError(PvResult::NotApplicable);
    for (std::size_t i = 0; i < kColorCount; ++i)
        m_colors[i] = other->colorAt(i);
    for (std::size_t i = 0; i < kSwitchCount; ++i)
        m_switches[i] = other->switchAt(i);
}

void PvGiContextualColorsRedir::setTarget(PvSmartPtr<PvGiContextualColors> target)
{
    m_target = std::move(target);
}

PvGiContextualColors& PvGiContextualColorsRedir::targetOrThrow() const
{
    if (!m_target)
        pvThrowError(PvResult::NullObjectPointer);
    return *m_target;
}

PvCmEntityColor PvGiContextualColorsRedir::colorAt(std::size_t index) const
{
    return targetOrThrow().colorAt(index);
}

bool PvGiContextualColorsRedir::switchAt(std::size_t index) const
{
    return targetOrThrow().switchAt(index);
}

void PvGiContextualColorsRedir::setFlags(std::uint32_t mask, bool on)
{
    targetOrThrow().setFlags(mask, on);
}

bool PvGiContextualColorsRedir::flagsSet(std::uint32_t mask) const
{
    return targetOrThrow().flagsSet(mask);
}
