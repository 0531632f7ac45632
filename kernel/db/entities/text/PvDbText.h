/// One line of text, placed by its insertion point or aligned to a second point.
#pragma once

#include "kernel/db/entities/PvDbPlanarEntity.h"
#include "kernel/geometry/PvGePoint2d.h"

#include <array>
#include <optional>

class PvDbTextObjectContextData;
class PvGiCommonDraw;
class PvGiGeometry;
class PvGiTextStyle;
class PvGiViewport;
struct PvDbDrawnContextData;

/// Of each character of a text, its code times its position from 1: what round-trip data checks a text by.
double pvTextChecksum(PvStringView text);
/// The same of the bytes of a text's narrow form, each a signed byte.
double pvTextNarrowChecksum(std::string_view bytes);

/// The string without its strike-through codes "%%K" and "%%k"; "%%%", a percent sign, stays as it is.
PvString pvTextWithoutStrikeThrough(PvStringView text);

/// Points are kept in the text's plane, sharing one elevation. Unless the text is left/baseline, the alignment point
/// is where it is anchored and its position follows from measuring the string.
///
/// An annotative text keeps its points and rotation once more for each annotation scale, and draws in each viewport
/// with those of the viewport's scale, at its height times the ratio of its default scale over that scale.
class PvDbText : public PvDbPlanarEntity<PvDbEntity>
{
    PV_DECLARE_CLASS(PvDbText, PvDbEntity);

    enum class HorizontalMode : std::uint8_t { Left = 0, Center = 1, Right = 2, Aligned = 3, Middle = 4, Fit = 5 };
    enum class VerticalMode : std::uint8_t { Baseline = 0, Bottom = 1, Middle = 2, Top = 3 };
    /// Generation flags.
    static constexpr std::uint8_t kMirroredInX = 0x2;
    static constexpr std::uint8_t kMirroredInY = 0x4;

    /// Whether a text in the style sets its characters one below the other: a vertical style does so only in a font
    /// with a vertical form; in any other the text lies on its line.
    static bool readsDownwards(const PvGiTextStyle& style);

    /// In world coordinates. The insertion point set and the alignment point given are those of the current
    /// annotation scale.
    PvGePoint3d position() const;
    PvGePoint3d alignmentPoint() const;
    void setPosition(const PvGePoint3d& point);
    void setAlignmentPoint(const PvGePoint3d& point);
    /// Those of a scale: the text's own where `context` is null or the default data. Setting a scale's position
    /// sets the text's own too when the data is the default one; the elevation is the text's in every case.
    virtual void setPosition(const PvGePoint3d& point, PvDbTextObjectContextData* context);
    PvGePoint3d alignmentPoint(const PvDbTextObjectContextData* context) const;
    /// In the text's plane.
    const PvGePoint2d& positionInPlane() const { return checked(m_position); }
    const PvGePoint2d& alignmentPointInPlane() const { return checked(m_alignment); }
    /// The text's own, in the plane of its normal at that elevation, as files give them: the normal is set first. Far
    /// out in a tilted plane, a world point holds only the digits that its distance leaves.
    void setPointsInPlane(const PvGePoint2d& position, const std::optional<PvGePoint2d>& alignment, double elevation);

    /// Of the current annotation scale: the height at that scale, the stored one times the ratio of the default
    /// scale over it.
    double height() const;
    double rotation() const;
    double widthFactor() const { return checked(m_widthFactor); }
    double oblique() const { return checked(m_oblique); }
    void setHeight(double height);
    /// An angle above 1e16 is taken as 0.
    void setRotation(double angle);
    void setWidthFactor(double factor);
    /// Throws InvalidInput beyond 85 degrees to either side.
    void setOblique(double angle);

    HorizontalMode horizontalMode() const;
    VerticalMode verticalMode() const { return checked(m_verticalMode); }
    void setHorizontalMode(HorizontalMode mode);
    void setVerticalMode(VerticalMode mode);
    bool isMirroredInX() const { return (checked(m_generation) & kMirroredInX) != 0; }
    bool isMirroredInY() const { return (checked(m_generation) & kMirroredInY) != 0; }
    void setMirroredInX(bool on);
    void setMirroredInY(bool on);

