/// Turns the objects of W2D streams into entities and records of a drawing. Its work is spread over files by subject:
/// W2dSheetBuilder.cpp the passes and the target, W2dGeometry.cpp the drawables, W2dText.cpp text and fonts,
/// W2dAttributes.cpp the rendition's properties and the records behind them, W2dImages.cpp the images, and
/// W2dSheetSetup.cpp the paper, views, viewports, units and metadata.
///
/// A build pass over a W2D stream hands its polylines and texts to an appender, which makes the texts of their parts
/// on one thread and adds the entities to the database on another while the pass reads on. Every other action, and
/// every step of those two that touches the database, first settles the appender (`settle`), so that one thread at a
/// time touches the database.
#pragma once

#include "import/dwf/w2d/DwfNumberedNames.h"
#include "import/dwf/w2d/PvDwfSheetReader.h"
#include "import/dwf/w2d/builder/W2dDrawingState.h"
#include "import/dwf/w2d/builder/W2dEntityAppender.h"
#include "import/dwf/w2d/reader/W2dReader.h"
#include "kernel/db/PvDbObjectId.h"
#include "kernel/geometry/PvGePoint2d.h"
#include "kernel/gi/PvGiTextStyle.h"
#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvScopeExit.h"

#include <map>
#include <unordered_map>

class PvDbBlockTableRecord;
class PvDbDatabase;
class PvDbEntity;
class PvDbGroup;
class PvDbHatch;
class PvDbLayout;
class PvDbMText;
class PvDbTextStyleTableRecord;
class PvGiContextForDbDatabase;

/// The block that receives the entities, the layout around it, and the groups and layers that entities join.
struct DwfImportTarget {
    PvSmartPtr<PvDbBlockTableRecord> block;
    PvDbObjectId layoutId;
    PvSmartPtr<PvDbGroup> currentGroup;
    std::map<std::int32_t, PvSmartPtr<PvDbGroup>> nodeGroups;
    std::map<std::int32_t, PvDbObjectId> layers;

    /// Opens the block for write in place of the one held.
    void setBlock(PvDbObjectId blockId);
    /// Holds a block that is open for write already.
    void replaceBlock(PvSmartPtr<PvDbBlockTableRecord> record);
};

/// A W2D font that became a text style, and how its height relates to the style's text size.
struct W2dFontRecord {
    W2dFont font;
    PvDbObjectId textStyle;
    /// The font's height above and below the baseline, over its nominal height.
    double heightRatio = 1.0;
};

/// W2D image identifiers to the image definitions made for them, for one sheet.
using W2dImageCache = std::map<std::int32_t, PvDbObjectId>;
/// W2D line pattern and dash pattern numbers to the linetypes made for them, for one sheet.
using W2dLinetypeCache = std::map<std::int32_t, PvDbObjectId>;

struct W2dFontCache {
    /// What tells one style from another: two fonts of the same name, boldness, italics and flags share a style,
    /// whatever their sizes, angles and spacing.
    struct StyleKey {
        std::u16string name;
        std::uint8_t bold = 0;
        std::uint8_t italic = 0;
        std::int32_t flags = 0;
        friend auto operator<=>(const StyleKey&, const StyleKey&) = default;
    };
    static StyleKey styleKeyOf(const W2dFont& font)
    {
        return {std::u16string(font.name.view()), font.bold, font.italic, font.flags};
    }

    PvArray<W2dFontRecord> records;
    /// The record of each style, the first made for it: a sheet may switch between thousands of fonts.
    std::map<StyleKey, std::size_t> recordOfStyle;
    std::ptrdiff_t current = -1;
};

class W2dSheetBuilder final : public W2dObjectActions
{
public:
    W2dSheetBuilder(PvDbDatabase& database, PvDwfSheetOptions options);
    ~W2dSheetBuilder() override;

    // The passes (W2dSheetBuilder.cpp)

