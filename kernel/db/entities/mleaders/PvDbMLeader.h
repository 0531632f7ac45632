/// The multileader: one content, a multiline text or a block, pointed out by any number of leader lines that end in
/// arrowheads and meet the content in clusters.
#pragma once

#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/db/entities/mleaders/PvDbMLeaderAnnotContext.h"

#include <span>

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

    /// That of the embedded context.
    PvDbPlanarity getPlane(PvGePlane& plane) const override;

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    /// Until the multileader lays itself out, it draws the graphics that its file recorded for it.
    bool doWorldDraw(PvGiWorldDraw& draw) const override;

private:
    void readDxfGroup(PvDbDxfFiler& filer, int code);
    void readDxfBlockAttribute(PvDbDxfFiler& filer);

    PvDbMLeaderAnnotContext m_context = PvDbMLeaderAnnotContext::forNewMLeader();
    PvMLeaderProperties m_properties;
    std::vector<ML_BlockAttribute> m_blockAttributes;
    std::vector<ML_ArrowheadOverride> m_arrowheadOverrides;
};

using PvDbMLeaderPtr = PvSmartPtr<PvDbMLeader>;
