/// The geometry of a multileader at one annotation scale: its content, its leader clusters and their lines, and the
/// sizes of arrowheads, landings and text that go with that scale.
#pragma once

#include "kernel/db/PvDbObjectId.h"
#include "kernel/db/values/PvCmColor.h"
#include "kernel/geometry/PvGeMatrix3d.h"
#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/geometry/PvGeScale3d.h"
#include "kernel/geometry/PvGeVector3d.h"
#include "kernel/geometry/surfaces/PvGePlane.h"
#include "kernel/runtime/PvString.h"

#include <cstdint>
#include <memory>
#include <vector>

class PvDbDwgFiler;
class PvDbDxfFiler;

/// The per-line values that apply instead of the multileader's own: bits of `ML_LeaderLine::lineOverrideFlags`.
enum class PvMLeaderLineOverride : std::uint32_t {
    LineType = 1u << 0,
    LineColor = 1u << 1,
    Linetype = 1u << 2,
    LineWeight = 1u << 3,
    ArrowSize = 1u << 4,
    Arrowhead = 1u << 5,
};

/// One leader line, from its arrowhead's tip towards the content.
struct ML_LeaderLine {
    /// The tip first; the layout adds the end at the root's connection point.
    std::vector<PvGePoint3d> points;
    std::int32_t lineIndex = 0;
    /// The `leaderIndex` of the root that holds the line.
    std::int32_t rootIndex = 0;
    std::int16_t lineType = 1;
    PvCmColor lineColor{PvCmEntityColor::Method::ByBlock};
    PvDbObjectId linetypeId;
    std::int32_t lineWeight = -2;
    double arrowSize = 0.0;
    PvDbObjectId arrowheadId;
    std::uint32_t lineOverrideFlags = 0;

    bool overrides(PvMLeaderLineOverride value) const
    {
        return (lineOverrideFlags & static_cast<std::uint32_t>(value)) != 0;
    }
};

/// One leader cluster: the lines that meet the content at one connection point, through one dogleg.
struct ML_LeaderRoot {
    bool hasConnectionPoint = false;
    bool hasDirection = false;
    PvGePoint3d connectionPoint;
    /// Along the dogleg, from the content outwards.
    PvGeVector3d direction;
    std::int32_t leaderIndex = 0;
    /// The dogleg's length at this root.
    double landingDistance = 0.0;
    std::vector<ML_LeaderLine> leaderLines;
    std::int16_t attachmentDirection = 0;
};

/// The value of an attribute of the block content, for the attribute definition of the block that it fills.
struct ML_BlockAttribute {
    PvDbObjectId attDefId;
    PvString text;
    std::int16_t index = 0;
    double width = 0.0;
};

/// A leader line's arrowhead, as files up to the 2007 format keep it.
struct ML_ArrowheadOverride {
    bool isDefault = false;
    PvDbObjectId arrowheadId;
};

/// What a multileader points out; its kind is fixed when it is made.
struct CMLContent {
    /// The values of the formats.
    enum Kind : std::int16_t { None = 0, Block = 1, Text = 2 };

    virtual ~CMLContent() = default;
    virtual Kind contentKind() const = 0;
    virtual std::unique_ptr<CMLContent> clone() const = 0;

    /// The normal, or the Z axis where a file gives one of no length.
    PvGeVector3d drawnNormal() const { return normal.isZeroLength() ? PvGeVector3d::kZAxis : normal; }

    PvGePoint3d location;
    PvGeVector3d normal = PvGeVector3d::kZAxis;
    double rotation = 0.0;
};

/// Multiline text: the values of an MText that the layout builds.
struct MLContent_Text final : CMLContent {
    Kind contentKind() const override { return Text; }
    std::unique_ptr<CMLContent> clone() const override { return std::make_unique<MLContent_Text>(*this); }

    PvString contents;
    PvDbObjectId textStyleId;
    PvGeVector3d direction;
    double boundaryWidth = 0.0;
    double boundaryHeight = 0.0;
    double lineSpacingFactor = 0.0;
    std::int16_t lineSpacingStyle = 1;
    PvCmColor textColor{PvCmEntityColor::Method::ByBlock};
    std::int16_t alignment = 0;
    std::int16_t flowDirection = 5;
    PvCmColor backgroundColor{PvCmEntityColor::Method::ByLayer};
    double backgroundScaleFactor = 0.0;
    std::int32_t backgroundTransparency = 0x01000000;
    bool useBackgroundColor = false;
    bool backgroundFill = false;
    std::int16_t columnType = 0;
    bool columnAutoHeight = false;
    double columnWidth = 0.0;
    double columnGutter = 0.0;
    bool columnFlowReversed = false;
    std::vector<double> columnSizes;
    bool wordBreak = false;
    /// Filed in DWG only.
    bool textFlag2 = false;
};