    void setTargetLayout(PvDbObjectId layoutId);
    PvDwfSheetReport runWhipReadLoop(PvStreamBuf& stream, bool extentsPass, bool headerRequired = true,
                                     W2dReadProgress* progress = nullptr);
    void computeSheetTransform();
    void resetSheetState();
    bool isExtentsPass() const { return m_extentsPass; }
    /// Makes the font's text style the current one, as a font record of a build pass does, outside any pass.
    void useFont(const W2dFont& font)
    {
        settle();
        fontToTextStyle(font);
    }
    void setExtentsPass(bool on) { m_extentsPass = on; }
    void setFirstBuild(bool on) { m_firstBuild = on; }
    std::optional<std::int32_t> background() const { return m_background; }
    PvDbDatabase& database() const { return m_database; }
    W2dDrawingState& state() { return m_state; }
    const W2dRendition& rendition() const { return *m_rendition; }

    /// Hands the actions objects that another reader made, such as those of a XAML page, with the rendition that
    /// reader keeps: `feed` calls the actions.
    template <class Feed>
    void withRendition(const W2dRendition& rendition, Feed&& feed)
    {
        const PvValueScope<const W2dRendition*> scope(m_rendition, &rendition);
        feed();
    }

    // The sheet's set-up (W2dSheetSetup.cpp)

    void applyPaperPlotSettings(double width, double height, PvDwfPaperUnits units);
    void setPaperFromPlotInfo(double width, double height, PvDwfPaperUnits units);
    void showPaper(const std::array<double, 6>& logicalToPaper, double width, double height);

    // The object actions
    void polylineAction(const W2dPolyline& object) override;
    void polygonAction(const W2dPolygon& object) override;
    void polymarkerAction(const W2dPolymarker& object) override;
    void polytriangleAction(const W2dPolytriangle& object) override;
    void outlineEllipseAction(const W2dOutlineEllipse& object) override;
    void filledEllipseAction(const W2dFilledEllipse& object) override;
    void contourSetAction(const W2dContourSet& object) override;
    void gouraudPolylineAction(const W2dGouraudPolyline& object) override;
    void gouraudPolytriangleAction(const W2dGouraudPolytriangle& object) override;
    void textAction(W2dText&& object) override;
    void imageAction(const W2dImage& object) override;
    void fontAction(const W2dFont& object) override;
    void layerAction(const W2dLayer& object) override;
    void fillPatternAction(const W2dFillPattern& object) override;
    void objectNodeAction(const W2dObjectNode& object) override;
    void backgroundAction(const W2dBackground& object) override;
    void unitsAction(const W2dUnits& object) override;
    void viewAction(const W2dView& object) override;
    void namedViewAction(const W2dNamedView& object) override;
    void viewportAction(const W2dViewport& object) override;
    void plotInfoAction(const W2dPlotInfo& object) override;
    void metadata(const W2dMetadata& object) override;
    /// Contours filled with a gradient from `first` to `second`, which W2D has no object for: a XAML page's gradient
    /// brushes. Without "ProcessGradients" they fill with the colour halfway.
    void gradientContourSet(const W2dContourSet& contours, const W2dGradient& gradient);
    void skipped(std::string_view what, std::size_t offset) override;
    /// Something that the conversion survives, for the host to tell.
    void warn(PvStringView message);

    /// Replaces the characters that names of records may not hold by "_".
    static PvString sanitizeSymbolName(const PvString& name);
    /// The smallest number from `start` on for which the table holds no record named `prefix` and the number: the
    /// name of a record that the caller adds to it.
    PvString uniqueRecordName(const PvDbObjectId tableId, PvStringView prefix, int start);

private:
    // W2dSheetBuilder.cpp
    void growExtents(const W2dBounds& bounds);
    PvSmartPtr<PvDbLayout> openTargetLayout(PvDbOpenMode mode) const;
    bool targetIsModelSpace() const;
    PvDbObjectId createLayoutViewport();
    void showInLayout(const PvGePoint3d& corner, const PvGePoint3d& opposite);

