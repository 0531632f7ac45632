/// Saving to a format older than an object's class: a proxy that carries the object's data takes its place.
#pragma once

#include "kernel/db/PvDbObject.h"

class PvDbDxfFiler;
class PvResBuf;

/// A new proxy, not resident, that stands for the object's class and keeps the object's DWG fields as a file of
/// `version` holds them: a proxy entity for an entity, with its properties and recorded graphics. From R2007 on the
/// texts are kept apart, as a record's text stream holds them; an object whose own common fields hold texts then
/// throws NotApplicable.
PvDbObjectPtr pvCreateProxyReplacement(const PvDbObject& object, DwgVersion version);

/// Writes into a DXF file, in the place of `object`, such a proxy of it, whose groups `groups` holds as the proxy
/// writes them in memory, outside the drawing: from its DXF name on, without a handle or an owner, its class by name.
/// The file gets the DXF name; the object's handle, reactors, extension dictionary and owner, then 67 = 1 when the
/// object lies in a paper space (its owner, or one that following owners reaches, is a paper space block); the
/// proxy's other groups item by item, its class name (1) given as the number of that class in the drawing's class list
/// (91: 500 and its place in the list, the first whose name matches without regard to case; 500 for a name that the
/// list lacks); and the object's extended data.
void pvDbWriteDxfProxyInPlaceOf(PvDbDxfFiler& file, const PvResBuf& groups, const PvDbObject& object);

/// The rule of the classes that files before R2000 keep only as proxies. R12 files lose them, and so do R13 and R14
/// files while the host keeps no round-trip data.
bool pvDbIsLostInOlderSave(const PvDbObject& object, const PvDbConversion& to);
/// R13 and R14 DXF files keep them as proxies while the host keeps round-trip data; DWG files as they are then.
PvDbObject::Replacement pvDbProxyForOlderSave(const PvDbObject& object, const PvDbConversion& to);