/// A block reference: the block, and where and how the layout places it.
struct MLContent_Block final : CMLContent {
    Kind contentKind() const override { return Block; }
    std::unique_ptr<CMLContent> clone() const override { return std::make_unique<MLContent_Block>(*this); }

    PvDbObjectId blockId;
    PvGeScale3d scale;
    PvCmColor blockColor{PvCmEntityColor::Method::ByBlock};
    PvGeMatrix3d transform;
};

/// Copies as a value: a copy owns a copy of the content.
class PvDbMLeaderAnnotContext
{
public:
    /// A context as a multileader starts one: its plane is the world's XY plane.
    static PvDbMLeaderAnnotContext forNewMLeader();

    PvDbMLeaderAnnotContext() = default;
    PvDbMLeaderAnnotContext(const PvDbMLeaderAnnotContext& other);
    PvDbMLeaderAnnotContext& operator=(const PvDbMLeaderAnnotContext& other);
    PvDbMLeaderAnnotContext(PvDbMLeaderAnnotContext&&) noexcept = default;
    PvDbMLeaderAnnotContext& operator=(PvDbMLeaderAnnotContext&&) noexcept = default;
    ~PvDbMLeaderAnnotContext() = default;

    CMLContent::Kind contentKind() const { return content ? content->contentKind() : CMLContent::None; }
    /// Null when the content is of the other kind or there is none.
    MLContent_Text* textContent() const;
    MLContent_Block* blockContent() const;
    /// A default content of that kind in place of one of another kind, with the matching flag; any other kind leaves
    /// none. The content of that kind that there was stays.
    CMLContent* setContentKind(std::int16_t kind);
    /// A copy of `source` in place of the content; none for a null source.
    void setContentFrom(const CMLContent* source);

    /// Built from the plane's origin and directions; where a file gives directions that span no plane, the plane
    /// through the origin square to the content's normal, or to the Z axis without a content.
    PvGePlane contentPlane() const;
    /// The line at `position` when the lines of all roots are counted in order from 0; null past the last.
    ML_LeaderLine* leaderLineAt(std::size_t position);
    std::size_t leaderLineCount() const;

    void readDwgFields(PvDbDwgFiler& filer);
    void writeDwgFields(PvDbDwgFiler& filer) const;
    /// The block between "CONTEXT_DATA{" and "}"; the per-scale data objects file it without those braces.
    /// InvalidInput for a block, braces expected, that starts with anything but 300 or 40.
    void readDxfFields(PvDbDxfFiler& filer, bool noBraces);
    void writeDxfFields(PvDbDxfFiler& filer, bool noBraces) const;

    std::vector<ML_LeaderRoot> leaderRoots;
    double overallScale = 1.0;
    PvGePoint3d contentBasePoint;
    double textHeight = 0.0;
    double arrowheadSize = 0.0;
    double landingGap = 0.0;
    std::int16_t textLeftAttachment = 0;
    std::int16_t textRightAttachment = 0;
    std::int16_t textAlignmentType = 0;
    std::int16_t blockConnectionType = 0;
    bool hasTextContent = false;
    bool hasBlockContent = false;
    PvGePoint3d planeOrigin;
    PvGeVector3d planeXDir;
    PvGeVector3d planeYDir;
    bool normalReversed = false;
    /// The attachments of vertically attached text: 9 is the centre.
    std::int16_t textTopAttachment = 9;
    std::int16_t textBottomAttachment = 9;
    std::unique_ptr<CMLContent> content;

private:
    void readDwgTextContent(PvDbDwgFiler& filer, MLContent_Text& text);
    void readDwgBlockContent(PvDbDwgFiler& filer, MLContent_Block& block);
    void readDxfTextContent(PvDbDxfFiler& filer, MLContent_Text& text);
    void readDxfBlockContent(PvDbDxfFiler& filer, MLContent_Block& block);
    void writeDxfTextContent(PvDbDxfFiler& filer, const MLContent_Text& text) const;
    void writeDxfBlockContent(PvDbDxfFiler& filer, const MLContent_Block& block) const;
};
