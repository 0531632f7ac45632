/// The multileader: one content, a multiline text or a block, pointed out by any number of leader lines that end in
/// arrowheads and meet the content in clusters.
#pragma once

#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/db/entities/mleaders/PvDbMLeaderAnnotContext.h"
#include "kernel/geometry/PvGeExtents3d.h"

#include <span>

class PvResBuf;
class PvResBufChain;

/// The properties that a multileader may take from its style or keep itself: bits of
/// `PvMLeaderProperties::overrideFlags`. A set bit makes the entity's own value apply.
enum class PvMLeaderOverride : std::uint32_t {
    LeaderLineType = 1u << 0,
    LeaderLineColor = 1u << 1,
    LeaderLinetype = 1u << 2,
    LeaderLineWeight = 1u << 3,
    EnableLanding = 1u << 4,
    /// The context's `landingGap`.
    LandingGap = 1u << 5,
    /// Effective only with a dogleg length above 0.
    EnableDogleg = 1u << 6,
    DoglegLength = 1u << 7,
    Arrowhead = 1u << 8,
    /// The context's `arrowheadSize`.
    ArrowheadSize = 1u << 9,
    ContentType = 1u << 10,
    TextStyle = 1u << 11,
    TextLeftAttachment = 1u << 12,
    TextAngleType = 1u << 13,
    TextAlignmentType = 1u << 14,
    TextColor = 1u << 15,
    TextHeight = 1u << 16,
    EnableFrameText = 1u << 17,
    /// The text content, in place of the style's default text.
    DefaultTextContents = 1u << 18,
    BlockContent = 1u << 19,
    BlockContentColor = 1u << 20,
    BlockContentScale = 1u << 21,
    BlockContentRotation = 1u << 22,
    BlockConnectionType = 1u << 23,
    /// The scale factor, which the style gives the context's `overallScale`.
    Scale = 1u << 24,
    TextRightAttachment = 1u << 25,
    TextAttachmentDirection = 1u << 27,
    TextTopAttachment = 1u << 28,
    TextBottomAttachment = 1u << 29,
    ExtendLeaderToText = 1u << 30,
};

/// The values of the multileader itself, beside those of its context; those marked in `overrideFlags` apply in place
/// of its style's. The defaults are those of a new multileader.
struct PvMLeaderProperties {
    /// Of the record; filed, and nothing else reads it.
    std::int16_t classVersion = 2;
    /// 0 none, 1 block, 2 multiline text.
    std::int16_t contentType = 0;
    std::uint32_t overrideFlags = 0;
    PvDbObjectId styleId;
    std::int16_t leaderLineType = 1;
    PvCmColor leaderLineColor{PvCmEntityColor::Method::ByBlock};
    PvDbObjectId leaderLinetypeId;
    std::int32_t leaderLineWeight = -2;
    bool enableDogleg = true;
    bool enableLanding = true;
    double doglegLength = 0.0;
    /// Null for the default arrowhead.
    PvDbObjectId arrowheadId;
    double arrowheadSize = 4.0;
    PvDbObjectId textStyleId;
    std::int16_t textAngleType = 0;
    PvCmColor textColor{PvCmEntityColor::Method::ByBlock};
    bool enableFrameText = false;
    PvDbObjectId blockContentId;
    PvCmColor blockContentColor{PvCmEntityColor::Method::ByBlock};
    PvGeScale3d blockContentScale;
    bool textDirectionNegative = false;
    double blockContentRotation = 0.0;
    /// Filed; drawing uses the context's.
    std::int16_t blockConnectionType = 0;
    /// Filed only.
    std::int16_t ipeAlign = 0;
    bool enableAnnotationScale = false;
    /// Filed only.
    std::int16_t textAttachmentPoint = 1;
    double scaleFactor = 1.0;
    /// 0 horizontal, 1 vertical.
    std::int16_t textAttachmentDirection = 0;
    bool extendLeaderToText = false;

    bool overrides(PvMLeaderOverride property) const
    {
        return (overrideFlags & static_cast<std::uint32_t>(property)) != 0;
    }
    void setOverride(PvMLeaderOverride property, bool on)
    {
        const auto bit = static_cast<std::uint32_t>(property);
        overrideFlags = on ? overrideFlags | bit : overrideFlags & ~bit;
    }
};

/// The geometry of the entity's own scale lives in its embedded context; an annotative multileader keeps one more
/// per annotation scale, in `PvDbMLeaderObjectContextData`. Files carry the embedded one.
class PvDbBlockReference;
class PvDbContextDataSubManager;
class PvDbMLeaderObjectContextData;
class PvDbMLeaderStyle;
class PvDbMText;
class PvGiCommonDraw;
class PvGiGeometry;

