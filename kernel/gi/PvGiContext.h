/// What graphics needs from the drawing it draws: its objects, its settings, and its fonts.
#pragma once

#include "kernel/gi/PvGiDrawable.h"
#include "kernel/gi/PvGiPrimitives.h"
#include "kernel/gi/traits/PvPsPlotStyleData.h"
#include "kernel/runtime/PvLineWeight.h"

class PvGiCommonDraw;
class PvGiConveyorGeometry;

/// The box of a text in its own plane, and where the pen stands after it.
struct PvGiTextExtents {
    PvGePoint3d min;
    PvGePoint3d max;
    PvGePoint3d endPosition;
};

/// The answers given here are those for drawing without a database and without fonts.
class PvGiContext : public PvRxObject
{
    PV_DECLARE_CLASS(PvGiContext, PvRxObject);

    enum class PlotStyleType {
        None = 0,
        ByColor = 1,
        Named = 2,
    };

    enum class ImageQuality {
        Draft = 0,
        High = 1,
    };

    enum class GlyphKind {
        Light = 0,
        Camera = 1,
    };

    /// How the ends and corners of lines with a lineweight are drawn.
    struct LineweightStyle {
        static constexpr int kRound = 2;

        bool atPoints = true;
        int endStyle = kRound;
        int joinStyle = kRound;
    };

    /// The context of a vectorizer or device that was given none.
    static PvGiContext& dummy();

    // The drawing.
    virtual PvRxObject* database() const { return nullptr; }
    /// Null when the id does not open.
    virtual PvSmartPtr<PvGiDrawable> openDrawable(PvDbStub*) { return nullptr; }
    /// An id that stands for an object of another drawing gives that object's id, or null when it is gone; any other
    /// id gives itself.
    virtual PvDbStub* redirectedId(PvDbStub* id) const { return id; }
    virtual PvDbStub* handleToId(std::uint64_t /*handle*/) const { return nullptr; }
    /// For naming an object in a message; 0 when it has no handle.
    virtual std::uint64_t idToHandle(PvDbStub*) const { return 0; }

    // The pass.
    virtual bool regenAbort() const { return false; }
    virtual bool isPlotGeneration() const { return false; }
    /// Whether isFilteredOut is worth asking.
    virtual bool filtersDrawables() const { return false; }
    virtual bool isFilteredOut(const PvGiDrawable&) const { return false; }

    // Settings.
    virtual PvLineWeight defaultLineWeight() const { return PvLineWeight{}; }
    virtual LineweightStyle lineweightStyle() const { return {}; }
    virtual double commonLinetypeScale() const { return 1.0; }
    virtual int circleZoomPercent(PvDbStub* /*viewportId*/) const { return 100; }
    virtual int numberOfIsolines() const { return 4; }
    /// Whether a hidden-line view shows the edges of curved faces only where they outline the body.
    virtual bool displaySilhouettes() const { return false; }
    virtual ImageQuality rasterImageQuality() const { return ImageQuality::High; }
    /// How far faded geometry is blended into the background.
    virtual int fadePercentage() const { return 50; }
    /// In percent.
    virtual int glyphSize(GlyphKind kind) const { return kind == GlyphKind::Camera ? 50 : 0; }
    /// A setting of the renderer by its number; what each means is the renderer's that asks for it.
    virtual int renderSetting(int entry) const { return entry == 0 ? 1 : 2; }
    virtual PvColorRef paletteBackground() const { return 0; }

    // Plot styles.
    virtual PlotStyleType plotStyleType() const { return PlotStyleType::None; }
    virtual PvPsPlotStyleData plotStyleOfColor(int /*colorIndex*/) const { return {}; }
    virtual PvPsPlotStyleData plotStyleOfName(PvDbStub* /*plotStyleNameId*/) const { return {}; }
    /// In millimetres, the widest lineweight that a plot style gives; negative where none gives one.
    virtual double widestPlotStyleLineweight() const { return -1.0; }

    // Text.
    virtual bool fillTtf() const { return false; }
    virtual bool quickTextMode() const { return false; }
    virtual int textQuality() const { return 50; }
    virtual bool glyphPathOutput() const { return false; }
    virtual PvGiTextStyle getDefaultTextStyle() const;

    virtual void drawText(PvGiConveyorGeometry& /*destination*/, const PvGiText&) {}
    virtual void drawShape(PvGiConveyorGeometry& /*destination*/, const PvGiShape&) {}
    /// These two draw at the origin of the current model transform, and answer where the pen ends.
    virtual PvGePoint3d drawText(PvGiCommonDraw&, PvStringView, const PvGiTextStyle&, PvGiTextFlags) { return {}; }
    /// Raw text of that height in the default font, along X in the XY plane.
    virtual void drawText(PvGiCommonDraw&, const PvGePoint3d& /*position*/, double /*height*/, double /*width*/,
                          double /*obliquingAngle*/, PvStringView /*message*/)
    {}
    virtual PvGePoint3d drawShape(PvGiCommonDraw&, std::uint16_t /*number*/, const PvGiTextStyle&) { return {}; }

    /// These two measure as if the style were neither backward nor upside down.
    virtual PvGiTextExtents textExtentsBox(const PvGiTextStyle&, PvStringView, PvGiTextFlags) { return {}; }
    virtual PvGiTextExtents shapeExtentsBox(const PvGiTextStyle&, std::uint16_t /*number*/) { return {}; }
};

/// The box of a text in units of its axes. In quick-text mode it is the box that is drawn for it, which for a TrueType
/// font is as high as the font and as long as the pen's way.
PvGeExtents3d pvGiTextBox(const PvGiText& text, PvGiContext& context);
