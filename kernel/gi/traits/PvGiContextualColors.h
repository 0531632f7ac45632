/// The colours of what a view draws on its own account, such as grids and the glyphs of lights and cameras.
#pragma once

#include "kernel/runtime/PvCmEntityColor.h"
#include "kernel/runtime/PvRxObject.h"

#include <array>
#include <cstdint>

/// Shared between a drawing context and its views, so a change shows in all of them. What each colour, switch and
/// flag stands for is the views' business; the table fixes only their values.
class PvGiContextualColors : public PvRxObject
{
    PV_DECLARE_CLASS(PvGiContextualColors, PvRxObject);

    static constexpr std::size_t kColorCount = 15;
    static constexpr std::size_t kSwitchCount = 3;

    /// Both throw InvalidIndex beyond the table.
    virtual PvCmEntityColor colorAt(std::size_t index) const = 0;
    virtual bool switchAt(std::size_t index) const = 0;

    /// Sets the bits of `mask` in the flag word, or clears them.
    virtual void setFlags(std::uint32_t mask, bool on) = 0;
    /// Whether any bit of `mask` is set.
    virtual bool flagsSet(std::uint32_t mask) const = 0;
};

/// A table that holds its colours, with defaults for each kind of view.
class PvGiContextualColorsImpl : public PvGiContextualColors
{
    PV_DECLARE_CLASS(PvGiContextualColorsImpl, PvGiContextualColors);

    /// The kinds of view that have defaults of their own.
    enum class Kind { None = -1, ModelSpace2d, Layout, Parallel3d, Perspective3d, BlockEditor };

    /// Every colour is the word 0 and every switch off until defaults or values are set.
    PvGiContextualColorsImpl();

    /// Answers the kind.
    Kind setContextKind(Kind kind);
    Kind contextKind() const { return m_kind; }
    /// The colours and switches of the context kind; nothing for Kind::None.
    void setDefaults();

    /// Both throw InvalidIndex beyond the table.
    void setColorAt(std::size_t index, PvCmEntityColor color);
    void setSwitchAt(std::size_t index, bool value);

    PvCmEntityColor colorAt(std::size_t index) const override;
    bool switchAt(std::size_t index) const override;
    void setFlags(std::uint32_t mask, bool on) override;
    bool flagsSet(std::uint32_t mask) const override;

    /// Takes the colours and switches of any table, through its reads; the flag word and the kind stay.
    /// NotApplicable for an object that is not a table of contextual colours.
    void copyFrom(const PvRxObject& source) override;

private:
    std::array<PvCmEntityColor, kColorCount> m_colors{};
    std::array<bool, kSwitchCount> m_switches{};
    std::uint32_t m_flags = 0;
    Kind m_kind = Kind::None;
};

/// Answers every read from another table, so that the table behind a view can be swapped without telling the view.
class PvGiContextualColorsRedir : public PvGiContextualColors
{
    PV_DECLARE_CLASS(PvGiContextualColorsRedir, PvGiContextualColors);

    PvGiContextualColorsRedir() = default;

    void setTarget(PvSmartPtr<PvGiContextualColors> target);
    const PvSmartPtr<PvGiContextualColors>& target() const { return m_target; }

    /// These throw NullObjectPointer without a target.
    PvCmEntityColor colorAt(std::size_t index) const override;
    bool switchAt(std::size_t index) const override;
    void setFlags(std::uint32_t mask, bool on) override;
    bool flagsSet(std::uint32_t mask) const override;

private:
    PvGiContextualColors& targetOrThrow() const;

    PvSmartPtr<PvGiContextualColors> m_target;
};
