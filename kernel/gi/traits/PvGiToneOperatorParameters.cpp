#include "kernel/gi/traits/PvGiToneOperatorParameters.h"

PV_DEFINE_CLASS(PvGiToneOperatorParameters);
