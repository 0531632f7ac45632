/// A multileader context whose fields are not the defaults, for the class samples of multileaders and their data.
#pragma once

#include "kernel/db/entities/mleaders/PvDbMLeaderAnnotContext.h"

/// One root of two lines and a text content. Everything that DXF files carry.
void fillMLeaderContextSample(PvDbMLeaderAnnotContext& context);
