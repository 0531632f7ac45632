/// The names of styles that dictionaries hold: a style's name is the key of its entry in its owner dictionary.
#pragma once

#include "kernel/db/PvDbObjectId.h"
#include "kernel/runtime/PvString.h"

class PvDbObject;

/// Throws OwnerNotSet for a style without owner and InvalidOwnerObject for one whose owner is no dictionary.
PvString pvDbStyleName(const PvDbObject& style);
/// Renames the style's entry; the owner errors as above, and InvalidInput when another style has the name or it is
/// refused. Its own name changes nothing.
void pvDbRenameStyle(PvDbObject& style, PvStringView name);
/// Puts a style that is not resident yet into the dictionary under the name, and answers its id.
/// InvalidInput for an empty name.
PvDbObjectId pvDbAddStyle(PvDbObject& style, PvDbObjectId dictionary, PvStringView name);
