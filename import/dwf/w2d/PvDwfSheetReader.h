/// The road by which the DWF importer hands the drawing builder one sheet: its W2D streams, or a DWFx page's XAML
/// with its W2D extension, each read once to measure the sheet and once to build it.
#pragma once

#include "kernel/db/PvDbObjectId.h"
#include "kernel/runtime/PvSmartPtr.h"
#include "kernel/runtime/PvString.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

class PvDbDatabase;
class PvStreamBuf;
class W2dReadProgress;
class W2dSheetBuilder;
struct W2dFont;

/// The importer's properties that the builder reads.
struct PvDwfSheetOptions {
    /// A colour that a palette index names keeps the index; otherwise every colour is true colour.
    bool preserveColorIndices = true;
    /// Image definitions keep the name of their dictionary entry, which names their files when the drawing is saved.
    bool useStableImageNames = true;
    /// Gouraud triangles become gradient hatches, and Gouraud polylines are left out.
    bool processGradients = true;
};

/// 0x00RRGGBB becomes 0x00BBGGRR: W2D colours and the descriptors' paper give blue in the low byte, the "Background"
/// property red. Only the low 24 bits are read; the result's top byte is 0.
constexpr std::int32_t swapRedAndBlue(std::int32_t rgb)
{
    const auto bits = static_cast<std::uint32_t>(rgb);
    return static_cast<std::int32_t>((bits & 0xFFu) << 16 | (bits & 0xFF00u) | (bits >> 16 & 0xFFu));
}

/// The units of a sheet's paper. `None` is the state of a sheet that no paper has been given yet.
enum class PvDwfPaperUnits : std::int32_t { Inches = 0, Millimetres = 1, None = 2 };

/// How far one pass over a stream got. A damaged or cut stream keeps what was read before the damage.
struct PvDwfSheetReport {
    bool complete = true;
    /// Why the stream ended early, and at which byte.
    PvString reason;
};

/// Answers the other parts of a DWFx package that a page names (its fonts and images), by the path the page gives.
class PvDwfPartSource
{
public:
    virtual ~PvDwfPartSource() = default;
    /// Null when the package has no such part.
    virtual PvSmartPtr<PvStreamBuf> openPart(std::u16string_view path) = 0;
};

/// A DWFx page: its XAML, the W2D extension that carries what XAML cannot say (layers, nodes, URLs, metadata), and
/// the page's placement on its paper.
struct PvDwfXamlPage {
    PvStreamBuf* xaml = nullptr;
    PvStreamBuf* w2dExtension = nullptr;
    PvDwfPartSource* parts = nullptr;
    /// Page units to paper: x' = a x + c y + e, y' = b x + d y + f, given as {a, b, c, d, e, f}.
    std::array<double, 6> transform{1, 0, 0, 1, 0, 0};
    double paperWidth = 0;
    double paperHeight = 0;
};

/// Turns the sheets of one import into entities of one database. A sheet goes: `setTargetLayout`, `measure` over each
/// of its streams, `applyPaperPlotSettings`, `computeSheetTransform`, `build` over the same streams (each from its
/// start again), then `endSheet`. Layers, linetypes and text styles made for one sheet serve the next ones.
class PvDwfSheetReader
{
public:
    explicit PvDwfSheetReader(PvDbDatabase& database, PvDwfSheetOptions options = {});
    ~PvDwfSheetReader();
    PvDwfSheetReader(const PvDwfSheetReader&) = delete;
    PvDwfSheetReader& operator=(const PvDwfSheetReader&) = delete;

    /// Makes the layout current; the sheet's entities go into its block.
    void setTargetLayout(PvDbObjectId layout);

    /// The extents pass: reads the stream from its position, growing the sheet's extents; notes its units, paper and
    /// viewports.
    PvDwfSheetReport measure(PvStreamBuf& w2d);
    PvDwfSheetReport measure(const PvDwfXamlPage& page);

    /// Gives the target layout the sheet's paper: the one its plot info named, or else this one.
    void applyPaperPlotSettings(double width, double height, PvDwfPaperUnits units);
    /// Fits the measured extents to the layout's paper, or keeps the sheet's own units where they fit.
    void computeSheetTransform();

    /// The build pass: reads the stream from its position and makes the entities, telling `progress` how many of its
    /// bytes it has read.
    PvDwfSheetReport build(PvStreamBuf& w2d, W2dReadProgress* progress = nullptr);
    PvDwfSheetReport build(const PvDwfXamlPage& page);

    /// After the build: the layout's view shows the whole paper, `width` by `height`, on which the stream's logical
    /// coordinates land by `logicalToPaper` ({a, b, c, d, e, f} of x' = a x + c y + e, y' = b x + d y + f).
    void showPaper(const std::array<double, 6>& logicalToPaper, double width, double height);

    /// Forgets what belongs to the sheet alone: its extents, transform, images, groups and background.
    void endSheet();

    /// Finds or makes the text style of the font and makes it current, as a font record of a sheet does.
    void useFont(const W2dFont& font);

    /// The paper colour that the last background record of the sheet gave, as 0x00BBGGRR; nullopt when none did.
    std::optional<std::int32_t> background() const;

private:
    std::unique_ptr<W2dSheetBuilder> m_builder;
};
