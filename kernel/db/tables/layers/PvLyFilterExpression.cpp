#include "kernel/db/tables/layers/PvLyFilterExpression.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/tables/layers/PvDbLayerTableRecord.h"
#include "kernel/db/tables/linetypes/PvDbLinetypeTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/layout/PvDbLayout.h"
#include "kernel/layout/viewports/PvDbViewport.h"
#include "kernel/runtime/PvRecursionGuard.h"
#include "kernel/runtime/text/PvWildcard.h"

#include <optional>

namespace {

constexpr PvChar kQuote = u'"';
constexpr PvStringView kAnd = u"AND";
constexpr PvStringView kOr = u"OR";
constexpr PvStringView kComparison = u"==";
/// AND multiplies the terms of its sides, so a short text can stand for an enormous disjunction. No filter that
/// anyone writes comes near this many relations; a text that would is refused as not an expression.
constexpr std::size_t kMostRelations = 4096;

PvStringView trimmedLeft(PvStringView text, PvStringView characters = u" ")
{
    const std::size_t first = text.find_first_not_of(characters);
    return first == PvStringView::npos ? PvStringView() : text.substr(first);
}

PvStringView trimmed(PvStringView text, PvStringView characters = u" ")
{
    text = trimmedLeft(text, characters);
    const std::size_t last = text.find_last_not_of(characters);
    return last == PvStringView::npos ? PvStringView() : text.substr(0, last + 1);
}

bool startsWithNoCase(PvStringView text, PvStringView keyword)
{
    return text.size() >= keyword.size() && pvEqualsNoCase(text.substr(0, keyword.size()), keyword);
}

/// The index of the parenthesis that closes the one that the text starts with; parentheses inside double quotes
/// do not count. Nothing when none closes it.
std::optional<std::size_t> closingParenthesis(PvStringView text)
{
    bool isQuoted = false;
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const PvChar c = text[i];
        if (c == kQuote)
            isQuoted = !isQuoted;
        else if (isQuoted)
            continue;
        else if (c == u'(')
            ++depth;
        else if (c == u')' && depth == 1)
            return i;
        else if (c == u')')
            --depth;
    }
    return std::nullopt;
}

PvLyRelation relationOf(PvStringView text)
{
    const std::size_t comparison = text.find(kComparison);
    const PvStringView property = trimmed(text.substr(0, comparison));
    const PvStringView pattern =
        comparison == PvStringView::npos ? PvStringView() : trimmed(text.substr(comparison + 2), u" \"");
    return {PvString(pattern), PvString(property)};
}

class Parser
{
public:
    /// Parses an expression from `rest` to its end.
    static bool parseExpression(PvStringView text, std::vector<PvLyAndTerm>& terms)
    {
        Parser parser{text};
        if (!parser.parseTerm(terms))
            return false;
        while (!parser.m_rest.empty()) {
            std::vector<PvLyAndTerm> next;
            if (startsWithNoCase(parser.m_rest, kAnd)) {
                parser.m_rest.remove_prefix(kAnd.size());
                if (!parser.parseTerm(next) || !fitsProduct(terms, next))
                    return false;
                terms = crossProduct(terms, next);
            } else if (startsWithNoCase(parser.m_rest, kOr)) {
                // The keyword and the blank that follows it.
                parser.m_rest.remove_prefix(std::min(parser.m_rest.size(), kOr.size() + 1));
                if (!parser.parseTerm(next) || relationCount(terms) + relationCount(next) > kMostRelations)
                    return false;
                terms.insert(terms.end(), next.begin(), next.end());
            } else {
                return false;
            }
        }
        return true;
    }

private:
    explicit Parser(PvStringView text) : m_rest(text) {}

    /// Appends the term's conjunctions to `terms`.
    bool parseTerm(std::vector<PvLyAndTerm>& terms)
    {
        m_rest = trimmedLeft(m_rest);
        std::size_t end = 0;
        if (!m_rest.empty() && m_rest.front() == u'(') {
            const std::optional<std::size_t> closing = closingParenthesis(m_rest);
            // Parentheses nest as deep as the text is long; the shared guard keeps that off the stack.
            const PvRecursionGuard guard("layer filter expression");
            if (!closing || !guard)
                return false;
            const PvStringView inner = m_rest.substr(1, *closing - 1);
            // Empty parentheses hold no condition.
            if (!trimmed(inner).empty() && !parseExpression(inner, terms))
                return false;
            end = *closing;
        } else {
            const std::size_t opening = m_rest.find(kQuote);
            const std::size_t closing = opening == PvStringView::npos ? opening : m_rest.find(kQuote, opening + 1);
            if (closing == PvStringView::npos)
                return false;
            terms.push_back({{relationOf(m_rest.substr(0, closing + 1))}});
            end = closing;
        }
        m_rest = trimmed(m_rest.substr(end + 1));
        return true;
    }

