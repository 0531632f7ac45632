/// The style of the section views of model documentation: their identifiers, cutting line, label and hatch.
#pragma once

#include "kernel/db/objects/viewstyles/PvDbModelDocViewStyle.h"
#include "kernel/db/values/PvCmColor.h"
#include "kernel/runtime/PvArray.h"

/// Every filed property, with the values of a new style. The file's groups number them: 0 the flags, 1 the
/// identifiers and their symbols, 2 the cutting line, 3 the label, 4 the hatch of the section.
struct PvSectionViewStyleProperties {
    bool operator==(const PvSectionViewStyleProperties&) const = default;

    std::int32_t flags = 76;
    PvViewStyleIdentifier identifier;
    PvDbObjectId firstSymbolBlockId;
    PvDbObjectId secondSymbolBlockId;
    PvCmColor symbolColor;
    double symbolSize = 0.24;
    PvString excludeCharacters = u"I, O, Q, S, X, Z";
    double group1DistanceA = 0.48;
    std::int32_t group1ModeA = 3;
    double group1DistanceB = 0.18;
    std::int32_t group1ModeB = 1;
    PvViewStyleLine firstLine;
    PvViewStyleLine secondLine{.lineweight = 50};
    double group2DistanceA = 0.24;
    double group2DistanceB = 0.0;
    double group2DistanceC = 0.24;
    PvViewStyleLabel label;
    PvCmColor hatchColor;
    PvCmColor hatchBackgroundColor{PvCmColor::Method::None};
    PvString hatchPattern = u"ANSI31";
    double hatchScale = 1.0;
    std::int32_t group4Number = 0;
    bool group4FlagA = false;
    bool group4FlagB = false;
    /// In radians.
    PvArray<double> hatchAngles;
};

/// Held in the dictionary "ACAD_SECTIONVIEWSTYLE"; CVIEWSECTIONSTYLE names the current one.
class PvDbSectionViewStyle : public PvDbModelDocViewStyle
{
    PV_DECLARE_CLASS(PvDbSectionViewStyle, PvDbModelDocViewStyle);

    PvDbSectionViewStyle() = default;

    const PvSectionViewStyleProperties& properties() const { return checked(m_properties); }
    void setProperties(const PvSectionViewStyleProperties& properties);

protected:
    void readDwgStyle(PvDbDwgFiler& filer) override;
    void writeDwgStyle(PvDbDwgFiler& filer) const override;
    void readDxfStyle(PvDbDxfFiler& filer) override;
    void writeDxfStyle(PvDbDxfFiler& filer) const override;
    void setStyleDefaults(PvDbDatabase& database) override;
    PvDbObjectId dictionaryId(PvDbDatabase& database) const override;

private:
    PvSectionViewStyleProperties m_properties;
};

using PvDbSectionViewStylePtr = PvSmartPtr<PvDbSectionViewStyle>;
