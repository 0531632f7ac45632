/// The DWG and DXF forms of a variant: the definitions of generic textures and the values that materials and their
/// records keep.
#pragma once

#include "kernel/gi/traits/PvGiVariant.h"

class PvDbDwgFiler;
class PvDbDxfFiler;

PvGiVariant pvReadVariantDwg(PvDbDwgFiler& filer);
void pvWriteVariantDwg(PvDbDwgFiler& filer, const PvGiVariant& value);
/// Reads up to the value's closing group; nothing at the end of the subclass.
PvGiVariant pvReadVariantDxf(PvDbDxfFiler& filer);
void pvWriteVariantDxf(PvDbDxfFiler& filer, const PvGiVariant& value);
