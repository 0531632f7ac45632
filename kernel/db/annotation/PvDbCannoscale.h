/// CANNOSCALE, the current annotation scale: model space's own, or that of the active viewport of a paper layout,
/// which keeps it in an xrecord. A drawing without layouts keeps it in model space.
#pragma once

#include "kernel/db/annotation/PvDbAnnotationScale.h"

/// The key, in a viewport's extension dictionary, of the xrecord that names its annotation scale.
inline constexpr PvStringView kViewportAnnotationScaleKey = u"ASDK_XREC_ANNOTATION_SCALE_INFO";

/// The key of the xrecord with which older versions mark what they made for one scale of annotative objects.
inline constexpr PvStringView kAnnotationScaleInfoKey = u"ASDK_XREC_ANNO_SCALE_INFO";

/// What an object's xrecord "ASDK_XREC_ANNO_SCALE_INFO" names: the scale, then what the object stands in for.
struct PvDbAnnoScaleInfo {
    PvDbObjectId scaleId;
    PvDbObjectId nextId;
};

/// The first two ids of the record; null ids where it has none.
PvDbAnnoScaleInfo pvDbReadAnnoScaleInfo(const PvDbObject& object);

/// The scale of the scale list that is flagged as the unit scale, or null.
PvSmartPtr<PvDbScale> pvDbUnitScale(PvDbDatabase& database);

/// The annotation scale that the object's xrecord of that key names by its last scale entry; without one, the unit
/// scale of the list, or "1:1". Null for an object that is not resident, or a name that no annotation scale has.
PvDbAnnotationScalePtr pvDbAnnotationScaleFromXrecord(PvDbObject& object, PvStringView key);
/// Names the scale entry of the scale's name in the object's xrecord. InvalidInput, writing nothing, when the scale
/// list has no scale of that name.
PvResult pvDbAnnotationScaleToXrecord(PvDbObject& object, PvStringView key, const PvDbAnnotationScale& scale);

/// The scale of the model space while TILEMODE is on; otherwise that of the current layout's active viewport, or
/// model space's when the layout has none.
PvDbAnnotationScalePtr pvDbGetCannoscale(PvDbDatabase& database);
/// Sends the scale where `pvDbGetCannoscale` takes it from; while a file is read, always to model space.
void pvDbSetCannoscale(PvDbDatabase& database, const PvDbAnnotationScale& scale);
/// CANNOSCALE set by name. PvError_InvalidSysvarValue for a name that no annotation scale has.
void pvDbSetSysVarCannoscale(PvDbDatabase& database, PvStringView scaleName);

/// What model-space linetypes are divided by: the factor of model space's annotation scale while TILEMODE and
/// MSLTSCALE are on, else 1; also 1 when that scale has no factor, or one within 1e-10 of zero.
double pvDbAnnotationLinetypeScale(PvDbDatabase& database);