    const PvString& textString() const { return checked(m_text); }
    /// A string set by hand no longer shows the field that the text showed.
    virtual void setTextString(PvString text);
    /// The database's standard style while none is set.
    PvDbObjectId textStyle() const;
    void setTextStyle(PvDbObjectId id);
    /// Empty when the style does not open.
    PvString textStyleName() const;
    /// Throws NoDatabase for a text outside a drawing.
    bool hasStandardStyle() const;

    /// The corners of the box that the string takes where it is drawn, in the world: top left, top right, bottom left,
    /// bottom right.
    std::array<PvGePoint3d, 4> getBoundingPoints() const;

    /// Computes the position from the alignment point, or the rotation and height or width from both points.
    void adjustAlignment();

    PvDbPlanarity getPlane(PvGePlane& plane) const override;

    /// A composite text field brings its text with it, and leaves it behind when it goes.
    PvDbObjectId setField(PvStringView property, PvDbObject* field) override;
    PvResult removeField(PvDbObjectId fieldId) override;
    using PvDbObject::removeField;

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;
    void writeDxfFieldsR12(PvDbDxfFiler& filer) const override;

protected:
    /// Moves the text as a block stretched unevenly moves what it holds: the glyphs take the height, width factor and
    /// obliquing that the stretch gives them in their plane, which a transformation of the text itself refuses.
    void stretchBy(const PvGeMatrix3d& matrix);
    /// What a text that shows a field draws behind it: a box behind each field of the code, whose fields stand
    /// between "%<" and ">%".
    struct FieldBackground {
        PvGiCommonDraw& draw;
        PvStringView code;
    };
    /// Where the text is anchored: by its own values, or by those of an annotation scale.
    struct Anchor {
        PvGePoint2d position;
        PvGePoint2d alignment;
        double rotation;
        double height;
        HorizontalMode horizontalMode;
    };

    /// An edited text is aligned again.
    void doClose() override;
    /// Mends a height or width factor that is not positive, an oblique beyond 85 degrees and a style that is none.
    void doAudit(PvDbAuditInfo& info) override;
    bool doWorldDraw(PvGiWorldDraw& draw) const override;
    void doViewportDraw(PvGiViewportDraw& draw) const override;
    void doApplyDatabaseDefaults(PvDbDatabase& database) override;
    bool makesContextDataOnDemand() const override { return true; }
    /// Versions before 2013 know no struck-through text: they get the string without it, and keep the whole string
    /// in round-trip data, which a load takes back while the string is still what they wrote.
    void doDecomposeForSave(const PvDbConversion& to) override;
    void doComposeForLoad(const PvDbConversion& from) override;
    /// What a load composes of the single line: its struck-through string and its code page.
    void composeStringForLoad(const PvDbConversion& from);
    /// A text whose string comes from a field shows the field's text once read, whatever its record kept (a writer may
    /// leave the field's code): a field that has neither been evaluated nor stored a value leaves the string.
    void takeLoadedFieldText();
    /// Only by a matrix that keeps shapes. A mirroring keeps the text readable unless the drawing's MIRRTEXT says to
    /// mirror it; a copy always mirrors. Each scale's placement moves along.
    PvResult doTransformBy(const PvGeMatrix3d& matrix) override;
    PvResult doGetTransformedCopy(const PvGeMatrix3d& matrix, PvDbEntityPtr& copy) const override;

