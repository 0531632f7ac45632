/// The wildcard language of drawings, used by layer filters, selection filters and pattern files.
#pragma once

#include "kernel/runtime/PvString.h"

/// Whether the whole text matches the pattern, ignoring the case of A to Z.
///
///     *  any run    ?  any character    #  a digit    @  a letter    .  neither a digit nor a letter
///     [a-cx]  one of    [~a-cx]  none of    `c  c itself    A,B  A or B    ~A  not A
///
/// Takes at most the product of the two lengths in steps.
bool pvMatchWildcard(PvStringView text, PvStringView pattern);
