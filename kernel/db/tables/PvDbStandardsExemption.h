/// The mark by which a record is left out of the CAD standards checks, which DXF files up to R14 cannot hold.
#pragma once

#include "kernel/db/PvDbConversion.h"
#include "kernel/runtime/PvString.h"

class PvDbObject;

/// The application whose extended data marks a record as exempt from the CAD standards checks.
inline constexpr PvStringView kStandardsExemptionApp = u"ACAD_EXEMPT_FROM_CAD_STANDARDS";

/// Removes the record's exemption before a save to DXF of R14 or older; DWG files and later versions keep it.
void pvDbDropStandardsExemptionForSave(PvDbObject& record, const PvDbConversion& to);
