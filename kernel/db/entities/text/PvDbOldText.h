/// Texts that files before 2007 stored as bytes of the drawing's code page, though their font reads another.
#pragma once

#include "kernel/db/PvDbObjectId.h"
#include "kernel/runtime/PvString.h"
#include "kernel/runtime/text/PvAnsiString.h"

class PvDbDatabase;

/// The text as the font of `textStyleId` (the drawing's standard style if that does not open) shows it: its bytes
/// in the drawing's code page, read in the code page of the style's font. A text that switches fonts or holds
/// escapes already says what it means, and a font of no known code page reads the drawing's: those stay as they are.
PvString pvDbAnsiToMText(const PvString& text, const PvDbDatabase& database, PvDbObjectId textStyleId);
/// Multiline contents that a file before 2007 held as bytes of the drawing's code page, read as their fonts read
/// them: without font codes, in the code page of the style's big font when some byte leads a character of it;
/// with them, each font code and what follows it up to a "}" or the next font code in the code page of the code's
/// "|c" character set. Contents with "\U+" or "\M+" escapes and no font code stay as they are.
PvString pvDbMTextConvertForStyle(const PvString& contents, const PvDbDatabase& database, PvDbObjectId textStyleId);
/// The same for a single-line text, whose TrueType fonts read the drawing's code page: only a big font reads its own.
PvString pvDbAnsiInBigFont(const PvString& text, const PvDbDatabase& database, PvDbObjectId textStyleId);
/// The other way: the bytes that a file before 2007 keeps for the text, in the drawing's code page, so that the font
/// of `textStyleId` shows the text's characters. Format codes stay.
PvAnsiString pvDbMTextToAnsi(PvStringView text, const PvDbDatabase& database, PvDbObjectId textStyleId);
