/// The measures that a multileader's layout, drawing and extents share: the box of its text, where an attachment
/// meets the text, and where a block content's block goes.
#pragma once

#include "kernel/db/entities/mleaders/PvDbMLeaderAnnotContext.h"
#include "kernel/geometry/PvGeExtents3d.h"
#include "kernel/runtime/PvArray.h"

#include <array>

class PvDbAttribute;
class PvDbBlockTableRecord;
class PvDbMLeader;
class PvDbMText;
struct PvMTextLayout;

/// Where a horizontal attachment meets the text.
namespace PvMLeaderAttachment {
constexpr std::int16_t Top = 0;
constexpr std::int16_t MiddleOfTopLine = 1;
constexpr std::int16_t Middle = 2;
constexpr std::int16_t MiddleOfBottomLine = 3;
constexpr std::int16_t Bottom = 4;
constexpr std::int16_t BottomLineUnderlined = 5;
constexpr std::int16_t TopLineBottom = 6;
constexpr std::int16_t TopLineUnderlined = 7;
constexpr std::int16_t AllUnderlined = 8;
} // namespace PvMLeaderAttachment

/// The kinds of leader line.
namespace PvMLeaderLineType {
constexpr std::int16_t Invisible = 0;
constexpr std::int16_t Straight = 1;
constexpr std::int16_t Spline = 2;
} // namespace PvMLeaderLineType

/// A root's `attachmentDirection` that attaches it above or below the text.
constexpr std::int16_t kMLeaderVerticalAttachment = 1;

/// The box of the laid-out text, its width trimmed to the text's own about the attachment's column: top left, top
/// right, bottom right, bottom left, in world coordinates.
std::array<PvGePoint3d, 4> pvMLeaderTextBox(const PvDbMText& text);

/// How far below the top of the laid-out text a horizontal attachment of this type meets it.
double pvMLeaderAttachmentDepth(const PvMTextLayout& layout, std::int16_t attachment);
/// Lowers the point along `up` to where an attachment of this type meets the laid-out text.
void pvMLeaderAttachmentOffset(const PvMTextLayout& layout, PvGePoint3d& point, const PvGeVector3d& up,
                               std::int16_t attachment);

/// Whether a left or right attachment of this type underlines the whole text.
bool pvMLeaderUnderlinesText(std::int16_t attachment);

/// Extents that any point makes valid, from 1e20 to -1e20: what the multileader's measures start from.
PvGeExtents3d pvMLeaderEmptyExtents();

/// The transform of a block content: the block's base point to the origin, scaled, turned into the content's plane
/// and about its normal, then moved so that the block's extents keep their place along the plane's X axis.
PvGeMatrix3d pvMLeaderBlockTransform(const MLContent_Block& content, const PvDbBlockTableRecord& block,
                                     const PvGeVector3d& planeXDir);

/// The box of the text a gap larger on every side, its first corner repeated at the end.
std::array<PvGePoint3d, 5> pvMLeaderEnlargeTextBox(const PvDbMText& text, double gap);

/// Drops each point equal to the one kept before it.
void pvMLeaderRemoveDuplicatePoints(PvArray<PvGePoint3d>& points);

/// Where a root's leader lines end, and where its landing ends: the same but for a root whose dogleg the multileader
/// shows, which joins them.
struct PvMLeaderLanding {
    PvGePoint3d end;
    PvGePoint3d far;
    bool hasDogleg = false;
};
PvMLeaderLanding pvMLeaderLanding(const PvDbMLeader& leader, const ML_LeaderRoot& root);

/// The attribute of a block content's value: built from its definition, placed by the block reference's transform,
/// with the value's text. Null when the definition does not open; NotThatKindOfClass for an object of another class.
PvSmartPtr<PvDbAttribute> pvMLeaderBlockAttribute(const PvDbMLeader& leader, const ML_BlockAttribute& value,
                                                  const PvGeMatrix3d& placement);
