/// The encoding in which dimension styles and dimensions keep, in extended data, the variables that a file version
/// lacks: behind the application's name, pairs of a 1070 group code and its value.
#pragma once

class PvResBuf;

/// The value item that follows the code in an application's chain (led by its 1001), or null.
const PvResBuf* pvFindRoundTripValue(const PvResBuf* chain, int code);
