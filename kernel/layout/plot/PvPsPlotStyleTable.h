/// A plot style table: how objects are plotted, by their colour (.ctb) or by a style that they name (.stb).
#pragma once

#include "kernel/gi/traits/PvPsPlotStyleData.h"
#include "kernel/runtime/PvArray.h"
#include "kernel/runtime/PvString.h"

#include <unordered_map>

struct PvPsPlotStyle {
    PvString name;
    PvString localizedName;
    PvString description;
    /// As in the file: the lineweight is a number into the table's custom lineweights.
    PvPsPlotStyleData data;

    bool operator==(const PvPsPlotStyle&) const = default;
};

class PvPsPlotStyleTable
{
public:
    PvString description;
    double scaleFactor = 0;
    bool applyFactor = false;
    bool customLineweightDisplayUnits = false;
    /// Whether style i is that of colour index i + 1.
    bool aciTableAvailable = false;
    /// In millimetres.
    PvArray<double> customLineweights{0.0,  0.05, 0.09, 0.1, 0.13, 0.15, 0.18, 0.2,  0.25, 0.3, 0.35, 0.4, 0.45, 0.5,
                                      0.53, 0.6,  0.65, 0.7, 0.8,  0.9,  1.0,  1.06, 1.2,  1.4, 1.58, 2.0, 2.11};

    const PvArray<PvPsPlotStyle>& plotStyles() const { return m_styles; }
    /// The first with that localized name, in any letter case; null if there is none.
    const PvPsPlotStyle* findPlotStyle(const PvString& name) const;

    void appendPlotStyle(PvPsPlotStyle style);
    /// Appends one with default settings. Without a name it is "Style" and its number.
    void createPlotStyle(PvString name);
    /// Throws InvalidInput for an unknown name.
    void removePlotStyle(const PvString& name);
    /// Makes the named styles the table's, in that order. Unless all of them are there, nothing changes.
    void mapAciStyles(std::span<const PvString> names);

private:
    void setStyles(PvArray<PvPsPlotStyle> styles);

    PvArray<PvPsPlotStyle> m_styles;
    std::unordered_map<PvString, std::size_t, PvNoCaseHash, PvNoCaseEqual> m_indexByName;
};
