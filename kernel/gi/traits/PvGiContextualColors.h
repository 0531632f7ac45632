/// The colours of what a view draws on its own account, such as grids and the glyphs of lights and cameras.
#pragma once

#include "kernel/runtime/PvCmEntityColor.h"
#include "kernel/runtime/PvRxObject.h"

#include <array>

/// Shared between a drawing context and its views, so a change shows in all of them.
class PvGiContextualColors : public PvRxObject
{
public:
    /// The kinds of view that have defaults of their own.
    enum class Kind { ModelSpace2d, Layout, Parallel3d, Perspective3d, BlockEditor };

    static constexpr std::size_t kColorCount = 15;
    static constexpr std::size_t kSwitchCount = 3;

    explicit PvGiContextualColors(Kind kind) { setDefaults(kind); }
    /// The colours of that kind of view; the kind is remembered.
    void setDefaults(Kind kind);
    Kind kind() const { return m_kind; }

    std::array<PvCmEntityColor, kColorCount> colors;
    std::array<bool, kSwitchCount> switches;

private:
    Kind m_kind = Kind::ModelSpace2d;
};
