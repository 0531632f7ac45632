/// How an object keeps an outside file that it needs registered with its drawing.
#pragma once

#include "kernel/runtime/PvString.h"

class PvDbDatabase;

/// The kinds of dependency, under which objects register their files.
namespace PvFileDependencyFeature {
inline constexpr PvStringView kXRef = u"Acad:XRef";
inline constexpr PvStringView kImage = u"Acad:Image";
inline constexpr PvStringView kText = u"Acad:Text";
inline constexpr PvStringView kPlotConfig = u"Acad:PlotConfig";
inline constexpr PvStringView kPlotStyle = u"Acad:PlotStyle";
} // namespace PvFileDependencyFeature

/// An object's reference to an outside file: it keeps the file registered while the object lives in a database.
class PvFileDependencyRef
{
public:
    explicit PvFileDependencyRef(PvStringView feature) : m_feature(feature) {}

    /// Registers the name, releasing the one registered before; an empty name registers nothing.
    void update(PvDbDatabase* database, PvStringView fileName);
    void release(PvDbDatabase* database);
    const PvString& fileName() const { return m_fileName; }

private:
    PvStringView m_feature;
    PvString m_fileName;
};
