/// The macro project that a drawing carries: bytes that this system keeps and never runs.
#pragma once

#include "kernel/db/PvDbObject.h"
#include "kernel/runtime/PvArray.h"

/// The project's key in the named objects dictionary.
inline constexpr PvStringView kVbaProjectKey = u"ACAD_VBA";

class PvDbVbaProject : public PvDbObject
{
    PV_DECLARE_CLASS(PvDbVbaProject, PvDbObject);

    const PvBinaryData& projectData() const { return checked(m_data); }
    void setProjectData(PvBinaryData data);

    void readDwgFields(PvDbDwgFiler& filer) override;
    void writeDwgFields(PvDbDwgFiler& filer) const override;
    void readDxfFields(PvDbDxfFiler& filer) override;
    void writeDxfFields(PvDbDxfFiler& filer) const override;

private:
    PvBinaryData m_data;
};
