/// A block of formatted text, wrapped to a width and attached to its location by one of nine points.
#pragma once

#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/db/entities/text/PvMTextLayout.h"
#include "kernel/db/values/PvCmColor.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/PvGePoint3d.h"

#include <array>
#include <functional>
#include <memory>
#include <utility>

class PvDbField;
class PvDbMTextObjectContextData;
class PvGiCommonDraw;
class PvGiGeometry;
class PvGiViewport;
class PvResBufChain;
struct PvDbDrawnContextData;

/// Replaces each escape "\U+" with four hexadecimal digits by the character of that code.
PvString pvMTextDecodeUnicodeEscapes(PvStringView text);

/// One laid-out run of a multiline text as `PvDbMText::walkFragments` tells it, in world coordinates.
struct PvMTextFragmentDesc {
    /// How the fragment's fonts relate to those of the fragment before it.
    enum class FontChange : std::uint8_t { SameAsBefore = 0, StyleFonts = 1, Other = 2 };
    /// From, to.
    using Segment = std::array<PvGePoint3d, 2>;

    PvGePoint3d position;
    PvString text;
    double height = 0.0;
    double widthFactor = 1.0;
    double obliquingAngle = 0.0;
    PvCmEntityColor color;
    bool underlined = false;
    bool overlined = false;
    bool striked = false;
    /// Along the visible characters, where the flag above is set.
    Segment underline;
    Segment overline;
    Segment strikeThrough;
    bool vertical = false;
    /// A shape font's files, or an outline font's face.
    bool isShxFont = false;
    PvString fontFile;
    PvString bigFontFile;
    PvTtfDescriptor face;
    bool endsLine = false;
    bool startsParagraph = false;
    FontChange fontChange = FontChange::SameAsBefore;
};

/// An annotative text keeps its frame (location, direction, attachment, sizes and columns) once more for each
/// annotation scale, and draws in each viewport in the frame of the viewport's scale, at its height times the ratio
/// of its default scale over that scale.
class PvDbMText : public PvDbEntity
{
    PV_DECLARE_CLASS(PvDbMText, PvDbEntity);

    PvDbMText();

    enum class Attachment : std::uint8_t {
        TopLeft = 1,
        TopCenter,
        TopRight,
        MiddleLeft,
        MiddleCenter,
        MiddleRight,
        BottomLeft,
        BottomCenter,
        BottomRight,
    };
    enum class FlowDirection : std::uint8_t { LeftToRight = 1, TopToBottom = 3, ByStyle = 5 };
    enum class LineSpacingStyle : std::int16_t { AtLeast = 1, Exactly = 2 };
    /// Background flags.
    static constexpr std::uint8_t kBackgroundFill = 0x1;
    static constexpr std::uint8_t kBackgroundDrawingColor = 0x2;
    /// Kept, not drawn: a file that sets it holds the frame as polylines of its own beside the text.
    static constexpr std::uint8_t kTextFrame = 0x10;
    /// The line spacing factors that a text takes.
    static constexpr double kFewestLineSpacing = 0.25;
    static constexpr double kMostLineSpacing = 4.0;

    /// The attachment in the same row with the column of a horizontal mode: 0 left, 1 centre, 2 right. Throws
    /// NotApplicable for another mode.
    static Attachment withHorizontalMode(Attachment attachment, int mode);
    /// The attachment in the same column with the row of a vertical mode: 1 bottom, 2 middle, 3 top. Throws
    /// NotApplicable for another mode.
    static Attachment withVerticalMode(Attachment attachment, int mode);

    /// In world coordinates. The location, direction, width, attachment and height are those of the current
    /// annotation scale, and their setters set them there, and in the text's own values too where the scale's
    /// data is the default one or there is none.
    PvGePoint3d location() const;
    const PvGeVector3d& normal() const { return checked(m_normal); }
    /// A unit vector in the text's plane.
    PvGeVector3d direction() const;
    void setLocation(const PvGePoint3d& location);
    /// Throws InvalidInput for a vector of no length, which the setters of the normal and the direction refuse.
    void setNormal(const PvGeVector3d& normal);
    void setDirection(const PvGeVector3d& direction);
    /// The angle of the direction in the plane of the normal, from 0 to 2 pi.
    double rotation() const;
    void setRotation(double angle);