    // W2dGeometry.cpp
    void addPolyline(const W2dPoints& points);
    PvArray<PvGePoint2d> mappedLoop(std::span<const W2dPoint> points) const;
    /// A hatch with a loop for each contour of more than two points; the counts are checked against the points.
    PvSmartPtr<PvDbHatch> addContourHatch(const W2dContourSet& object);
    void addOutlineEllipse(const W2dEllipse& ellipse);

    // W2dText.cpp
    void fontToTextStyle(const W2dFont& font);
    void measureFontHeightRatio(W2dFontRecord& record);
    double textHeightFromWhip(double height) const;
    /// A text whose contents the font leaves as they are and whose bounds do not place it, handed over as its parts.
    void handOverPlainText(W2dText&& object, double height);
    /// How far below its baseline the text reaches in the current text style; 0 for shape fonts.
    double textDescent(const W2dText& text, double height);
    /// The lowest point of a text in the measuring style as that of its lowest character; nothing where its
    /// characters do not stand side by side on one baseline, one glyph each.
    std::optional<double> lowestOfCharacters(PvGiContextForDbDatabase& context, PvStringView text, double height);
    void fitTextToBounds(PvDbMText& mtext, const std::array<W2dPoint, 4>& bounds);

    // W2dAttributes.cpp
    enum class Visibility { FromRendition, AlwaysVisible };
    /// What the rendition gives an entity, and a fresh entity that has it.
    struct RenditionProperties {
        enum class Colour : std::uint8_t { ByLayer, Index, Rgb };
        struct Key {
            Colour colour = Colour::ByLayer;
            /// The palette index, or the red, green and blue of 0x00RRGGBB.
            std::uint32_t colourValue = 0;
            bool invisible = false;
            PvDbObjectId linetype;
            /// In W2D units.
            std::int32_t lineWeight = 0;
            PvDbObjectId layer;
            friend bool operator==(const Key&, const Key&) = default;
        };
        /// What the key was taken from. While the rendition, the scale and the sheet's layers give the same, the key
        /// is the same, and the next entity needs no new one.
        struct Source {
            W2dColour colour;
            bool invisible = false;
            std::int32_t lineWeight = 0;
            std::int32_t linePattern = 0;
            std::int32_t dashNumber = W2dDashPattern::kNone;
            std::vector<std::int16_t> dashValues;
            double patternScale = 0;
            double scale = 0;
            std::int32_t layer = 0;
            std::uint64_t layersVersion = 0;
            /// The rendition's number, where its reader numbers it: the same number is the same attributes.
            std::uint64_t renditionVersion = 0;
        };
        Key key;
        PvSmartPtr<PvDbEntity> entity;
        Source source;
    };
    /// Gives a new entity, whose properties are still those that it was made with, the rendition's, and appends it.
    void applyRenditionProperties(PvDbEntity& entity, Visibility visibility = Visibility::FromRendition);
    /// The same for an entity that the pass lets go of, or for its parts: the appender makes it, gives it the
    /// rendition's properties and appends it while the pass reads on. The caller keeps no reference to an entity, which
    /// would race with the appender's.
    void applyRenditionPropertiesAndHandOver(W2dEntityParts&& parts);
    void giveRenditionProperties(PvDbEntity& entity, Visibility visibility);
    /// A fresh entity of no database with the properties that the rendition gives, which new entities copy. A new one
    /// replaces it only once the appender has settled, which may then have used it.
    const PvSmartPtr<PvDbEntity>& renditionPrototype(Visibility visibility);
    /// Whether the rendition and the builder give what the last key was taken from.
    bool sameRenditionSource(const RenditionProperties::Source& source, bool invisible) const;
    RenditionProperties::Source renditionSource(bool invisible) const;
    /// The same for an entity whose properties are set already: the rendition's replace only those that it gives.
    void applyRenditionPropertiesOver(PvDbEntity& entity);
    RenditionProperties::Key renditionPropertiesKey(Visibility visibility);
    static void setRenditionProperties(PvDbEntity& entity, const RenditionProperties::Key& key);
    void appendToTarget(PvDbEntity& entity);
    /// Appends to the target's block, into the group and with the hyperlinks that were in force for the entity.
    void appendWith(PvDbEntity& entity, PvDbGroup* group, std::span<const W2dUrlItem> urls);
    /// What `appendWith` does once the entity is in its block.
    static void joinGroupAndLinks(PvDbEntity& entity, PvDbGroup* group, std::span<const W2dUrlItem> urls);
    /// Waits until the appender has appended every entity handed over, and tells what the database refused.
    void settle();
    /// Settles and ends the appender's threads at the end of a build pass.
    void endAppending();
    PvSmartPtr<PvDbHatch> addHatch();
    static void attachHyperlinks(PvDbEntity& entity, std::span<const W2dUrlItem> urls);
    /// The rendition's links, which each new entity takes; none where they are more than an entity's extended data
    /// can hold, which the sheet then tells once.
    std::span<const W2dUrlItem> renditionLinks();
    PvDbObjectId linetypeFromWhip();
    void layerFromWhip(const W2dLayer& layer);
    void objectNodeToGroup(std::int32_t number, const PvString& name);

