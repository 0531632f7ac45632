/// The units of length that a drawing can declare, and the factors between them.
#pragma once

/// Numbered as the header variable INSUNITS numbers them.
enum class PvDbUnits {
    Undefined,
    Inches,
    Feet,
    Miles,
    Millimeters,
    Centimeters,
    Meters,
    Kilometers,
    Microinches,
    Mils,
    Yards,
    Angstroms,
    Nanometers,
    Microns,
    Decimeters,
    Decameters,
    Hectometers,
    Gigameters,
    AstronomicalUnits,
    LightYears,
    Parsecs,
};

/// What turns a length in `from` into a length in `to`; 1 if either is undefined or unknown.
double pvDbUnitsConversionFactor(PvDbUnits from, PvDbUnits to);
