#include "kernel/db/variables/PvDbVarRule.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/variables/PvDbSysVarError.h"
#include "kernel/db/variables/PvDbVarValue.h"

namespace {

constexpr double kJogAngleTolerance = 1e-10;

/// One of five figures, with or without a circle and a square around it.
bool isPointMode(int mode)
{
    constexpr int kCircle = 32;
    constexpr int kSquare = 64;
    constexpr int kLastFigure = 4;
    return mode >= 0 && (mode & ~(kCircle | kSquare)) <= kLastFigure;
}

bool isWithin(double value, double lower, double upper)
{
    return value >= lower && value <= upper;
}

/// A table owns its records, including those that it does not list, such as model space and the ByLayer linetype.
bool tableHas(PvDbObjectId table, PvDbObjectId id)
{
    return table && !id.isErased() && id.stub()->owner() == table.stub();
}

bool dictionaryHas(PvDbDatabase& database, PvDbWellKnown dictionary, PvDbObjectId id)
{
    return database.getDictionaryId(dictionary, true).safeOpenObject<PvDbDictionary>()->has(id);
}

bool containerHas(PvDbDatabase& database, PvDbVarContainer container, PvDbObjectId id)
{
    using enum PvDbVarContainer;
    switch (container) {
    case Block: return tableHas(database.getBlockTableId(), id);
    case DimStyle: return tableHas(database.getDimStyleTableId(), id);
    case Layer: return tableHas(database.getLayerTableId(), id);
    case Linetype: return tableHas(database.getLinetypeTableId(), id);
    case TextStyle: return tableHas(database.getTextStyleTableId(), id);
    case Ucs: return tableHas(database.getUCSTableId(), id);
    case DetailViewStyle: return dictionaryHas(database, PvDbWellKnown::DetailViewStyleDictionary, id);
    case Material: return dictionaryHas(database, PvDbWellKnown::MaterialDictionary, id);
    case MLeaderStyle: return dictionaryHas(database, PvDbWellKnown::MLeaderStyleDictionary, id);
    case MLineStyle: return dictionaryHas(database, PvDbWellKnown::MLStyleDictionary, id);
    case PlotStyleName: return dictionaryHas(database, PvDbWellKnown::PlotStyleNameDictionary, id);
    case SectionViewStyle: return dictionaryHas(database, PvDbWellKnown::SectionViewStyleDictionary, id);
    case TableStyle: return dictionaryHas(database, PvDbWellKnown::TableStyleDictionary, id);
    case VisualStyle: return dictionaryHas(database, PvDbWellKnown::VisualStyleDictionary, id);
    }
    return false;
}

bool acceptsId(const PvDbVarRule& rule, PvDbObjectId id, PvDbDatabase* database)
{
    // Alone among the variables that may be null, a text style needs a database even then.
    if (id.isNull() && rule.test == PvDbVarRule::Test::IdOrNull)
        return database || rule.container != PvDbVarContainer::TextStyle;

    PvDbDatabase* home = database ? database : id.database();
    return home && containerHas(*home, rule.container, id);
}

} // namespace

bool PvDbVarRule::accepts(const PvDbVarValue& value, PvDbDatabase* database) const
{
    if (!value.isFinite())
        return false;

    switch (test) {
    case Test::Any: return true;
    case Test::Range: return isWithin(value.as<double>(), lower, upper);
    case Test::NotNegative: return value.as<double>() >= 0;
    case Test::Positive: return value.as<double>() > 0;
    case Test::PointMode: return isPointMode(value.as<int>());
    case Test::JogAngle: return isWithin(value.as<double>(), lower - kJogAngleTolerance, upper + kJogAngleTolerance);
    case Test::LineWeight: return pvIsValidLineWeight(value.as<PvLineWeight>());
    case Test::Id:
    case Test::IdOrNull: return acceptsId(*this, value.as<PvDbObjectId>(), database);
    }
    return false;
}

void PvDbVarRule::validate(PvStringView name, const PvDbVarValue& value, PvDbDatabase* database) const
{
    if (accepts(value, database))
        return;
    if (test != Test::Range && test != Test::JogAngle)
        throw PvError_InvalidSysvarValue(name);
    if (value.isInteger())
        throw PvError_InvalidSysvarValue(name, static_cast<int>(lower), static_cast<int>(upper));
    throw PvError_InvalidSysvarValue(name, lower, upper);
}
