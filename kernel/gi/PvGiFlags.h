/// The flags, modes and kinds that drawables, vectorizers, conveyor stages and devices have in common.
#pragma once

#include "kernel/runtime/PvFlags.h"

#include <cstddef>
#include <cstdint>

/// The identity of a database object. Graphics only compares these, and opens them through a PvGiContext.
class PvDbStub;

/// Numbers a part of an entity, such as one segment of a polyline.
using PvGiMarker = std::int64_t;
inline constexpr PvGiMarker kPvGiNoMarker = -1;

enum class PvGiDrawableType {
    Geometry = 0,
    DistantLight = 1,
    PointLight = 2,
    SpotLight = 3,
    SolidBackground = 5,
    GradientBackground = 6,
    ImageBackground = 7,
    GroundPlaneBackground = 8,
    WebLight = 10,
    SkyBackground = 11,
};

constexpr bool pvGiIsLight(PvGiDrawableType type)
{
    using enum PvGiDrawableType;
    return type == DistantLight || type == PointLight || type == SpotLight || type == WebLight;
}

/// What a drawable says about itself when it sets its attributes. The high bits depend on the kind of drawable.
enum class PvGiAttribute : std::uint32_t {
    Entity = 0x1,
    Container = 0x2, ///< Draws other drawables and has no traits to lend them: a block.
    Compound = 0x4,  ///< Its traits are what ByBlock means to the drawables inside it.
    Invisible = 0x10,
    Dimension = 0x80, ///< Always together with Entity and Compound.
    Underlay = 0x100, ///< Passed up to the enclosing drawable.
    RegenTypeDependent = 0x800,
    RegenDraw = 0x1000,

    // Linetypes and materials.
    ByBlock = 0x8000,
    ByLayer = 0x10000,
    LinetypeContinuous = 0x20000,
    LinetypeAlternateScale = 0x80000,
    LinetypeDgn = 0x100000,

    // Layers.
    LayerInherited = 0x8000, ///< Layer "0": inside a block it stands for the layer of the reference.
    LayerFrozen = 0x10000,
    LayerOff = 0x20000,
    LayerPlottable = 0x40000,
};
using PvGiAttributes = PvFlags<PvGiAttribute>;

/// What holds for every drawable of a class.
enum class PvGiDrawSupport : std::uint32_t {
    SharedWorldGraphics = 0x1,
    SharedViewportGraphics = 0x2, ///< It draws nothing that depends on the viewport.
};
using PvGiDrawSupportFlags = PvFlags<PvGiDrawSupport>;

/// What the geometry is being generated for.
enum class PvGiRegenType {
    StandardDisplay = 2,
    HideOrShade = 3,
    Render = 4,
    Explode = 5,
    ProxyGraphics = 6,
    Extents = 7,
};

enum class PvGiRenderMode {
    BoundingBox = -1,
    Optimized2d = 0,
    Wireframe = 1,
    HiddenLine = 2,
    FlatShaded = 3,
    GouraudShaded = 4,
    FlatShadedWithWireframe = 5,
    GouraudShadedWithWireframe = 6,
    None = 7, ///< Of an override: leave the view's mode as it is.
};

/// Whether the mode fills faces lit by the scene's lights.
constexpr bool pvGiIsShaded(PvGiRenderMode mode)
{
    return mode >= PvGiRenderMode::FlatShaded && mode <= PvGiRenderMode::GouraudShadedWithWireframe;
}

/// The render mode as far as a drawable may depend on it. Both bits are set when there is no view.
enum class PvGiRenderModeFlag : std::uint32_t {
    Optimized2d = 0x1,
    Shaded = 0x2,
};
using PvGiRenderModeFlags = PvFlags<PvGiRenderModeFlag>;

/// What is being tessellated; each kind has a greatest allowed distance from the true shape.
enum class PvGiDeviationKind {
    Circle = 0,
    Curve = 1,
    Boundary = 2,
    Isoline = 3,
    Facet = 4,
};
inline constexpr std::size_t kPvGiDeviationKindCount = 5;

enum class PvGiArcType {
    Simple = 0,
    Sector = 1, ///< Closed through the centre.
    Chord = 2,  ///< Closed by a straight line.
};

enum class PvGiFillType {
    Always = 1,
    Never = 2,
};

enum class PvGiPlotStyleNameType {
    ByLayer = 0,
    ByBlock = 1,
    Default = 2,
    ById = 3,
};

/// Hints that a drawable or the vectorizer attaches to the geometry that follows.
enum class PvGiDrawFlag : std::uint32_t {
    HatchStrokes = 0x2, ///< The polylines belong together and do not depend on the block's placement.
    GradientFill = 0x8,
    SolidFill = 0x10, ///< Filled in every render mode.
    NoPlotStyle = 0x80,
    SecondaryColorFill = 0x8000, ///< Filled in the secondary colour, outlined in the main one.
    BackgroundFill = 0x10000,    ///< Coloured like the viewport's background.
    InsideClipBoundary = 0x20000,
    HideClipOutline = 0x40000,
    ClippedOut = 0x80000,
    TrueTypeFill = 0x100000,
    /// A face that hides what lies in its plane and was drawn before it, as a wipeout or a text's mask does: also in a
    /// view in depth, where depth alone cannot tell which of two things in one plane lies in front.
    Mask = 0x200000,
    SecondaryColorShell = 0x80000000,
};
using PvGiDrawFlags = PvFlags<PvGiDrawFlag>;