    static std::size_t relationCount(const std::vector<PvLyAndTerm>& terms)
    {
        std::size_t count = 0;
        for (const PvLyAndTerm& term : terms)
            count += term.relations.size();
        return count;
    }

    /// Whether the product of the two stays within kMostRelations: each term of one side is copied once for every
    /// term of the other.
    static bool fitsProduct(const std::vector<PvLyAndTerm>& left, const std::vector<PvLyAndTerm>& right)
    {
        const std::size_t fromLeft = relationCount(left) * right.size();
        const std::size_t fromRight = relationCount(right) * left.size();
        return fromLeft + fromRight <= kMostRelations;
    }

    static std::vector<PvLyAndTerm> crossProduct(const std::vector<PvLyAndTerm>& left,
                                                 const std::vector<PvLyAndTerm>& right)
    {
        std::vector<PvLyAndTerm> product;
        for (const PvLyAndTerm& x : left) {
            for (const PvLyAndTerm& y : right) {
                PvLyAndTerm term = x;
                term.relations.insert(term.relations.end(), y.relations.begin(), y.relations.end());
                product.push_back(std::move(term));
            }
        }
        return product;
    }

    PvStringView m_rest;
};

// Evaluation

PvStringView trueOrFalse(bool value)
{
    return value ? u"True" : u"False";
}

/// The texts under which a lineweight can be named; empty for an unusual value.
std::vector<PvStringView> lineweightTexts(PvLineWeight weight)
{
    switch (static_cast<int>(weight)) {
    case -3: return {u"Default"};
    case -2: return {u"ByBlock"};
    case -1: return {u"ByLayer"};
    case 0: return {u"0", u"0.0", u"0.00"};
    case 5: return {u"0.05"};
    case 9: return {u"0.09"};
    case 13: return {u"0.13"};
    case 15: return {u"0.15"};
    case 18: return {u"0.18"};
    case 20: return {u"0.2", u"0.20"};
    case 25: return {u"0.25"};
    case 30: return {u"0.3", u"0.30"};
    case 35: return {u"0.35"};
    case 40: return {u"0.4", u"0.40"};
    case 50: return {u"0.5", u"0.50"};
    case 53: return {u"0.53"};
    case 60: return {u"0.6", u"0.60"};
    case 70: return {u"0.7", u"0.70"};
    case 80: return {u"0.8", u"0.80"};
    case 90: return {u"0.9", u"0.90"};
    case 100: return {u"1.0", u"1", u"1.00"};
    case 106: return {u"1.06"};
    case 120: return {u"1.2", u"1.20"};
    case 140: return {u"1.4", u"1.40"};
    case 158: return {u"1.58"};
    case 200: return {u"2", u"2.0", u"2.00"};
    case 211: return {u"2.11"};
    default: return {u""};
    }
}

bool matchesLineweight(PvLineWeight weight, PvStringView pattern)
{
    for (const PvStringView text : lineweightTexts(weight)) {
        if (pvMatchWildcard(text, pattern))
            return true;
    }
    return false;
}

PvString colorText(const PvCmColor& color)
{
    if (!color.colorName().isEmpty())
        return color.colorName();
    switch (color.colorMethod()) {
    case PvCmColor::Method::ByLayer: return u"BYLAYER";
    case PvCmColor::Method::ByBlock: return u"BYBLOCK";
    case PvCmColor::Method::ByColor: return pvFormat(u"%d,%d,%d", color.red(), color.green(), color.blue());
    case PvCmColor::Method::ByAci:
    case PvCmColor::Method::ByPen:
    case PvCmColor::Method::Foreground:
    case PvCmColor::Method::ByDgnIndex: return pvFormat(u"%d", color.colorIndex());
    case PvCmColor::Method::None: return u"None";
    default: return {};
    }
}

