/// Saving to a format older than an object's class: a proxy that carries the object's data takes its place.
#pragma once

#include "kernel/db/PvDbObject.h"

/// A new proxy, not resident, that stands for the object's class and keeps the object's DWG fields as a file of
/// `version` holds them: a proxy entity for an entity, with its properties and recorded graphics. For versions before
/// R2007, whose records keep their texts among the other fields.
PvDbObjectPtr pvCreateProxyReplacement(const PvDbObject& object, DwgVersion version);
