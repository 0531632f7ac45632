/// The language in which a layer filter selects layers: comparisons of a layer property with a wildcard pattern,
/// joined by AND and OR, as in
///
///     NAME=="A*" AND (COLOR=="1" OR COLOR=="2")
///
/// AND and OR have equal precedence and group from the left. The parsed form is a disjunction of conjunctions.
#pragma once

#include "kernel/runtime/PvResult.h"
#include "kernel/runtime/PvString.h"

#include <vector>

class PvDbDatabase;
class PvDbLayerTableRecord;

/// One comparison: the property's text must match the pattern.
struct PvLyRelation {
    PvString pattern;
    PvString property;
};

/// True when every relation is; true when it has none.
struct PvLyAndTerm {
    std::vector<PvLyRelation> relations;
};

/// True when any term is; true when it has no terms.
class PvLyBoolExpr
{
public:
    explicit PvLyBoolExpr(std::vector<PvLyAndTerm> terms) : m_terms(std::move(terms)) {}

    const std::vector<PvLyAndTerm>& terms() const { return m_terms; }
    /// Opens what the properties name with safeOpenObject, whose errors pass on. `database` may be null: then the
    /// relations on the properties of the current viewport hold.
    bool evaluate(const PvDbLayerTableRecord& layer, PvDbDatabase* database) const;

private:
    std::vector<PvLyAndTerm> m_terms;
};

/// Ok, or InvalidInput for text that is not an expression, when `terms` is left as it was.
PvResult pvLyParseFilterExpression(PvStringView text, std::vector<PvLyAndTerm>& terms);

/// Whether the layer's property matches the pattern; a property that the language does not name holds.
bool pvLyEvaluateRelation(const PvLyRelation& relation, const PvDbLayerTableRecord& layer, PvDbDatabase* database);
