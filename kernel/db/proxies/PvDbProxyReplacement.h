/// Saving to a format older than an object's class: a proxy that carries the object's data takes its place.
#pragma once

#include "kernel/db/PvDbObject.h"

/// A new proxy, not resident, that stands for the object's class and keeps the object's DWG fields as a file of
/// `version` holds them: a proxy entity for an entity, with its properties and recorded graphics. From R2007 on the
/// texts are kept apart, as a record's text stream holds them; an object whose own common fields hold texts then
/// throws NotApplicable.
PvDbObjectPtr pvCreateProxyReplacement(const PvDbObject& object, DwgVersion version);

/// The rule of the classes that files before R2000 keep only as proxies. R12 files lose them, and so do R13 and R14
/// files while the host keeps no round-trip data.
bool pvDbIsLostInOlderSave(const PvDbObject& object, const PvDbConversion& to);
/// R13 and R14 DXF files keep them as proxies while the host keeps round-trip data; DWG files as they are then.
PvDbObject::Replacement pvDbProxyForOlderSave(const PvDbObject& object, const PvDbConversion& to);
