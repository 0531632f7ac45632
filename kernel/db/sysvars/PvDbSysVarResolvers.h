/// The resolvers of system variables whose stored form differs from the form users see: switches and bytes as
/// numbers, code pages by name, colours and decimal separators as text, objects by the names of their records.
#pragma once

#include "kernel/db/sysvars/PvSysVarInfo.h"

class PvDbObjectId;

// Each is a PvSysVarResolver. Every direction other than ToStored turns the stored form into the outside one. A
// branch that finds no value throws before it touches the buffer, but for the colour, whose restype changes first.

/// A bool (290) as the 16-bit 0 or 1; back, any other number is refused with the limits 0 and 1.
void pvDbResolveSwitch(PvDbDatabase* database, PvResBuf& value, PvSysVarDirection direction);
/// A byte (280) as a 16-bit number from 0 to 255; back, the low byte, unchecked.
void pvDbResolveInt8(PvDbDatabase* database, PvResBuf& value, PvSysVarDirection direction);
/// A code page's number as its name in capitals; back, an unknown name is 0. InvalidInput for a number without one.
void pvDbResolveCodePage(PvDbDatabase* database, PvResBuf& value, PvSysVarDirection direction);
/// A colour (5011) as the units formatter writes it, and back as it reads it.
void pvDbResolveColor(PvDbDatabase* database, PvResBuf& value, PvSysVarDirection direction);
/// A character's code as a text of that one character; back, an escape counts as one. InvalidInput for none or two.
void pvDbResolveDecimalSeparator(PvDbDatabase* database, PvResBuf& value, PvSysVarDirection direction);

// Ids (330) as the names of their records. Back, a name that is not there is InvalidInput, unless it is the default:
// "." for the null block and UCS, "Standard" for table and multileader styles, "Metric50" or "Imperial24" by
// MEASUREMENT for detail and section view styles. Forward, a dictionary shows the null id as its default.

/// Also drops the "_" before the name of an arrowhead, "_ClosedBlank" showing as "ClosedBlank"; not back.
void pvDbResolveBlock(PvDbDatabase* database, PvResBuf& value, PvSysVarDirection direction);
void pvDbResolveTextStyle(PvDbDatabase* database, PvResBuf& value, PvSysVarDirection direction);
void pvDbResolveLayer(PvDbDatabase* database, PvResBuf& value, PvSysVarDirection direction);
void pvDbResolveLinetype(PvDbDatabase* database, PvResBuf& value, PvSysVarDirection direction);
void pvDbResolveDimStyle(PvDbDatabase* database, PvResBuf& value, PvSysVarDirection direction);
void pvDbResolveUcs(PvDbDatabase* database, PvResBuf& value, PvSysVarDirection direction);
/// A name that no style has is the null id, without an error.
void pvDbResolveMlineStyle(PvDbDatabase* database, PvResBuf& value, PvSysVarDirection direction);
void pvDbResolveMaterial(PvDbDatabase* database, PvResBuf& value, PvSysVarDirection direction);
void pvDbResolveVisualStyle(PvDbDatabase* database, PvResBuf& value, PvSysVarDirection direction);
void pvDbResolveTableStyle(PvDbDatabase* database, PvResBuf& value, PvSysVarDirection direction);
void pvDbResolveMLeaderStyle(PvDbDatabase* database, PvResBuf& value, PvSysVarDirection direction);
void pvDbResolveDetailViewStyle(PvDbDatabase* database, PvResBuf& value, PvSysVarDirection direction);
void pvDbResolveSectionViewStyle(PvDbDatabase* database, PvResBuf& value, PvSysVarDirection direction);
/// CETRANSPARENCY, whose getter gives its text already.
void pvDoNothing(PvDbDatabase* database, PvResBuf& value, PvSysVarDirection direction);

/// The shared lookups: in a symbol table, where `defaultName` only stands for the null id when read back, and in a
/// dictionary, where it does so both ways. NotThatKindOfClass when `container` is neither.
void pvDbResolveSymbolRecord(PvDbObjectId table, PvResBuf& value, PvSysVarDirection direction,
                             const char16_t* defaultName = nullptr);
void pvDbResolveDictionaryEntry(PvDbObjectId dictionary, PvResBuf& value, PvSysVarDirection direction,
                                const char16_t* defaultName = nullptr);