    /// At the current scale: the stored height times the ratio of the default scale over it.
    double textHeight() const;
    double width() const;
    Attachment attachment() const;
    FlowDirection flowDirection() const { return checked(m_flow); }
    double lineSpacingFactor() const { return checked(m_lineSpacingFactor); }
    LineSpacingStyle lineSpacingStyle() const { return checked(m_lineSpacingStyle); }
    /// Each setter throws InvalidInput, before it stores anything, for a value that the text cannot take: a height
    /// not above 0, an attachment outside the nine, a flow or a line spacing style of no name, a line spacing
    /// factor outside 0.25 to 4.
    void setTextHeight(double height);
    /// A width of about 0 or less is stored as 0: the text then breaks only where its contents say.
    void setWidth(double width);
    void setAttachment(Attachment attachment);
    /// Keeps the attachment's row and takes the column of the mode: 0 left, 1 centre, 2 right. NotApplicable for
    /// another mode.
    void setHorizontalMode(int mode);
    /// Takes the attachment and moves the location by as much as the text's box puts the two points apart, so that
    /// the text stays where it is. InvalidInput for an attachment outside the nine, and nothing changes.
    PvResult setAttachmentKeepingPlace(Attachment attachment);
    void setFlowDirection(FlowDirection flow);
    void setLineSpacingFactor(double factor);
    void setLineSpacingStyle(LineSpacingStyle style);
    /// A word wider than a line is cut between its characters in the texts of a table's block, and in a text that
    /// is told so because it is laid out for that block before it joins it. Not filed.
    void setCutsLongWords(bool on);

    const PvString& contents() const { return checked(m_contents); }
    /// Answers the length of the new contents, codes included.
    std::size_t setContents(PvString contents);
    /// The database's standard style while none is set.
    PvDbObjectId textStyle() const;
    void setTextStyle(PvDbObjectId id);

    std::uint8_t backgroundFlags() const { return checked(m_backgroundFlags); }
    const PvCmColor& backgroundColor() const { return checked(seldom().backgroundColor); }
    double backgroundScale() const { return checked(seldom().backgroundScale); }
    void setBackground(std::uint8_t flags, const PvCmColor& color, double scale);
    bool isBackgroundFilled() const { return (checked(m_backgroundFlags) & kBackgroundFill) != 0; }
    bool usesDrawingBackgroundColor() const { return (checked(m_backgroundFlags) & kBackgroundDrawingColor) != 0; }
    std::int32_t backgroundTransparency() const { return checked(seldom().backgroundTransparency); }
    /// A fill without a colour of its own takes the drawing's, and grey where that is unknown.
    void setBackgroundFilled(bool on);
    /// Fills the background; with no colour, in the drawing's.
    void setBackgroundColor(const PvCmColor& color);
    void setUsesDrawingBackgroundColor(bool on);
    /// From 1 to 5 text heights, or one of the negative codes that reach further to the left or upwards; throws
    /// InvalidInput otherwise.
    void setBackgroundScale(double scale);
    void setBackgroundTransparency(std::int32_t transparency);

    /// The height of each static column, and of each dynamic one with auto height; 0 where it has none.
    double definedHeight() const { return checked(m_definedHeight); }
    void setDefinedHeight(double height);
    const PvMTextColumnSettings& columns() const { return checked(seldom().columns); }
    void setColumns(const PvMTextColumnSettings& columns);
    /// The column setters below set the current annotation scale's columns too. Those of the count, the flow and
    /// a height throw NotApplicable for a text without columns, at its own scale or the current one.
    void setColumnType(PvMTextColumnSettings::Type type);
    void setDynamicColumns(double width, double gutter, bool autoHeight);
    void setStaticColumns(double width, double gutter, int count);
    /// From 1 to 100, else InvalidInput; the list of heights takes as many.
    void setColumnCount(int count);
    void setColumnFlowReversed(bool reversed);
    /// Of a dynamic column without auto height (else NotApplicable); InvalidInput for a height below 0. An index
    /// past the heights changes nothing.
    void setColumnHeight(int index, double height);

    /// The size of the laid-out text, at the current scale.
    double actualWidth() const;
    double actualHeight() const;
    /// Of the text's own layout: from its top to the first baseline, and how far the last line reaches below its
    /// baseline.
    double firstLineAscent() const;
    double lastLineDescent() const;
    /// The fragments of the text's own layout in order, until `visit` answers false.
    void walkFragments(const std::function<bool(const PvMTextFragmentDesc&)>& visit) const;
    /// The text laid out at the current scale, in its plane with the location at the origin: the layout that the
    /// text keeps while nothing that it is made from changes.
    std::shared_ptr<const PvMTextLayout> currentLayout() const;
    /// The corners of the rectangle that the text is laid out in (its reference width, else its actual width, by
    /// its defined height where it wraps, else the greater of that and its actual height), in world coordinates: top
    /// left, top right, bottom left, bottom right.
    std::array<PvGePoint3d, 4> boundingPoints() const;

    /// Draws the text in the frame of a scale's data, or in its own where `data` is null, at its height times the
    /// ratio: as the text itself does in a viewport, and as an attribute that holds it does.
    void drawAtScale(PvGiCommonDraw& draw, PvGiGeometry& geometry, const PvDbMTextObjectContextData* data,
                     double scaleRatio) const;

