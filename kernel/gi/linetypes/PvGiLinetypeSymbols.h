/// Draws the texts and shapes that are embedded in a linetype.
#pragma once

#include "kernel/gi/PvGiTextStyle.h"
#include "kernel/gi/conveyor/PvGiConveyorGeometry.h"

#include <unordered_map>

class PvGiContext;
class PvGiScreenStretch;
struct PvGiLinetypeDash;

class PvGiLinetypeSymbols
{
public:
    /// A place on a curve. Both vectors are of unit length.
    struct Anchor {
        PvGePoint3d point;
        PvGeVector3d tangent;
        PvGeVector3d normal;
        const PvGeVector3d* extrusion = nullptr;
        /// Whether the curve turns counter-clockwise about the normal, as an arc does: a mirror has turned the normal
        /// over with the curve, where it leaves that of a line as it was.
        bool normalOrientsCurve = false;
    };

    /// Draws nothing when the element's text style does not open. `screen` is how the anchor's space shows.
    void draw(const PvGiLinetypeDash& element, double scale, const Anchor& anchor, const PvGiScreenStretch& screen,
              PvGiContext& context, PvGiConveyorGeometry& destination);
    void forgetStyles() { m_styles.clear(); }

private:
    /// A text style split into what the axes of a symbol carry, and the rest.
    struct Style {
        PvGiTextStyle plain;
        double size = 1;
        bool backward = false;
        bool upsideDown = false;
    };

    const Style* findStyle(PvDbStub* id, PvGiContext& context);

    std::unordered_map<PvDbStub*, std::optional<Style>> m_styles;
};
