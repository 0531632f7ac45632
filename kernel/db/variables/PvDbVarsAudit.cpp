// The audit of a whole set of variables: the dimension variables of a dimension style or of the header, and the
// header's own variables.
#include "kernel/db/variables/PvDbVarsAudit.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/entities/PvDbEntity.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/mlinestyles/PvDbMlineStyle.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "kernel/db/variables/PvDbDimVars.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/db/variables/PvDbVarInfo.h"
#include "kernel/db/variables/PvDbVarValue.h"
#include "kernel/runtime/PvMessage.h"

namespace {

using Test = PvDbVarRule::Test;

/// Of the colours, the text fill's may be anything.
bool isAuditedColor(const PvDbVarInfo& info)
{
    return info.kind == PvDbVarKind::Color && info.var != PvDbVar::Dimtfillclr;
}

/// The variables whose audit asks more than their setter: a user may set any text size, but the one that a drawing
/// keeps must be above 0.
constexpr std::pair<PvDbVar, PvDbVarRule> kAuditRules[] = {
    {PvDbVar::TEXTSIZE, PvDbVarRule::positive()},
};

const PvDbVarRule& auditRuleOf(const PvDbVarInfo& var)
{
    const auto found = std::ranges::find(kAuditRules, var.var, &std::pair<PvDbVar, PvDbVarRule>::first);
    return found == std::end(kAuditRules) ? var.rule : found->second;
}

/// One variable of a set (`PvDbDimVars` or `PvDbHeaderValues`), with the texts that name it in a report and the
/// default that repairs it.
template <class Vars>
class VarAudit
{
public:
    /// `isHeader` for the header's own variables, whose audit asks more of ids than that of dimension variables.
    VarAudit(PvDbAuditInfo& info, PvDbDatabase& database, const PvDbObject* owner, const PvDbVarInfo& var, Vars& vars,
             PvDbVarValue repair, bool isHeader = false)
        : m_info(info), m_database(database), m_var(var), m_rule(auditRuleOf(var)), m_vars(vars),
          m_default(std::move(repair)), m_isHeader(isHeader)
    {
        if (owner) {
            m_name = pvDbObjectName(owner);
            m_value = PvString(var.title);
        } else {
            m_name = pvMessageText(PvMessage::DatabaseHeader);
            m_value = pvFormatMessage(PvMessage::SystemVariable, var.title);
        }
    }

    void run()
    {
        const PvDbVarValue value = m_vars.get(m_var.var);
        if (isAuditedColor(m_var))
            return checkColor(value.as<PvCmColor>());
        if (m_var.kind == PvDbVarKind::Id)
            return checkId(value.as<PvDbObjectId>());
        if (m_rule.accepts(value, &m_database))
            return;
        switch (m_rule.test) {
        case Test::Range:
        case Test::JogAngle: return reportRange();
        case Test::NotNegative: return report(pvMessageText(PvMessage::NotNonNegative), realDefault());
        case Test::Positive: return report(pvMessageText(PvMessage::NotPositive), realDefault());
        case Test::LineWeight: return report(pvMessageText(PvMessage::Invalid), integerDefault());
        // Any value passes these but one that is not finite.
        default:
            return report(pvMessageText(PvMessage::Invalid),
                          m_var.kind == PvDbVarKind::Real ? realDefault() : pvMessageText(PvMessage::SetToDefault));
        }
    }

private:
    void reportRange()
    {
        const PvDbVarRule& rule = m_rule;
        if (m_var.kind == PvDbVarKind::Real)
            return report(pvFormatMessage(PvMessage::NotInRealRange, rule.lower, rule.upper), realDefault());
        report(
            pvFormatMessage(PvMessage::NotInIntegerRange, static_cast<int>(rule.lower), static_cast<int>(rule.upper)),
            integerDefault());
    }

    PvString realDefault() const { return pvFormatMessage(PvMessage::SetToReal, m_default.as<double>()); }
    PvString integerDefault() const { return pvFormatMessage(PvMessage::SetToInteger, m_default.as<int>()); }

    void checkId(PvDbObjectId id)
    {
        if (id.isNull() && !(m_isHeader && isNullRefused(m_rule.container)))
            return;
        if (m_rule.container == PvDbVarContainer::TextStyle)
            return checkTextStyle(id);
        if (!id.isNull() && m_rule.accepts(id, &m_database))
            return;
        switch (m_rule.container) {
        case PvDbVarContainer::Linetype:
            m_default = m_database.getLinetypeByLayerId();
            return report(pvMessageText(PvMessage::Invalid), u"ByLayer");
        case PvDbVarContainer::Layer:
            m_default = m_database.getLayerZeroId();
            return report(pvMessageText(PvMessage::Invalid), u"0");
        case PvDbVarContainer::DimStyle:
            m_default = m_database.getDimStyleStandardId();
            return report(pvMessageText(PvMessage::Invalid), m_database.header().isMetric() ? u"ISO-25" : u"Standard");
        case PvDbVarContainer::MLineStyle: return reportMLineStyle();
        default: report(pvMessageText(PvMessage::Invalid), pvMessageText(PvMessage::SetToNull));
        }
    }

