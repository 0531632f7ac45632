/// The exposure settings that viewports and named views keep in their extension dictionary.
#pragma once

#include "kernel/gi/traits/PvGiToneOperatorParameters.h"

class PvDbObject;

/// Applies the object's xrecord "ADSK_XREC_TONE_OPERATOR_INFO" to `parameters`, and its exposure to `exposure` when
/// given. False, changing nothing, when the object has no such record.
bool pvDbReadToneOperatorInfo(const PvDbObject& object, PvGiToneOperatorParameters& parameters,
                              double* exposure = nullptr);