/// A linetype's name; nothing when the id names another kind of object.
std::optional<PvString> linetypeName(PvDbObjectId id)
{
    const PvDbObjectPtr object = id.safeOpenObject();
    const auto linetype = pvCast<PvDbLinetypeTableRecord>(object);
    return linetype ? std::optional(linetype->getName()) : std::nullopt;
}

/// The viewport whose layer settings the VP properties read; null while model space is shown or the layout has no
/// active viewport.
PvSmartPtr<PvDbViewport> currentViewport(PvDbDatabase* database)
{
    if (!database || database->header().getTILEMODE())
        return nullptr;
    const auto block = database->getPaperSpaceId().safeOpenObject<PvDbBlockTableRecord>();
    const auto layout = block->getLayoutId().safeOpenObject<PvDbLayout>();
    const PvDbObjectId viewportId = layout->activeViewportId();
    if (!viewportId)
        return nullptr;
    return viewportId.safeOpenObject<PvDbViewport>();
}

bool matches(PvStringView text, const PvLyRelation& relation)
{
    return pvMatchWildcard(text, relation.pattern);
}

bool evaluateViewportRelation(const PvLyRelation& relation, const PvDbLayerTableRecord& layer, PvDbDatabase* database)
{
    const PvSmartPtr<PvDbViewport> viewport = currentViewport(database);
    if (!viewport)
        return true;
    const PvDbObjectId viewportId = viewport->objectId();
    const PvStringView property = relation.property;
    if (property == u"VPFROZEN")
        return matches(trueOrFalse(viewport->isLayerFrozenInViewport(layer.objectId())), relation);
    if (property == u"VPCOLOR")
        return matches(layer.viewportColorOverride(viewportId).colorNameForDisplay(), relation);
    if (property == u"VPLINETYPE") {
        const std::optional<PvString> name = linetypeName(layer.viewportLinetypeOverride(viewportId));
        return name && matches(*name, relation);
    }
    if (property == u"VPLINEWEIGHT")
        return matchesLineweight(layer.viewportLineweightOverride(viewportId), relation.pattern);
    return matches(u"", relation);
}

} // namespace

PvResult pvLyParseFilterExpression(PvStringView text, std::vector<PvLyAndTerm>& terms)
{
    std::vector<PvLyAndTerm> parsed;
    if (!Parser::parseExpression(text, parsed))
        return PvResult::InvalidInput;
    terms = std::move(parsed);
    return PvResult::Ok;
}

bool pvLyEvaluateRelation(const PvLyRelation& relation, const PvDbLayerTableRecord& layer, PvDbDatabase* database)
{
    const PvStringView property = relation.property;
    if (property.starts_with(u"VP"))
        return evaluateViewportRelation(relation, layer, database);
    if (property == u"NAME")
        return matches(layer.getName(), relation);
    if (property == u"LOCKED")
        return matches(trueOrFalse(layer.isLocked()), relation);
    if (property == u"PLOTTABLE")
        return matches(trueOrFalse(layer.isPlottable()), relation);
    if (property == u"LINETYPE") {
        const std::optional<PvString> name = linetypeName(layer.linetypeObjectId());
        return name && matches(*name, relation);
    }
    if (property == u"LINEWEIGHT")
        return matchesLineweight(layer.lineweight(), relation.pattern);
    if (property == u"COLOR")
        return matches(colorText(layer.color()), relation);
    if (property == u"OFF")
        return matches(trueOrFalse(layer.isOff()), relation);
    if (property == u"FROZEN")
        return matches(trueOrFalse(layer.isFrozen()), relation);
    if (property == u"PLOTSTYLENAME")
        return matches(layer.plotStyleName(), relation);
    if (property == u"NEWVPFROZEN")
        return matches(trueOrFalse(layer.isFrozenInNewViewports()), relation);
    return true;
}

bool PvLyBoolExpr::evaluate(const PvDbLayerTableRecord& layer, PvDbDatabase* database) const
{
    if (m_terms.empty())
        return true;
    // Every relation is evaluated, as their errors must show whatever the others give.
    bool any = false;
    for (const PvLyAndTerm& term : m_terms) {
        bool all = true;
        for (const PvLyRelation& relation : term.relations)
            all = pvLyEvaluateRelation(relation, layer, database) && all;
        any = all || any;
    }
    return any;
}
