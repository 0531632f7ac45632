/// The dimension variables that a dimension, a leader or a tolerance frame overrides of its style, for itself alone.
#pragma once

#include "kernel/db/values/PvResBuf.h"
#include "kernel/db/variables/PvDbVar.h"

class PvDbAuditInfo;
class PvDbDimStyleTableRecord;
class PvDbObject;

// The overrides are a section of the entity's extended data under "ACAD":
//   1000 "DSTYLE", 1002 "{", then pairs of a 1070 group code and its value, 1002 "}".
// The group codes are those of the variable list; a value is a 1070, 1040, 1000 or 1005 (a handle) by the variable's
// kind. Readers find the section by its "{" alone. Nothing here compares an override with the style's value.

inline constexpr PvStringView kPvDimOverridesApp = u"ACAD";

/// The "{" that opens the section in a chain of extended data, or null.
PvResBuf* pvFindDimOverrideSection(PvResBuf* chain);
/// The value of a group in the section that `open` opens, or null. A stray item ends the section.
PvResBuf* pvFindDimOverrideValue(PvResBuf* open, int group);

/// A copy of the entity's override of a group, or null.
PvResBufPtr pvGetDimOverride(const PvDbObject& entity, int group);
bool pvHasDimOverride(const PvDbObject& entity, PvDbVar var);
/// Overwrites the pair of the group in place, or puts a new pair first in the section, which is made when missing.
void pvSetDimOverride(PvDbObject& entity, int group, PvResBufPtr value);
/// Throws BadDxfSequence for a stray item in the section before the group is found.
void pvRemoveDimOverride(PvDbObject& entity, int group);

/// The entity's override of a group, else its style's value. A style that does not open stands for the standard
/// style of the entity's database; without a database that throws NoDatabase.
PvResBufPtr pvGetDimVarValue(const PvDbObjectId& style, int group, const PvDbObject& entity);
PvResBufPtr pvGetDimStyleValue(const PvDbObjectId& style, int group, PvDbDatabase* database);

/// The block of an arrowhead, for group 342, 343 or 344: the entity's override by handle, or by name in the older
/// groups 5, 6 and 7, else the style's.
PvDbObjectId pvGetDimArrowBlock(const PvDbObjectId& style, const PvDbObject& entity, int group);

/// Copies the style (the standard one for a null id) and the entity's overrides into `target`. Answers
/// InvalidResBufWithDimensionStyleData when a value of the wrong type was passed over.
PvResult pvApplyDimOverrides(const PvDbObjectId& style, const PvDbObject& entity, PvDbDimStyleTableRecord& target);

/// Builds the blocks of the arrowheads that the entity's overrides name in the older form, by name, where the
/// drawing has none of that name yet, as reading its overrides would.
void pvBuildArrowBlocksNamedByOverrides(const PvDbObjectId& style, const PvDbObject& entity);

/// The variables that the entity draws with, in a record that need belong to no database. Tells the host of an
/// override of the wrong type.
void pvGetEffectiveDimVars(const PvDbObjectId& style, const PvDbObject& entity, PvDbDimStyleTableRecord& record);
/// Rewrites the section to hold exactly the variables in which `record` differs from the style, in the list's order,
/// directly behind the application's name.
void pvWriteDimOverrides(const PvDbObjectId& style, PvDbObject& entity, const PvDbDimStyleTableRecord& record);

/// Reports a style that does not open as a dimension style. A fixing audit, having opened the entity for write, gives
/// it the drawing's standard style and answers true.
bool pvAuditDimStyleId(PvDbAuditInfo& info, PvDbObject& entity, PvDbObjectId& style);

/// Reports each override of the wrong type, which a fixing audit sets to its default, and a damaged section, which
/// costs the entity its "ACAD" data.
void pvAuditDimOverrides(PvDbAuditInfo& info, PvDbObjectId entity);
/// The same for an entity that the audit has open, for write when it fixes what it finds.
void pvAuditDimOverrides(PvDbAuditInfo& info, PvDbObject& entity);

/// What the annotation scales of dimensions and the arrow of a leader ask of an entity.
inline bool pvHasDimatfitOverride(const PvDbObject& entity)
{
    return pvHasDimOverride(entity, PvDbVar::Dimatfit);
}
inline bool pvHasDimldrblkOverride(const PvDbObject& entity)
{
    return pvHasDimOverride(entity, PvDbVar::Dimldrblk);
}
inline bool pvHasDimsoxdOverride(const PvDbObject& entity)
{
    return pvHasDimOverride(entity, PvDbVar::Dimsoxd);
}
inline bool pvHasDimtixOverride(const PvDbObject& entity)
{
    return pvHasDimOverride(entity, PvDbVar::Dimtix);
}
inline bool pvHasDimtmoveOverride(const PvDbObject& entity)
{
    return pvHasDimOverride(entity, PvDbVar::Dimtmove);
}
inline bool pvHasDimtoflOverride(const PvDbObject& entity)
{
    return pvHasDimOverride(entity, PvDbVar::Dimtofl);
}
