/// What a dimension keeps in extended data of its own applications, named "ACAD_DSTYLE_" and the property: some
/// properties have no other place, and older file versions keep there the variables that their records lack.
#pragma once

#include "kernel/db/PvDbObjectId.h"
#include "kernel/geometry/PvGePoint3d.h"
#include "kernel/runtime/PvString.h"

class PvDbDimension;
class PvDbEntity;

/// Inspection data, which the recompute shows around the text: off, no flags and no texts when absent.
bool pvGetDimInspection(const PvDbDimension& dimension);
std::int16_t pvGetDimInspectionFlags(const PvDbDimension& dimension);
PvString pvGetDimInspectionText1(const PvDbDimension& dimension);
PvString pvGetDimInspectionText2(const PvDbDimension& dimension);

/// The jog symbol of a linear dimension, and its height as a factor of the text's.
bool pvGetDimJogSymbolOn(const PvDbDimension& dimension);
PvGePoint3d pvGetDimJogSymbolPosition(const PvDbDimension& dimension);
double pvGetDimJogSymbolHeight(const PvDbDimension& dimension);
/// Shows the jog symbol there. Throws NoDatabase for a dimension of none, which has nowhere to register the
/// application.
void pvSetDimJogSymbolPosition(PvDbDimension& dimension, const PvGePoint3d& position);

/// The extension arcs of angular and radial dimensions, angles in radians.
bool pvGetDimAngularExtArcOn(const PvDbDimension& dimension);
bool pvGetDimRadialExtArcOn(const PvDbDimension& dimension);
double pvGetDimRadialExtArcStartAngle(const PvDbDimension& dimension);
double pvGetDimRadialExtArcEndAngle(const PvDbDimension& dimension);

/// Whether the text is aligned with the dimension line; the style says so where the dimension does not.
bool pvGetRoundTripDimtaln(const PvDbDimension& dimension);

/// Whether the entity lies on the layer of dimensional constraints, whose name is matched exactly.
bool pvDimIsOnConstraintsLayer(const PvDbEntity& entity);
