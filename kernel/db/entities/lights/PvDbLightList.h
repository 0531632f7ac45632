/// The list of a drawing's lights by handle and name, as files keep it.
#pragma once

#include "kernel/db/PvDbObject.h"

#include <vector>

/// Nothing reads or changes it: it holds what the file held. The handles are values, not references, so a light that
/// is gone stays listed.
class PvDbLightList : public PvDbObject
{
    PV_DECLARE_CLASS(PvDbLightList, PvDbObject);

public:
    struct Entry {
        PvDbHandle lightHandle;
        PvString lightName;

        bool operator==(const Entry&) const = default;
    };

    std::int32_t classVersion() const { return checked(m_classVersion); }
    const std::vector<Entry>& lights() const { return checked(m_lights); }
    void setLights(std::int32_t classVersion, std::vector<Entry> lights);

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

protected:
    /// Files before the 2004 format keep it only while SAVEROUNDTRIP is on; R12 files never.
    void doDecomposeForSave(const PvDbConversion& to) override;

private:
    std::int32_t m_classVersion = 0;
    std::vector<Entry> m_lights;
};
