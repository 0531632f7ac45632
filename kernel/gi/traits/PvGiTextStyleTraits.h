/// What a text style record fills when it sets its attributes.
#pragma once

#include "kernel/gi/PvGiTextStyle.h"
#include "kernel/gi/traits/PvGiDrawableTraits.h"

struct PvGiTextStyleTraits : PvGiDrawableTraits {
    PvGiTextStyle textStyle;
};
