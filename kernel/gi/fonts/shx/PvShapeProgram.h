/// Runs the pen program of one shape of a shape font and records what it draws.
#pragma once

#include "kernel/gi/fonts/PvFontBytes.h"
#include "kernel/gi/fonts/shx/PvShxGlyph.h"
#include "kernel/runtime/PvResult.h"

#include <vector>

class PvShxFont;
class PvShxBigFont;

/// One recording. Lengths are the font's units times the current scale, which the program itself may change. Reading
/// past the font's data throws InvalidIndex.
class PvShapeProgram
{
public:
    /// `recording` receives the polylines, arcs and circles; null to only measure the box and the pen's way. A
    /// `measuring` program counts pen-up moves as drawn. `vertical` runs the commands meant for vertical text.
    PvShapeProgram(const PvShxFont& font, PvShxGlyph* recording, bool measuring, bool vertical, PvGeVector2d scale);

    /// KeyNotFound when the shape, or one it calls, is missing, or when calls nest deeper than four levels.
    PvResult run(std::uint16_t number, bool skipVerticalOnly = false);

    const PvGePoint2d& pen() const { return m_pen; }
    const PvGeVector2d& scale() const { return m_scale; }
    const PvGeExtents2d& box() const { return m_box; }
    bool hasDrawn() const { return m_drawn; }

private:
    enum Command : std::uint8_t {
        End = 0,
        PenDown = 1,
        PenUp = 2,
        DivideScale = 3,
        MultiplyScale = 4,
        PushPosition = 5,
        PopPosition = 6,
        Subshape = 7,
        Displacement = 8,
        Displacements = 9,
        OctantArc = 10,
        FractionalArc = 11,
        BulgeArc = 12,
        BulgeArcs = 13,
        VerticalOnly = 14,
    };

    PvResult execute(std::uint8_t command, bool skipVerticalOnly, int& counter);
    PvResult runSubshape();
    PvResult runBigFontSubshape(const PvShxBigFont& font);
    PvResult runInBaseFont(const PvShxFont& base, std::uint16_t number);
    void skipCommand();

    void vector(std::uint8_t code);
    bool displacement();
    void octantArc(double radius, std::uint8_t startOffset, std::uint8_t endOffset, std::uint8_t octants);
    bool bulgeArc(bool inList);
    void drawArc(const PvGePoint2d& center, double radius, double start, double end);

    bool countsAsDrawn() const { return m_penDown || m_measuring; }
    void beginSegment(const PvGePoint2d& at);
    void addPoint(const PvGePoint2d& at);
    void closePolyline();

    const PvShxFont& m_font;
    PvFontBytes m_program;
    PvShxGlyph* m_recording;
    bool m_measuring;
    bool m_vertical;
    PvGeVector2d m_scale;
    PvGePoint2d m_pen;
    bool m_penDown = true;
    bool m_drawn = false;
    int m_depth = 0;
    PvGeExtents2d m_box;
    std::vector<PvGePoint2d> m_positions;
    std::vector<PvGePoint3d> m_polyline;
};