    /// The text's own anchor; that of a scale's data, at the height times the ratio; or that of the data that
    /// the draw shows.
    Anchor ownAnchor() const;
    Anchor anchorAt(const PvDbTextObjectContextData& data, double scaleRatio) const;
    Anchor anchorFor(const PvDbDrawnContextData& drawn) const;
    /// An annotative text draws in each viewport, but for its extents.
    bool drawsPerViewport(const PvGiCommonDraw& draw) const;
    /// Draws the content at that anchor: attributes draw theirs.
    virtual void drawAt(PvGiCommonDraw& draw, PvGiGeometry& geometry, const PvDbDrawnContextData& drawn) const;
    /// The data of the current annotation scale, or null; NotThatKindOfClass for data of another kind.
    PvSmartPtr<PvDbTextObjectContextData> currentTextContextData() const;
    /// The same, but null for the default data, whose values are the text's own.
    PvSmartPtr<PvDbTextObjectContextData> nonDefaultTextContextData() const;
    /// Draws this string in the text's place and format: attribute definitions show their tag so. In the plane of
    /// the viewport's screen when one is given, for a text that keeps its orientation to the paper.
    void drawString(PvGiGeometry& geometry, PvStringView string, const Anchor& anchor,
                    const PvGiViewport* screen = nullptr, const FieldBackground* background = nullptr) const;
    /// Draws the text's string, or, on the screen, what its field shows with a grey box behind each field.
    void drawText(PvGiCommonDraw& draw, PvGiGeometry& geometry, PvStringView string, const Anchor& anchor,
                  const PvGiViewport* screen) const;
    /// Sets the string as a file or a save gives it, keeping the field that it shows.
    void storeTextString(PvString text);
    /// Reads one group of the text's DXF forms; false for a group that is not the text's.
    virtual bool readTextGroup(PvDbDxfFiler& filer, int code);
    /// The text's own groups, without subclass markers.
    void writeDxfGroups(PvDbDxfFiler& filer, bool r12) const;
    /// Attributes file the vertical mode under a group of their own.
    void readVerticalMode(PvDbDxfFiler& filer);

private:
    /// Where and how the text is drawn, once its alignment is applied.
    struct Placement {
        PvGePoint2d position; ///< In the text's plane.
        double rotation;
        double height;
        double widthFactor;
    };

    double currentHeightRatio() const;
    /// The text that a composite text field of the text evaluates to, where that is what the field is.
    void takeCompositeFieldText(const PvDbObject* field);
    /// The code of the field that the text shows, with its fields' markers, where the draw shows fields.
    std::optional<PvString> shownFieldCode(const PvGiCommonDraw& draw) const;
    void drawFieldBackground(PvGiGeometry& geometry, const FieldBackground& background, const PvGiTextStyle& style,
                             const PvGePoint3d& position, const PvGeVector3d& direction,
                             const PvGeVector3d& normal) const;
    void keepStrikeThrough();
    void restoreStrikeThrough(const PvDbConversion& from);
    /// Moves the text and each scale's placement; `mirrorText` mirrors the glyphs, in Y when `mirrorInY`.
    void transformPlacement(const PvGeMatrix3d& matrix, bool mirrorText, bool mirrorInY);
    /// After a mirroring that leaves the glyphs as they were: moves the points so that the text reads where it
    /// stood. `before` and `after` are the baseline vectors in the old plane and the new.
    void keepReadable(const PvGeVector3d& before, const PvGeVector3d& after);
    bool isLeftBaseline(HorizontalMode mode) const;
    bool isAlignable(HorizontalMode mode) const;
    Placement alignedPlacement(PvStringView string, const Anchor& anchor) const;
    template <class Measure>
    Placement verticalPlacement(Placement placement, const Anchor& anchor, Measure&& measure) const;
    /// The style of the text's style record, as the text draws it, at the given size and width.
    PvGiTextStyle measuringStyle(double size, double widthFactor) const;
    void setMirroring(PvGiTextStyle& style, double widthFactor) const;
    PvGePoint3d toWorld(const PvGePoint2d& inPlane) const;
    PvGePoint2d toPlane(const PvGePoint3d& world, double* elevation) const;

    void readDwgCompact(PvDbDwgFiler& filer);
    void writeDwgCompact(PvDbDwgFiler& filer) const;
    void readDwgFull(PvDbDwgFiler& filer);
    void writeDwgFull(PvDbDwgFiler& filer) const;
    void readDxfStyle(PvDbDxfFiler& filer);

    PvGePoint2d m_position;
    PvGePoint2d m_alignment;
    double m_elevation = 0.0;
    double m_height = 1.0;
    double m_rotation = 0.0;
    double m_widthFactor = 1.0;
    double m_oblique = 0.0;
    HorizontalMode m_horizontalMode = HorizontalMode::Left;
    VerticalMode m_verticalMode = VerticalMode::Baseline;
    std::uint8_t m_generation = 0;
    PvString m_text;
    PvDbObjectId m_styleId;
};
