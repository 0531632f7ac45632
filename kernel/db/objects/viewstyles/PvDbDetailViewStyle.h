/// The style of the detail views of model documentation: their identifier, boundary, label and connection lines.
#pragma once

#include "kernel/db/objects/viewstyles/PvDbModelDocViewStyle.h"
#include "kernel/db/values/PvCmColor.h"

/// Every filed property, with the values of a new style. The file's groups number them: 0 the flags, 1 the
/// identifier and its symbol, 2 the boundary line, 3 the label, 4 the connection lines.
struct PvDetailViewStyleProperties {
    bool operator==(const PvDetailViewStyleProperties&) const = default;

    std::int32_t flags = 3;
    PvViewStyleIdentifier identifier;
    PvDbObjectId symbolBlockId;
    PvCmColor symbolColor;
    double symbolSize = 0.24;
    PvString excludeCharacters;
    double group1Distance = 0.36;
    std::int8_t group1Mode = 3;
    PvViewStyleLine line;
    PvViewStyleLabel label;
    PvViewStyleLine firstLine;
    PvViewStyleLine secondLine;
    std::int8_t group4Mode = 0;
};

/// Held in the dictionary "ACAD_DETAILVIEWSTYLE"; CVIEWDETAILSTYLE names the current one.
class PvDbDetailViewStyle : public PvDbModelDocViewStyle
{
    PV_DECLARE_CLASS(PvDbDetailViewStyle, PvDbModelDocViewStyle);

    PvDbDetailViewStyle() = default;

    const PvDetailViewStyleProperties& properties() const { return checked(m_properties); }
    void setProperties(const PvDetailViewStyleProperties& properties);

protected:
    void readDwgStyle(PvDbDwgFiler& filer) override;
    void writeDwgStyle(PvDbDwgFiler& filer) const override;
    void readDxfStyle(PvDbDxfFiler& filer) override;
    void writeDxfStyle(PvDbDxfFiler& filer) const override;
    void setStyleDefaults(PvDbDatabase& database) override;
    PvDbObjectId dictionaryId(PvDbDatabase& database) const override;

private:
    PvDetailViewStyleProperties m_properties;
};

using PvDbDetailViewStylePtr = PvSmartPtr<PvDbDetailViewStyle>;