class PvDbMLeader : public PvDbEntity
{
    PV_DECLARE_CLASS(PvDbMLeader, PvDbEntity);

    /// Its context lies in the world's XY plane, with arrowheads of size 4.
    PvDbMLeader();

    const PvMLeaderProperties& properties() const { return checked(m_properties); }
    /// Checks write access.
    PvMLeaderProperties& propertiesForWrite();
    /// The entity's own scale.
    const PvDbMLeaderAnnotContext& annotContext() const { return checked(m_context); }
    PvDbMLeaderAnnotContext& annotContextForWrite();
    std::span<const ML_BlockAttribute> blockAttributes() const { return checked(m_blockAttributes); }
    void setBlockAttributes(std::vector<ML_BlockAttribute> attributes);
    /// Only files up to the 2007 format hold these.
    std::span<const ML_ArrowheadOverride> arrowheadOverrides() const { return checked(m_arrowheadOverrides); }

    /// The multileader's own flag, not the extended data of other annotative entities.
    bool isAnnotative() const { return checked(m_properties).enableAnnotationScale; }
    /// For true, attaches the model-space annotation scale as the default when the multileader has no scale yet
    /// (NoDatabase without a drawing); for false, removes every scale. Then stores the flag.
    void setAnnotativeFlag(bool annotative);

    /// The content plane of the context that applies: the current annotation scale's for an annotative one.
    PvDbPlanarity getPlane(PvGePlane& plane) const override;

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

    // Style

    /// Takes every value whose override bit is clear from the style (the annotative flag always); a style id that
    /// does not open leaves the values as they are. NotThatKindOfClass for an object that is no multileader style.
    void applyStyle();
    /// One attribute value for each attribute definition of the block, in order, with its default text. A block that
    /// does not open leaves the values as they are.
    void setBlockAttributesFromBlock(PvDbObjectId block);
    /// Fills the context's text content from the text; NotApplicable for a context without text content.
    void setTextFromMText(PvDbMLeaderAnnotContext& context, const PvDbMText& text);

    // Layout

    /// The context that a draw shows: the entity's own, or, when it is annotative, that of the annotation scale of
    /// the draw (the drawing's current one without a draw, or for explode and extents).
    const PvDbMLeaderAnnotContext& getContextData(const PvGiCommonDraw* draw = nullptr) const;
    /// Null when an annotative multileader draws nothing in this draw.
    const PvDbMLeaderAnnotContext* contextForDraw(const PvGiCommonDraw& draw) const;
    /// A new style, in no database: the drawing's current style with the multileader's overridden values. It stands
    /// in where the multileader's style does not open, or opens as an object of another class.
    PvSmartPtr<PvDbMLeaderStyle> effectiveStyle() const;
    /// The multileader's style, else the effective style.
    PvSmartPtr<PvDbMLeaderStyle> styleForDraw() const;
    /// The text of a text content, in no database; null for a context without one.
    PvSmartPtr<PvDbMText> createMText(const PvDbMLeaderAnnotContext& context) const;
    /// The block reference of a block content, taking the style's colour, scale and rotation where their bits are
    /// clear; the content's own without a style.
    PvSmartPtr<PvDbBlockReference> createBlockReference(const MLContent_Block& content,
                                                        const PvDbMLeaderStyle* style) const;
    /// Of that block reference, with the multileader's style; empty (1e20 to -1e20) when it has none.
    PvGeExtents3d blockContentExtents(const MLContent_Block& content) const;
    /// The arrowhead block of the leader line of that index: the override of older files for the first two lines,
    /// else the multileader's own; null for the closed arrow.
    PvDbObjectId arrowheadBlock(std::int32_t lineIndex) const;
    /// The blocks that its draws may insert, each once: the block content of each context that a draw may show and,
    /// when it draws leaders, its arrowheads, those of older files' overrides too. Null ids are left out.
    std::vector<PvDbObjectId> blocksToDraw() const;
    /// The text of the current context's text content, null without one.
    PvSmartPtr<PvDbMText> mtext() const;
    /// The current context's block content's values where it has one, else the multileader's.
    PvCmColor blockContentColor() const;
    PvGeScale3d blockContentScale() const;
    double blockContentRotation() const;
    /// Moves the leader lines to a root on the side of the content where they end, drops empty roots, and puts each
    /// root's connection point where the content and the landing say; a block content's transform follows its
    /// placement. The content stays where it is.
    void recompute(PvDbMLeaderAnnotContext& context);

    // Parts: their ids are of the type Class, numbered by the markers that they are drawn with.

