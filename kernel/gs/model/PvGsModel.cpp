#include "kernel/gs/model/PvGsModel.h"

PV_DEFINE_CLASS(PvGsModel);