    // W2dImages.cpp
    void addRasterImage(const W2dImage& image, std::int32_t identifier);

    PvDbDatabase& m_database;
    PvDwfSheetOptions m_options;
    W2dDrawingState m_state;
    DwfImportTarget m_target;
    W2dFontCache m_fonts;
    /// How far down one character of a text reaches, measured alone.
    struct GlyphDepth {
        /// The lowest point of its glyph; nothing when it leaves no mark, as a blank.
        std::optional<double> lowest;
        /// Whether it leaves the pen on the baseline, so that the characters after it stand where it stood.
        bool level = true;
    };
    /// The text style that the texts are measured with, its fonts loaded once: by the style record's id. No style
    /// where the id names no record.
    struct MeasuringStyle {
        PvDbObjectId id;
        std::optional<PvGiTextStyle> style;
        /// The characters measured in the style so far, each as the text writes it, by text height.
        std::unordered_map<double, std::unordered_map<PvString, GlyphDepth, PvStringHash, std::equal_to<>>> depths;
    };
    std::optional<MeasuringStyle> m_measuring;
    W2dImageCache m_images;
    W2dLinetypeCache m_linetypes;
    /// The properties that the last entity took from the rendition.
    std::optional<RenditionProperties> m_renditionProperties;
    /// Counts the changes of the sheet's layer numbers, which the properties' key looks up.
    std::uint64_t m_layersVersion = 0;
    /// The attributes in force, those of the reader that is handing out objects.
    const W2dRendition* m_rendition = nullptr;
    bool m_extentsPass = true;
    bool m_firstBuild = true;
    std::optional<std::int32_t> m_background;
    /// Whether the rendition's links of the list numbered `serial` may fit in an entity, judged once for the list.
    struct LinksFit {
        std::uint64_t serial = 0;
        bool mayFit = true;
    };
    LinksFit m_linksFit;
    /// Whether the sheet has told of links too many for an entity to hold.
    bool m_toldOfTooManyLinks = false;
    /// The text style of new texts, as the drawing's "TEXTSTYLE" gives it: kept here so that a text does not read the
    /// header while the appender works.
    PvDbObjectId m_textStyle;
    /// During a build pass over a W2D stream: the reader, and the appender of its entities.
    const W2dReader* m_reader = nullptr;
    std::unique_ptr<W2dEntityAppender> m_appender;
    /// The series of numbered names that the builder gives records, by the table or dictionary that holds them and
    /// their prefix.
    std::map<std::pair<PvDbObjectId, std::u16string>, DwfNumberedNames> m_numberedNames;
};
