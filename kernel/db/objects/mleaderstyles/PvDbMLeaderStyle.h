/// The defaults with which multileaders draw their leader lines, arrowheads, landings and content.
#pragma once

#include "kernel/db/PvDbObject.h"
#include "kernel/db/values/PvCmColor.h"
#include "kernel/geometry/PvGeScale3d.h"
#include "kernel/runtime/PvLineWeight.h"

class PvDbMText;

/// Every filed property of a multileader style, with the values of a new imperial style. Its users give the
/// meanings; the style keeps, files and audits them.
struct PvMLeaderStyleProperties {
    std::int16_t contentType = 2;
    std::int16_t leaderDrawOrder = 1;
    std::int16_t leaderLineDrawOrder = 0;
    std::int32_t maxLeaderPoints = 2;
    double firstSegmentAngle = 0;
    double secondSegmentAngle = 0;
    std::int16_t leaderLineType = 1;
    PvCmColor leaderLineColor{PvCmEntityColor::Method::ByBlock};
    PvDbObjectId leaderLinetypeId;
    std::int32_t leaderLineweight = static_cast<std::int32_t>(PvLineWeight::ByBlock);
    bool landingEnabled = true;
    double landingGap = 0.09;
    bool doglegEnabled = true;
    double doglegLength = 0.36;
    PvDbObjectId arrowSymbolId;
    double arrowSize = 0.18;
    PvString defaultText;
    PvDbObjectId textStyleId;
    std::int16_t leftTextAttachment = 1;
    std::int16_t rightTextAttachment = 6;
    std::int16_t textAngleType = 1;
    std::int16_t textAlignmentType = 0;
    PvCmColor textColor{PvCmEntityColor::Method::ByBlock};
    double textHeight = 0.18;
    bool frameText = false;
    bool textAlignAlwaysLeft = false;
    double alignSpace = 0.18;
    PvDbObjectId blockId;
    PvCmColor blockColor{PvCmEntityColor::Method::ByBlock};
    PvGeScale3d blockScale;
    bool blockScaleEnabled = true;
    double blockRotation = 0;
    bool blockRotationEnabled = true;
    std::int16_t blockConnectionType = 0;
    double scale = 1;
    bool overwritePropertyValue = false;
    bool annotative = false;
    double breakGapSize = 0.125;
    // Filed from the 2010 format on; older files keep them in the round-trip record.
    std::int16_t textAttachmentDirection = 0;
    std::int16_t topTextAttachment = 9;
    std::int16_t bottomTextAttachment = 9;
    // Filed from the 2013 format on: whether leader lines run on to the text.
    bool flag298 = false;

    /// A new style's values for a drawing in metric or imperial units; ids, default text and block are null.
    static PvMLeaderStyleProperties defaults(bool isMetric);
};

/// Held in the multileader style dictionary under its name; CMLEADERSTYLE names the current one.
class PvDbMLeaderStyle : public PvDbObject
{
    PV_DECLARE_CLASS(PvDbMLeaderStyle, PvDbObject);

    /// The most points that a leader line may have.
    static constexpr std::int32_t kMaxLeaderPoints = 5000;

    /// The key under which the owner dictionary holds the style. Throws OwnerNotSet or InvalidOwnerObject.
    PvString name() const;
    /// Renames the owner dictionary's entry: OwnerNotSet, InvalidOwnerObject, and InvalidInput for a name that
    /// is empty, refused or taken.
    void setName(PvStringView name);
    const PvString& description() const { return checked(m_description); }
    void setDescription(const PvString& text);
    /// Kept in memory only.
    std::int32_t bitFlags() const { return checked(m_bitFlags); }
    void setBitFlags(std::int32_t flags);

    /// The drawing's current text style and linetype, and the values of its measurement system; the drawing is
    /// the style's own when none is given. NoDatabase when there is none.
    void setDatabaseDefaults(PvDbDatabase* database = nullptr);
    /// Puts the style, not yet resident, into the drawing's multileader style dictionary under the name.
    PvDbObjectId addToDatabase(PvDbDatabase& database, PvStringView name);

    /// The text content takes the text's attachment, style, colour, height and contents.
    void takeDefaultsFromMText(const PvDbMText& text);
    /// A new text as the style's text content starts.
    PvSmartPtr<PvDbMText> makeDefaultMText() const;

    /// The sides of the content from which leaders run, which the attachments are kept for.
    enum class LeaderDirection : std::int16_t { Left = 1, Right = 2, Top = 3, Bottom = 4 };
    /// The attachment of text to leaders from that side: InvalidInput for a direction that is none of the four.
    std::int16_t textAttachment(LeaderDirection direction) const;
    void setTextAttachment(std::int16_t attachment, LeaderDirection direction);

    const PvMLeaderStyleProperties& properties() const { return checked(m_properties); }
    /// Nothing checks the values; the audit catches what is out of range.
    void setProperties(const PvMLeaderStyleProperties& properties);

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    /// A new style says on its first close that it files the optional fields.
    void doClose() override;
    void doComposeForLoad(const PvDbConversion& from) override;
    /// Files up to R14 have no multileader styles; the 2010 and 2013 fields go to the round-trip record before.
    void doDecomposeForSave(const PvDbConversion& to) override;
    /// R13 and R14 DXF files keep the style as a proxy, when the host keeps round-trip data.
    Replacement replacementForSave(const PvDbConversion& to) override;
    void doAudit(PvDbAuditInfo& info) override;

private:
    /// Whether a DWG record of this version carries the text angle type and the always-left flag.
    bool hasOptionalDwgFields(const PvDbDwgFiler& filer) const;
    std::int16_t& attachmentFrom(LeaderDirection direction);
    void writeRoundTripRecord(DwgVersion version);

    std::int16_t m_headerValue = 2;
    PvString m_description;
    std::int32_t m_bitFlags = 0;
    PvMLeaderStyleProperties m_properties;
};

using PvDbMLeaderStylePtr = PvSmartPtr<PvDbMLeaderStyle>;

/// The style that a new multileader takes: CMLEADERSTYLE's; without one, the first of the multileader style
/// dictionary, or a new "Standard" when the dictionary is empty, which then becomes CMLEADERSTYLE. Throws
/// NotThatKindOfClass when the dictionary is something else.
PvDbObjectId pvDbCurrentMLeaderStyle(PvDbDatabase& database);

/// Makes the object's "ACAD_MLEADERVER" extended data hold version 2: the stamp of a multileader or style that files
/// the fields that older applications left out. The application is registered when the data is made.
void pvMLeaderVersionXData(PvDbObject& object);