    /// The header's current layer, linetype, text, dimension and multiline styles must name a record; the other
    /// styles may be none.
    static bool isNullRefused(PvDbVarContainer container)
    {
        constexpr PvDbVarContainer kRefused[] = {PvDbVarContainer::Layer, PvDbVarContainer::Linetype,
                                                 PvDbVarContainer::TextStyle, PvDbVarContainer::DimStyle,
                                                 PvDbVarContainer::MLineStyle};
        return std::ranges::find(kRefused, container) != std::end(kRefused);
    }

    /// The standard multiline style, which a fixing audit makes where the dictionary lacks it.
    void reportMLineStyle()
    {
        if (m_info.fixErrors()) {
            const auto styles = m_database.getMLStyleDictionaryId(true).openObject<PvDbDictionary>(PvDbOpenMode::Write);
            PvDbObjectId standard = styles ? styles->getAt(PvDbMlineStyle::kStandardName) : PvDbObjectId();
            if (styles && !standard.openObject<PvDbMlineStyle>()) {
                const auto created = pvCreate<PvDbMlineStyle>();
                created->setName(PvString(PvDbMlineStyle::kStandardName));
                created->setStandardElements(m_database.getLinetypeByLayerId());
                styles->remove(PvDbMlineStyle::kStandardName);
                standard = styles->setAt(PvDbMlineStyle::kStandardName, created);
            }
            m_default = standard;
        }
        report(pvMessageText(PvMessage::Invalid), PvDbMlineStyle::kStandardName);
    }

    /// An id that does not open (the header's null one among them) is reported by the error of the open.
    void checkTextStyle(PvDbObjectId id)
    {
        PvString fault;
        PvDbObjectPtr object;
        if (const PvResult opened = id.openObject(object); opened != PvResult::Ok) {
            fault = pvMessageText(opened);
        } else if (const auto style = pvCast<PvDbTextStyleTableRecord>(object)) {
            if (style->isShapeFile())
                fault = pvMessageText(PvMessage::IsShapeFile);
            // A style that the table does not hold is reported as such, a shape file among them.
            if (!m_rule.accepts(id, &m_database))
                fault = pvMessageText(PvMessage::IsNotInTable);
        } else {
            fault = pvMessageText(PvMessage::IsNotATextStyleTableRecord);
        }
        if (fault.isEmpty())
            return;
        m_default = m_database.getTextStyleStandardId();
        report(fault, u"Standard");
    }

    /// The colour's own report comes first, then one that names the variable, which counts nothing more.
    void checkColor(PvCmColor color)
    {
        if (pvDbAuditEntityColor(color, m_info))
            return;
        m_info.printError(m_name, m_value, {}, {});
        if (m_info.fixErrors())
            m_vars.set(m_var.var, color);
    }

    void report(PvStringView validation, PvStringView repair)
    {
        m_info.printError(m_name, m_value, validation, repair);
        m_info.errorsFound(1);
        if (!m_info.fixErrors())
            return;
        m_info.errorsFixed(1);
        m_vars.set(m_var.var, m_default);
    }

    PvDbAuditInfo& m_info;
    PvDbDatabase& m_database;
    const PvDbVarInfo& m_var;
    const PvDbVarRule& m_rule;
    Vars& m_vars;
    PvDbVarValue m_default;
    PvString m_name;
    PvString m_value;
    bool m_isHeader = false;
};

} // namespace

void PvDbDimVars::audit(PvDbAuditInfo& info, PvDbDatabase& database, const PvDbObject* owner)
{
    const bool isMetric = database.header().isMetric();
    for (const PvDbVarInfo& var : pvDimVars())
        VarAudit(info, database, owner, var, *this, pvDimMeasurementDefault(var.var, isMetric)).run();
}

void pvDbAuditHeaderVariables(PvDbAuditInfo& info, PvDbDatabase& database)
{
    static const PvDbHeaderValues kImperial(false);
    static const PvDbHeaderValues kMetric(true);
    const PvDbHeaderValues& defaults = database.header().isMetric() ? kMetric : kImperial;
    PvDbHeaderValues& values = database.header().stored();
    for (const PvDbVarInfo& var : pvHeaderVars()) {
        if (!var.isReadOnly)
            VarAudit(info, database, nullptr, var, values, defaults.get(var.var), true).run();
    }
}