    PvDbPlanarity getPlane(PvGePlane& plane) const override;
    PvGeMatrix3d getEcs() const override { return PvGeMatrix3d::planeToWorld(normal()); }
    /// Into single-line texts, one for each run, and the geometry of the backgrounds and the bars of stacks. The
    /// texts take the drawing's style with the fonts of their run, made where there is none
    /// (PvGiDrawObjectForExplodeMText.cpp).
    PvResult explodeGeometry(PvDbEntityPtrArray& pieces) const override;

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;
    /// The text's own groups, from the filer's place to the end of its subclass: where another object keeps a
    /// text inside its record.
    void readOwnDxfGroups(PvDbDxfFiler& filer);
    void writeOwnDxfGroups(PvDbDxfFiler& filer) const;

    /// One line of the text as single-line text shows it: its runs, underlines and overlines as "%%U" and "%%O"
    /// codes, from where its first run starts.
    struct SingleLine {
        PvGePoint3d position;
        PvString text;
    };
    /// Line by line, with the text's own values; the lines of every column in turn.
    PvArray<SingleLine> singleLines() const;

protected:
    /// An annotative text draws in each viewport, but for its extents.
    bool doWorldDraw(PvGiWorldDraw& draw) const override;
    void doViewportDraw(PvGiViewportDraw& draw) const override;
    bool makesContextDataOnDemand() const override { return true; }
    /// Takes back what older files and other writers keep apart: the columns that they split into entities of
    /// their own, the settings that their records lack, and characters written as escapes.
    void doComposeForLoad(const PvDbConversion& from) override;
    /// Puts what the older version's record cannot hold into the round-trip data that the composition reads.
    void doDecomposeForSave(const PvDbConversion& to) override;
    /// A version without multiline text takes what the text explodes into.
    Replacement replacementForSave(const PvDbConversion& to) override;
    /// After a change that shows, the contents kept for older versions go, and a field renews the contents.
    void doClose() override;
    void doApplyDatabaseDefaults(PvDbDatabase& database) override;
    /// As `explodeGeometry`, but every text takes the text's own style.
    PvResult doExplode(PvDbEntityPtrArray& pieces) const override;
    /// A mirroring keeps the text readable unless the drawing's MIRRTEXT says to mirror it: the text then turns
    /// or flips, and its attachment moves to the other side so that it stays where it was.
    PvResult doTransformBy(const PvGeMatrix3d& matrix) override;
    /// ExplodeBeforeTransform for a matrix that stretches or skews: its text would keep its shape, scaled alike.
    PvResult doGetTransformedCopy(const PvGeMatrix3d& matrix, PvDbEntityPtr& copy) const override;

private:
    bool isInTable() const;
    void takeCurrentStyleIfNew();
    void takeFieldText();
    template <class Own, class InData>
    void changeColumns(Own&& own, InData&& inData);
    /// NotApplicable unless the text has columns, and so has the current scale's data where there is some.
    void requireColumns() const;
    /// Width and height.
    std::pair<double, double> attachmentBox() const;
    PvString fieldCodeFor(PvDbField& joined);
    PvSmartPtr<PvDbField> takeTextField();
    void takeColumnField(PvDbField& whole);
    /// Where and how large the text is laid out: by its own values, or by those of an annotation scale.
    struct Frame {
        PvGePoint3d location;
        PvGeVector3d direction;
        double textHeight;
        double width;
        double definedHeight;
        Attachment attachment;
        PvMTextColumnSettings columns;
        /// For a text that keeps its orientation to the paper, the viewport whose screen it lies in.
        const PvGiViewport* viewport = nullptr;
    };
    struct Axes {
        PvGeVector3d x;
        PvGeVector3d y;
        PvGeVector3d z;
    };

