/// A named drawing scale of the drawing's scale list: so many paper units for so many drawing units.
#pragma once

#include "kernel/db/PvDbObject.h"

/// Held in the dictionary "ACAD_SCALELIST" under a key that is not its name.
class PvDbScale : public PvDbObject
{
    PV_DECLARE_CLASS(PvDbScale, PvDbObject);

    const PvString& scaleName() const { return checked(m_name); }
    void setScaleName(const PvString& name);
    double paperUnits() const { return checked(m_paperUnits); }
    void setPaperUnits(double units);
    double drawingUnits() const { return checked(m_drawingUnits); }
    void setDrawingUnits(double units);
    /// Paper units for one drawing unit; 0 when there are no drawing units.
    double scaleFactor() const;
    /// The list's own 1:1.
    bool isUnitScale() const { return checked(m_isUnitScale); }
    void setIsUnitScale(bool on);
    /// Read from a DWG file that marks the scale so; never written back.
    bool isTemporary() const { return checked(m_isTemporary); }
    void setIsTemporary(bool on);

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

    /// A clone joins a scale list under a name of its own, or an equal scale of the list stands for it (below).
    void appendToOwner(PvDbIdMapPair& pair, PvDbObject& owner, PvDbIdMapping& mapping) override;

protected:
    /// R12 files have no scales; R13 and R14 files keep them as proxies, and only in DXF while SAVEROUNDTRIP is on.
    void doDecomposeForSave(const PvDbConversion& to) override;
    Replacement replacementForSave(const PvDbConversion& to) override;

private:
    PvString m_name;
    double m_paperUnits = 1;
    double m_drawingUnits = 1;
    bool m_isUnitScale = false;
    bool m_isTemporary = false;
};

using PvDbScalePtr = PvSmartPtr<PvDbScale>;

/// Fills the scale list with the 33 scales that every new drawing has, creating the list if it is missing. A list
/// that holds anything is left as it is. Answers the list's id.
PvDbObjectId pvDbCreateDefaultScaleList(PvDbDatabase& database);

/// Where a scale's name stands in a scale list.
struct PvDbUniqueScaleName {
    /// The name itself when it is free; else the name numbered "name(2)", "name(3)", ... up to the first free one.
    PvString name;
    /// The first scale met on the way whose name was taken and whose units equal those of the scale being placed.
    PvDbObjectId equalScale;
    bool isTaken = false;
};

/// Names compare exactly, case and all; the numbering always builds on the given name. An entry of the list that is
/// not a scale throws NotThatKindOfClass.
PvDbUniqueScaleName pvDbFindUniqueScaleName(const PvString& name, const PvDbDictionary& scaleList,
                                            const PvDbScale& placed);