/// One bit for each trait, to say which of them changed.
enum class PvGiTrait : std::uint32_t {
    Color = 0x1,
    Layer = 0x2,
    LineType = 0x4,
    Fill = 0x8, ///< The fill type or the fill plane.
    LineWeight = 0x10,
    LineTypeScale = 0x20,
    Thickness = 0x40,
    PlotStyle = 0x80,
    Material = 0x100,
    Mapper = 0x200,
    VisualStyle = 0x400,
    Transparency = 0x800,
    DrawFlags = 0x1000,
    SelectionGeom = 0x2000,
    ShadowFlags = 0x4000,
    Sectionable = 0x8000,
    SelectionFlags = 0x10000,
    All = 0x7FFFF,
};
using PvGiTraitFlags = PvFlags<PvGiTrait>;

/// The state of a vectorizer: first what the base vectorizer obeys, then what views and devices add.
enum class PvGiVectorizerFlag : std::uint32_t {
    WorldOnly = 0x1, ///< Drawables are never asked to draw for a viewport.
    DrawInvisible = 0x2,
    DrawLayerOff = 0x4,
    DrawLayerFrozen = 0x8,
    InsideDimension = 0x10,
    HideDimensionsOnLayerOff = 0x20,
    AutomaticMarkers = 0x40, ///< Each nested drawable gets the next marker, and cannot set its own.

    NoLinetype = 0x100,
    PlayingCache = 0x200,
    Highlighted = 0x400,
    IgnoreAbort = 0x800,
    PlotStylesActive = 0x1000,
    SelectionDone = 0x2000,
    ExtentsPass = 0x4000,
    Faded = 0x8000,
    SuppressingSelectionGeometry = 0x10000,
    SuppressingUnselectable = 0x20000,
    MeasuringContainer = 0x80000,
    MeasuringSectionable = 0x100000, ///< Only what a section can cut is measured.
    Sectioning = 0x200000,
    PlayingSection = 0x400000,
    LoggingTransforms = 0x800000,
    LinetypeScaleVaries = 0x1000000,
};
using PvGiVectorizerFlags = PvFlags<PvGiVectorizerFlag>;

/// What a vectorizer asks of the stages of its conveyor.
enum class PvGiDrawContextFlag : std::uint32_t {
    FilterPlinesAsSegments = 0x1,
    FilterNurbsByBox = 0x2,
    FilterTextAsGeometry = 0x4,
    FilterShapesAsGeometry = 0x8,
    BranchTextAsGeometry = 0x10,
    BranchNurbsAsPolylines = 0x20,
    PlineMarkers = 0x40, ///< A marker for each segment of a lightweight polyline.
    FlushTraitsAfterMarker = 0x80,
    PolylineMarkers = 0x100, ///< A marker for each segment of a polyline.
    KeepPlineArcs = 0x200,
    ClipStartsAtInputVertex = 0x400,
};
using PvGiDrawContextFlags = PvFlags<PvGiDrawContextFlag>;

/// The facts about a view that a drawable asked for: its geometry holds in other views only where these agree.
enum class PvGiViewDependency : std::uint32_t {
    ViewportId = 0x1,
    RegenType = 0x2,
    RenderMode = 0x4,
    EyeTransform = 0x8,
    Perspective = 0x10,
    CircleDeviation = 0x40, ///< The other kinds of deviation follow, in their order.
    CurveDeviation = 0x80,
    BoundaryDeviation = 0x100,
    IsolineDeviation = 0x200,
    FacetDeviation = 0x400,
    CameraPosition = 0x800,
    CameraTarget = 0x1000,
    CameraUpVector = 0x2000,
    ViewDirection = 0x4000,
    ViewportCorners = 0x8000,
    FrontAndBackClip = 0x10000,
    FrozenLayers = 0x20000,
    Linetypes = 0x40000,
    /// The drawing asked for the extents kept of a drawable that had none yet. No view has this fact: what depends on
    /// it records again at the next update, when the extents are known.
    MissingCachedExtents = 0x80000,
    BackgroundColor = 0x100000,
    ModelTransform = 0x200000,
    Extents = 0x400000,
    Section = 0x800000,
    /// The graphics module of the view's device: what is recorded for one may not play on another's.
    GraphicsModule = 0x1000000,
};
using PvGiViewDependencies = PvFlags<PvGiViewDependency>;
/// Every fact that a view can change in: what invalidating a whole view, or comparing with a view never seen, names.
inline constexpr PvGiViewDependencies kPvGiEveryViewDependency = PvGiViewDependencies::fromBits(0x1FFFFFF);

/// What the stages of a conveyor would do to geometry inside a given box.
enum class PvGiBoundaryFlag : std::uint32_t {
    Transformed = 0x1,
    NonUniformlyTransformed = 0x2,
    Flattened = 0x4,
    Clipped = 0x8,
    Outside = 0x10,
};
using PvGiBoundaryFlags = PvFlags<PvGiBoundaryFlag>;

/// What a consumer that draws TrueType characters itself wants to be given.
enum class PvGiTtfCharFlag : std::uint32_t {
    WholeCharacters = 0x1,
    WithBox = 0x2,
};
using PvGiTtfCharFlags = PvFlags<PvGiTtfCharFlag>;

/// How a context is to draw or measure a text.
enum class PvGiTextFlag : std::uint32_t {
    Raw = 0x4,       ///< "%%" codes are plain characters.
    Measuring = 0x8, ///< Pen-up moves count, so that spaces have a width.
    Shape = 0x10,    ///< The first character is a shape number.
};
using PvGiTextFlags = PvFlags<PvGiTextFlag>;
