#include "tests/kernel/db/variables/VariablesFixture.h"

#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbPlaceHolder.h"
#include "kernel/db/reactors/PvRxEvent.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "kernel/db/undo/PvDbUndoFiler.h"
#include "kernel/db/undo/PvDbUndoState.h"
#include "kernel/db/variables/PvDbSysVarError.h"

namespace {

using Container = PvDbVarContainer;
using Containers = std::initializer_list<std::pair<Container, PvDbWellKnown>>;

const Containers kTables = {
    {Container::Block, PvDbWellKnown::BlockTable},         {Container::DimStyle, PvDbWellKnown::DimStyleTable},
    {Container::Layer, PvDbWellKnown::LayerTable},         {Container::Linetype, PvDbWellKnown::LinetypeTable},
    {Container::TextStyle, PvDbWellKnown::TextStyleTable}, {Container::Ucs, PvDbWellKnown::UcsTable},
};

const Containers kDictionaries = {
    {Container::DetailViewStyle, PvDbWellKnown::DetailViewStyleDictionary},
    {Container::Material, PvDbWellKnown::MaterialDictionary},
    {Container::MLeaderStyle, PvDbWellKnown::MLeaderStyleDictionary},
    {Container::MLineStyle, PvDbWellKnown::MLStyleDictionary},
    {Container::PlotStyleName, PvDbWellKnown::PlotStyleNameDictionary},
    {Container::SectionViewStyle, PvDbWellKnown::SectionViewStyleDictionary},
    {Container::TableStyle, PvDbWellKnown::TableStyleDictionary},
    {Container::VisualStyle, PvDbWellKnown::VisualStyleDictionary},
};

class EventLog : public PvEditorReactor
{
public:
    explicit EventLog(std::vector<PvString>& log) : m_log(log) {}
    void sysVarWillChange(PvDbDatabase&, PvStringView name) override { m_log.push_back(PvString(u"app will ") + name); }
    void sysVarChanged(PvDbDatabase&, PvStringView name) override { m_log.push_back(PvString(u"app did ") + name); }

private:
    std::vector<PvString>& m_log;
};

} // namespace

VariablesFixture::VariablesFixture() : m_editorReactor(pvCreate<EventLog>(heard))
{
    const auto add = [this](const PvDbObjectPtr& object, PvDbObjectId owner) {
        return database->addPvDbObject(object.get(), owner);
    };
    for (const auto& [container, table] : kTables) {
        database->storeId(table, add(pvCreate<PvDbPlaceHolder>(), {}));
        const bool isTextStyle = container == Container::TextStyle;
        m_members[container] =
            add(isTextStyle ? PvDbObjectPtr(pvCreate<PvDbTextStyleTableRecord>()) : pvCreate<PvDbPlaceHolder>(),
                database->storedId(table));
    }
    database->storeId(PvDbWellKnown::NamedObjectsDictionary, add(pvCreate<PvDbDictionary>(), {}));
    for (const auto& [container, which] : kDictionaries) {
        const auto dictionary =
            database->getDictionaryId(which, true).safeOpenObject<PvDbDictionary>(PvDbOpenMode::Write);
        m_members[container] = dictionary->setAt(u"Member", pvCreate<PvDbPlaceHolder>().get());
    }
    database->disableUndoRecording(false);
    database->addReactor(this);
    pvSystemEvents().addReactor(m_editorReactor);
}

VariablesFixture::~VariablesFixture()
{
    pvSystemEvents().removeReactor(m_editorReactor);
    database->removeReactor(this);
}

PvDbVarValue VariablesFixture::anotherValue(const PvDbVarInfo& info) const
{
    const PvDbVarValue current = header.get(info.var);
    if (info.rule.test == PvDbVarRule::Test::Range || info.rule.test == PvDbVarRule::Test::JogAngle) {
        const double limit = current.as<double>() == info.rule.upper ? info.rule.lower : info.rule.upper;
        return current.isInteger() ? PvDbVarValue(static_cast<int>(limit)) : limit;
    }
    // CANNOSCALE takes the names of the scales of the list only.
    if (info.var == PvDbVar::CANNOSCALE)
        return PvString(current.as<PvString>() == u"1:2" ? u"1:4" : u"1:2");
    switch (info.kind) {
    case PvDbVarKind::Flag: return !current.as<bool>();
    case PvDbVarKind::LineWeight: return PvLineWeight::W211;
    case PvDbVarKind::Real: return current.as<double>() + 1.25;
    case PvDbVarKind::Point2d: return PvGePoint2d(3, 4);
    case PvDbVarKind::Point3d: return PvGePoint3d(3, 4, 5);
    case PvDbVarKind::Text: return u"Another";
    case PvDbVarKind::Color: return PvCmColor::fromRGB(1, 2, 3);
    case PvDbVarKind::Transparency: return PvCmTransparency::fromOpacity(0.5);
    case PvDbVarKind::Id: return memberOf(info.rule.container);
    default: return current.as<int>() + 1;
    }
}

void VariablesFixture::beginUndoStep()
{
    database->undoState().filer(true)->writeMark(0);
}

void VariablesFixture::undo()
{
    PvDbUndoFiler* filer = database->undoState().filer();
    const PvDbUndoSuppression withoutRedo(*database);
    filer->replay(0);
}

std::string VariablesFixture::trySet(PvDbVar var, const PvDbVarValue& value)
{
    try {
        header.set(var, value);
        return "accepted";
    } catch (const PvError_InvalidSysvarValue& error) {
        EXPECT_EQ(error.code(), PvResult::InvalidInput);
        EXPECT_EQ(error.name(), pvVarInfo(var).name);
        return error.what();
    }
}

void VariablesFixture::onHeaderSysVarWillChange(PvDbDatabase&, PvStringView name)
{
    heard.push_back(PvString(u"will ") + name);
}

void VariablesFixture::onHeaderSysVarChanged(PvDbDatabase&, PvStringView name)
{
    heard.push_back(PvString(u"did ") + name);
}

void VariablesFixture::onWillChange(PvDbDatabase&, PvDbVar var)
{
    heard.push_back(PvString(u"own will ") + pvVarInfo(var).name);
    seen.push_back(header.get(var));
}

void VariablesFixture::onChanged(PvDbDatabase&, PvDbVar var)
{
    heard.push_back(PvString(u"own did ") + pvVarInfo(var).name);
    seen.push_back(header.get(var));
}
