/// A DGN line style as the DGN linetyper holds it: components that each lay strokes along a curve, and the symbols
/// that strokes place.
#pragma once

#include "kernel/gi/PvGiFlags.h"
#include "kernel/gi/traits/PvGiDrawableTraits.h"
#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvSmartPtr.h"

#include <cstdint>
#include <map>

class PvGiDrawable;
class PvDbStub;

struct PvGiDgLinetypeStroke {
    /// Bits of `flags`.
    static constexpr std::uint32_t kDash = 0x1;          ///< Drawn; clear, a gap.
    static constexpr std::uint32_t kRigid = 0x2;         ///< On any stroke, no stroke of the component stretches.
    static constexpr std::uint32_t kStretchable = 0x4;   ///< Takes the stretch length in the stretching modes.
    static constexpr std::uint32_t kWidthGrows = 0x20;   ///< May widen towards a larger end width.
    static constexpr std::uint32_t kWidthShrinks = 0x40; ///< May narrow towards a smaller end width.

    /// Values of `widthMode`; left is the side reached by turning the direction of travel by +90° about the normal.
    enum WidthMode : std::uint32_t { kNoWidth = 0, kLeft = 1, kRight = 2, kBoth = 3 };

    /// Values of `capMode`; any other is a closed outline with square ends.
    enum CapMode : std::uint32_t {
        kClosed = 0,
        kOpen = 1,     ///< The two sides alone, as polylines.
        kExtended = 2, ///< Square ends pushed out by half the width.
        kArc16 = 3,    ///< Round ends of 16, 8 or 10 points, or by the deviation of arcs.
        kArc8 = 4,
        kArc10 = 5,
        kArcByDeviation = 30,
    };

    /// Bits of `symbolFlags`.
    static constexpr std::uint32_t kSymbolAtStart = 0x1;
    static constexpr std::uint32_t kSymbolAtEnd = 0x2;      ///< Unless kSymbolAtStart.
    static constexpr std::uint32_t kSymbolAtVertices = 0x4; ///< At a polyline's inner vertices, unless one above.
    static constexpr std::uint32_t kSymbolAbsolute = 0x10;  ///< Its x axis does not turn with the curve.
    static constexpr std::uint32_t kSymbolKeepsColors = 0x200;
    static constexpr std::uint32_t kSymbolKeepsLineweights = 0x400;
    static constexpr std::uint32_t kSymbolAtPoints = kSymbolAtStart | kSymbolAtEnd | kSymbolAtVertices;

    /// Values of `symbolPosition`: where on its own dash a stroke's symbol stands.
    enum SymbolPosition : std::uint32_t { kNowhere = 0, kAtDashStart = 1, kAtDashEnd = 2, kAtDashMiddle = 3 };

    std::uint32_t flags = 0;
    double length = 0.0; ///< In pattern units.
    double startWidth = 0.0;
    double endWidth = 0.0;
    std::uint32_t widthMode = kNoWidth;
    std::uint32_t capMode = kClosed;
    std::uint32_t symbolFlags = 0;
    /// The symbol's drawable; null for none.
    PvDbStub* symbolId = nullptr;
    std::uint32_t symbolPosition = kNowhere;
    double symbolOffsetX = 0.0;
    double symbolOffsetY = 0.0;
    double symbolRotation = 0.0; ///< Radians.
    /// The effective scale divided by this is what the symbol's recording is scaled by.
    double symbolScale = 1.0;

    bool isDash() const { return flags & kDash; }
};

struct PvGiDgLinetypeComponent {
    /// Bits of `flags`.
    static constexpr std::uint32_t kStretch = 0x1;     ///< Repeats as often as whole patterns fit; stretches the rest.
    static constexpr std::uint32_t kIterations = 0x2;  ///< Repeats `iterations` times; stretches the rest.
    static constexpr std::uint32_t kSegmentMode = 0x4; ///< Starts again at every vertex of a polyline.
    static constexpr std::uint32_t kCentered = 0x8;    ///< Whole repetitions in the middle, what is left at both ends.
    static constexpr std::uint32_t kViewScaled = 0x10;
    static constexpr std::uint32_t kFieldWidthScaled = 0x20; ///< With kViewScaled.

    std::uint32_t flags = 0;
    /// 0 makes the component one dash along the whole curve, as wide as its first stroke.
    double length = 0.0;
    double phase = 0.0;
    std::int32_t iterations = 0;
    /// Of its path from the curve, to the left looking down the normal; scaled by the effective scale.
    double offset = 0.0;
    PvArray<PvGiDgLinetypeStroke> strokes;
};

/// One line style, as its drawable described it.
struct PvGiDgLinetypeData {
    static constexpr std::uint32_t kNoComponents = 0x1;
    static constexpr std::uint32_t kHasSymbols = 0x8;

    std::uint32_t flags = kNoComponents;
    PvArray<PvGiDgLinetypeComponent> components;
    /// Of one repetition before scaling; 0 leaves it to the strokes.
    double patternLength = 0.0;
    /// The recording of each symbol by its drawable's id; null where it could not be made.
    std::map<PvDbStub*, PvSmartPtr<PvGiDrawable>> symbols;
    /// The effective scale that the definition was made with over the scale that it was asked for.
    double scaleRatio = 1.0;
    PvGiAttributes linetypeFlags;
};

/// What a linetype drawable fills in its setAttributes to describe itself as a DGN line style.
class PvGiDgLinetypeTraits : public PvGiDrawableTraits
{
public:
    /// The caller's array shares the definition's.
    void components(PvArray<PvGiDgLinetypeComponent>& into) const { into = m_data->components; }
    void setComponents(const PvArray<PvGiDgLinetypeComponent>& components) { m_data->components = components; }
    double patternLength() const { return m_data->patternLength; }
    void setPatternLength(double length) { m_data->patternLength = length; }
    /// The effective linetype scale, which the drawable may change.
    double scale() const { return m_scale; }
    void setScale(double scale) { m_scale = scale; }

    /// For the stage: the definition that the drawable fills, and the scale it starts from.
    void fill(PvGiDgLinetypeData& data, double scale)
    {
        m_data = &data;
        m_scale = scale;
    }

private:
    PvGiDgLinetypeData* m_data = nullptr;
    double m_scale = 1.0;
};