    /// The markers of the pieces. Those of a root, a line and an arrowhead add its index.
    struct Marker {
        static constexpr PvGiMarker kArrowhead = 1;
        static constexpr PvGiMarker kLeaderLine = 5001;
        static constexpr PvGiMarker kRoot = 10001;
        static constexpr PvGiMarker kText = 15001;
        static constexpr PvGiMarker kTextFrame = 15002;
        static constexpr PvGiMarker kOtherContent = 15003;
        static constexpr PvGiMarker kBlock = 15004;
        static constexpr PvGiMarker kFirstBlockAttribute = 15005;
    };

protected:
    /// An annotative multileader draws in each viewport, with the context of the viewport's scale; for extents it
    /// gives its leaders' box.
    bool doWorldDraw(PvGiWorldDraw& draw) const override;
    void doViewportDraw(PvGiViewportDraw& draw) const override;
    /// The drawing's current style, and its values.
    void doApplyDatabaseDefaults(PvDbDatabase& database) override;
    /// A new or reshaped multileader lays itself out again, unless a file is being read or undone.
    void doClose() override;
    void doAudit(PvDbAuditInfo& info) override;
    /// Only by a matrix that keeps shapes: sizes stay, and each scale's context moves along.
    PvResult doTransformBy(const PvGeMatrix3d& matrix) override;
    PvResult doGetTransformedCopy(const PvGeMatrix3d& matrix, PvDbEntityPtr& copy) const override;
    /// The content, its frame or underlines, the doglegs, the leader lines as polylines or splines, and the
    /// arrowheads as block references or solids.
    PvResult doExplode(PvDbEntityPtrArray& pieces) const override;
    std::optional<PvGeExtents3d> doGetGeomExtents() const override;
    PvResult doGetSubentPathsAtGsMarker(PvDbSubentType type, PvGiMarker marker, const PvGePoint3d& pickPoint,
                                        const PvGeMatrix3d& viewTransform,
                                        PvArray<PvDbFullSubentPath>& paths) const override;
    PvResult doGetGsMarkersAtSubentPath(const PvDbFullSubentPath& path, PvArray<PvGiMarker>& markers) const override;
    PvDbEntityPtr doSubentPtr(const PvDbFullSubentPath& path) const override;
    /// Removes the root of each leader line that a path names.
    PvResult doDeleteSubentPaths(std::span<const PvDbFullSubentPath> paths) override;
    /// Takes back what a save for an older version kept in the round-trip record.
    void doComposeForLoad(const PvDbConversion& from) override;
    void doDecomposeForSave(const PvDbConversion& to) override;
    /// Up to R13 the pieces that the multileader explodes into; for R14 DXF files a proxy, with round-trip data.
    Replacement replacementForSave(const PvDbConversion& to) override;

private:
    /// The data of the draw's annotation scale, or of the current one (or the default data without either); null
    /// where the own context applies.
    PvSmartPtr<PvDbMLeaderObjectContextData> scaleData(const PvGiCommonDraw* draw) const;
    const PvDbContextDataSubManager* annotationScales() const;
    bool isDefaultScaleContext(const PvDbMLeaderAnnotContext& context) const;
    void recomputeCurrentContext();
    /// The context that `getContextData` gives without a draw, to change.
    PvDbMLeaderAnnotContext& currentContextForWrite();
    void draw(PvGiCommonDraw& draw, PvGiGeometry& geometry) const;
    /// The leaders' box, with or without their arrowheads, into `extents`.
    void addLeaderExtents(const PvDbMLeaderAnnotContext& context, bool withArrowheads, PvGeExtents3d& extents) const;
    void addContentExtents(PvGeExtents3d& extents) const;
    PvResult transformContexts(const PvGeMatrix3d& matrix);
    bool isValidMarker(const PvDbMLeaderAnnotContext& context, PvGiMarker marker) const;
    void appendContextSection(PvResBufChain& chain) const;
    void appendLineSections(PvResBufChain& chain) const;
    void append2010Section(PvResBufChain& chain) const;
    void flattenVerticalAttachment(PvDbMLeaderAnnotContext& context);
    void restoreVerticalAttachment(PvDbMLeaderAnnotContext& context);
    bool readRoundTripSections(const PvResBuf* first);
    void read2010Value(const PvResBuf& item);
    void readLineValue(const PvResBuf& item, ML_LeaderLine& line);
    void readContextValue(const PvResBuf& item, std::size_t& root);
    void readDxfGroup(PvDbDxfFiler& filer, int code);
    void readDxfBlockAttribute(PvDbDxfFiler& filer);

    PvDbMLeaderAnnotContext m_context = PvDbMLeaderAnnotContext::forNewMLeader();
    PvMLeaderProperties m_properties;
    std::vector<ML_BlockAttribute> m_blockAttributes;
    std::vector<ML_ArrowheadOverride> m_arrowheadOverrides;
};

using PvDbMLeaderPtr = PvSmartPtr<PvDbMLeader>;
