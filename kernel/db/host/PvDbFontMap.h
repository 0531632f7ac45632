/// The one font map of the process, read from the file that the host names.
#pragma once

#include "kernel/runtime/PvString.h"

class PvDbHostAppServices;

/// The name that the font map puts in place of `name`; empty for none. Until a map has been read, each call tries to
/// read the host's file again, so that a file made later is found. `fullResolution` follows chains of names.
PvString pvMapFontName(PvStringView name, const PvDbHostAppServices& host, bool fullResolution);

/// Forgets the map; the next call reads the file again.
void pvReleaseFontMapper();