    /// The data of the current annotation scale, or null; NotThatKindOfClass for data of another kind. The second
    /// is null for the default data too.
    PvSmartPtr<PvDbMTextObjectContextData> currentMTextContextData() const;
    PvSmartPtr<PvDbMTextObjectContextData> nonDefaultMTextContextData() const;
    /// How much larger than its own the text shows at the current scale.
    double currentHeightRatio() const;
    /// The frame of the current scale.
    Frame currentFrame() const;
    Frame ownFrame() const;
    Frame frameAt(const PvDbMTextObjectContextData& data, double scaleRatio) const;
    std::shared_ptr<const PvMTextLayout> layOut(const Frame& frame) const;
    /// The text style as the layout and the drawing use it: vertical when the text flows from top to bottom in a
    /// font with a vertical form.
    PvGiTextStyle baseStyle() const;
    bool flowsDownwards(const PvGiTextStyle& style) const;
    bool isVertical(const PvGiTextStyle& style) const;
    void drawInFrame(PvGiCommonDraw& draw, PvGiGeometry& geometry, const Frame& frame) const;
    void drawBackground(PvGiCommonDraw& draw, PvGiGeometry& geometry, const PvMTextLayout& layout,
                        const Frame& frame) const;
    /// What a transform changes of a frame besides its place and sizes.
    struct Orientation {
        PvGeVector3d direction;
        PvGeVector3d normal;
        Attachment attachment;
    };
    /// The orientation moved by `matrix`, whose scale is `scale`: direction and normal come out divided by the scale,
    /// not made unit.
    static Orientation transformed(const Orientation& old, const PvGeMatrix3d& matrix, double scale, bool mirrorsText);
    /// Each scale's frame moves with the text, and turns as its own frame does.
    void transformContextData(const PvGeMatrix3d& matrix, const PvGeVector3d& oldNormal, bool mirrorsText);
    PvGeVector3d yAxis(const PvGeVector3d& direction) const;
    /// The frame's direction, up and normal; those of the viewport's screen for a frame that has one, with Y as Z
    /// cross X, zero where they are parallel.
    Axes frameAxes(const Frame& frame) const;
    static bool turnsOnMirroring(const PvGeVector3d& newDirection, const PvGeVector3d& newNormal,
                                 const PvGeVector3d& oldDirection, const PvGeVector3d& oldNormal);
    /// What few texts have: the colour, border and transparency of a background, columns, and the contents that a
    /// round-trip record replaced, which are what an older file's version shows. Kept apart, so that a text is
    /// smaller by their size.
    struct Seldom {
        PvCmColor backgroundColor{PvCmColor::Method::None};
        double backgroundScale = 1.5;
        std::int32_t backgroundTransparency = 0;
        PvString previousContents;
        PvMTextColumnSettings columns;
    };
    const Seldom& seldom() const;
    Seldom& ensureSeldom();
    template <class Value>
    void setSeldom(Value Seldom::*member, const Value& value);
    void writeContents(PvDbDxfFiler& filer) const;
    /// `loadedChecksum`: the narrow checksum of the contents as the file held them.
    void restoreRoundTripContents(const PvDbConversion& from, double loadedChecksum);
    void eraseStrikeLines();
    bool readRoundTripText(PvDbXrecord& record, const PvDbConversion& from, double loadedChecksum);
    /// Contents that an older DWG file held as bytes of the drawing's code page, read as the fonts that show them
    /// read them; a field's text in place of contents where the text's field has one.
    void refreshContents();
    void readRoundTripXData(const PvDbConversion& from, PvDbObjectIdArray& columnEntities);
    void mergeColumnEntities(const PvDbConversion& from, const PvDbObjectIdArray& columnEntities);
    void fitDynamicColumnWidth();
    void appendLineSpacingXData(PvResBufChain& chain) const;
    void appendBackgroundXData(PvResBufChain& chain) const;
    void appendColumnInfoXData(PvResBufChain& chain) const;
    void keepStrikeThrough();
    void splitColumns(PvResBufChain& chain);
    void keepParagraphFormatting();
    void keepPreviousContents();
    void keepContentsInRecord(PvStringView name, double checksum, PvStringView contents);

    // The members of less than 8 bytes come first: they take the room that the entity leaves at its end.
    Attachment m_attachment = Attachment::TopLeft;
    FlowDirection m_flow = FlowDirection::LeftToRight;
    LineSpacingStyle m_lineSpacingStyle = LineSpacingStyle::AtLeast;
    std::uint8_t m_backgroundFlags = 0;
    bool m_cutsLongWords = false;
    PvGePoint3d m_location;
    PvGeVector3d m_normal = PvGeVector3d::kZAxis;
    PvGeVector3d m_direction = PvGeVector3d::kXAxis;
    double m_textHeight = 1.0;
    double m_referenceWidth = 0.0;
    double m_definedHeight = 0.0;
    double m_actualWidth = 0.0;
    double m_actualHeight = 0.0;
    double m_lineSpacingFactor = 1.0;
    PvString m_contents;
    PvDbObjectId m_styleId;
    std::unique_ptr<Seldom> m_seldom;
    /// The layouts last made, the newest first, with what each was made from: the extents, the drawing and the
    /// queries of a text that has not changed since share them, from any thread, under the text's lock while a
    /// drawing is read on threads. An annotative text keeps one for each scale that it is drawn at, up to a bound,
    /// so that the viewports of several scales do not lay it out again in turn.
    struct KeptLayout;
    mutable PvArray<std::shared_ptr<const KeptLayout>> m_keptLayouts;
};

inline const PvDbMText::Seldom& PvDbMText::seldom() const
{
    static const Seldom kNone;
    return m_seldom ? *m_seldom : kNone;
}

/// Allocates nothing for a default value.
template <class Value>
void PvDbMText::setSeldom(Value Seldom::*member, const Value& value)
{
    if (m_seldom || !(value == seldom().*member))
        ensureSeldom().*member = value;
}
