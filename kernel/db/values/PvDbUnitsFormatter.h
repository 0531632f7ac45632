/// A database's text forms of lengths, angles, points, colours and variable values, in the drawing's own units.
#pragma once

#include "kernel/db/values/PvCmColor.h"
#include "kernel/db/values/PvUnitsFormatter.h"
#include "kernel/geometry/PvGePoint3d.h"

class PvDbDatabase;
class PvResBuf;

/// Reached as `database.feature<PvDbUnitsFormatter>()`. It reads LUNITS, LUPREC, AUNITS, AUPREC, DIMZIN, UNITMODE,
/// ANGBASE, ANGDIR and the UCS each time, so it always follows the drawing.
class PvDbUnitsFormatter
{
public:
    explicit PvDbUnitsFormatter(PvDbDatabase& database) : m_database(database) {}

    PvString formatLinear(double value) const;
    double unformatLinear(PvStringView text) const { return PvUnitsFormatter::unformatLinear(text); }
    PvString formatAngle(double angle) const;
    double unformatAngle(PvStringView text) const { return PvUnitsFormatter::unformatAngle(text); }
    /// An angle from the drawing's zero direction and sense, and back.
    double toUserAngle(double angle) const;
    double fromUserAngle(double angle) const;
    /// x, y and z as lengths, joined by commas; missing coordinates read as 0.
    PvString formatPoint(const PvGePoint3d& point) const;
    PvGePoint3d unformatPoint(PvStringView text) const;
    PvGePoint3d wcsToUcs(const PvGePoint3d& point) const;
    PvGePoint3d ucsToWcs(const PvGePoint3d& point) const;

    /// "BYLAYER", "BYBLOCK", "RGB:r,g,b", an index, or empty for other methods.
    static PvString formatColor(const PvCmColor& color);
    /// Those forms, "r,g,b", and the names of the first seven colours, in any case. InvalidInput for others.
    static PvCmColor unformatColor(PvStringView text);

    /// The text of a value of a variable, by its type.
    PvString formatValue(const PvResBuf& value) const;

private:
    PvUnitsFormatter::Settings linearSettings() const;
    PvUnitsFormatter::Settings angularSettings(unsigned zeros) const;

    PvDbDatabase& m_database;
};
