#include "kernel/db/variables/PvDbHeader.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/reactors/PvRxEvent.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "kernel/db/undo/PvDbUndoFiler.h"
#include "kernel/db/variables/PvDbSysVarError.h"
#include "kernel/db/variables/PvDbVarInfo.h"
#include "kernel/db/variables/PvDbVarUndoCodes.h"
#include "kernel/db/variables/PvDbVarValue.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kTextSizeTolerance = 1e-10;

/// Whether the calendar holds the stamp's day: those beyond the years 1801 to 32767 read as another day, which a
/// conversion would shift instead. The empty stamp stands for 1 January 1990, and converts as that day.
bool isCalendarDay(PvTimeStamp stamp)
{
    if (stamp.julianDay() == 0)
        return true;
    const PvTimeStamp::Date date = stamp.getDate();
    PvTimeStamp probe;
    probe.setDate(date.month, date.day, date.year);
    return probe.julianDay() == stamp.julianDay();
}

/// The stored universal time itself where it cannot be converted.
PvTimeStamp toLocalTime(PvTimeStamp universal)
{
    try {
        if (!isCalendarDay(universal))
            return universal;
        PvTimeStamp local = universal;
        local.universalToLocal();
        return local;
    } catch (const PvError& error) {
        if (error.code() != PvResult::OutOfRange)
            throw;
        return universal;
    }
}

/// A switch given as a number is 0 or 1, but DIMSHO and the older switches of dimensions take any number as on.
void refuseOtherSwitchBytes(const PvDbVarInfo& info, const PvDbVarValue& value)
{
    if (info.kind != PvDbVarKind::Flag || !value.isInteger() || info.var == PvDbVar::DIMSHO)
        return;
    if (pvIsDimVar(info.var) && info.var != PvDbVar::Dimfxlon && info.var != PvDbVar::Dimtxtdirection)
        return;
    const std::int64_t number = value.as<std::int64_t>();
    if (number != 0 && number != 1)
        throw PvError_InvalidSysvarValue(info.name, 0, 1);
}

} // namespace

/// The variables that describe one space's UCS: origin, X axis, Y axis, name and orthographic view.
struct PvDbHeader::UcsGroup {
    PvStringView name;
    PvDbDatabaseUndoCode undoCode;
    std::array<PvDbVar, 5> vars;
};

const PvDbHeader::UcsGroup PvDbHeader::kModelUcs{
    u"UCS",
    PvDbDatabaseUndoCode::ModelUcs,
    {PvDbVar::UCSORG, PvDbVar::UCSXDIR, PvDbVar::UCSYDIR, PvDbVar::UCSNAME, PvDbVar::UCSORTHOVIEW}};

const PvDbHeader::UcsGroup PvDbHeader::kPaperUcs{
    u"PUCS",
    PvDbDatabaseUndoCode::PaperUcs,
    {PvDbVar::PUCSORG, PvDbVar::PUCSXDIR, PvDbVar::PUCSYDIR, PvDbVar::PUCSNAME, PvDbVar::PUCSORTHOVIEW}};

#define PV_SETTER(name, kind, ...) \
    void PvDbHeader::set##name(PvDbVarArgument<PvDbVarType::kind> value) \
    { \
        set(PvDbVar::name, value); \
    }
#define PV_NO_SETTER(...)
#define PV_DIM_SETTER(field, ...) PV_SETTER(__VA_ARGS__)
PV_DB_HEADER_VARS(PV_SETTER, PV_NO_SETTER)
PV_DB_DIM_VARS(PV_DIM_SETTER)

PvDbVarValue PvDbHeader::get(PvDbVar var) const
{
    return m_values.get(var);
}

void PvDbHeader::set(PvDbVar var, const PvDbVarValue& value)
{
    const PvDbVarInfo& info = pvVarInfo(var);
    if (info.isReadOnly)
        throw PvError(PvResult::InvalidInput);

    // Loaders store values unchecked, and undo must be able to bring those back.
    if (!m_database.isUndoing())
        refuseOtherSwitchBytes(info, value);
    const PvDbVarValue newValue = value.convertedTo(info.kind);
    if (!m_database.isUndoing())
        info.rule.validate(info.name, newValue, &m_database);
    if (holds(var, newValue))
        return;

    if (pvIsDimVar(var)) {
        recordUndo(var);
        fireWillChange(var);
    } else {
        fireWillChange(var);
        recordUndo(var);
    }
    m_values.set(var, newValue);
    fireChanged(var);
    carryTextHeight(var);
}

bool PvDbHeader::holds(PvDbVar var, const PvDbVarValue& value) const
{
    switch (var) {
    case PvDbVar::TEXTSIZE: {
        // A NaN never replaces a height; a height does replace a NaN that a file left, which could stay forever else.
        const double height = value.as<double>();
        return std::isnan(height) || std::abs(m_values.TEXTSIZE - height) <= kTextSizeTolerance;
    }
    case PvDbVar::CANNOSCALE: return false; // The scale behind the name may be another.
    default: return get(var) == value;
    }
}

void PvDbHeader::recordUndo(PvDbVar var)
{
    const std::optional<std::int16_t> code = pvVarUndoCode(var);
    if (!code)
        return;
    m_database.checkWriteAccess(false);
    if (PvDbDwgFiler* filer = m_database.beginPartialUndo(PvDbDatabase::classDescriptor(), *code))
        get(var).dwgOut(*filer);
}

/// The current style remembers the height of the text last made with it, and making a style current brings its height
/// back, quietly. A file being read keeps the height that it stores, and with no current style there is nothing to
/// tell.
void PvDbHeader::carryTextHeight(PvDbVar var)
{
    if (m_database.isDatabaseLoading() || !m_values.TEXTSTYLE)
        return;
    if (var == PvDbVar::TEXTSTYLE)
        m_values.TEXTSIZE = m_values.TEXTSTYLE.safeOpenObject<PvDbTextStyleTableRecord>()->priorSize();
    else if (var == PvDbVar::TEXTSIZE)
        m_values.TEXTSTYLE.safeOpenObject<PvDbTextStyleTableRecord>(PvDbOpenMode::Write)
            ->setPriorSize(m_values.TEXTSIZE);
}

void PvDbHeader::fireWillChange(PvDbVar var)
{
    const PvStringView name = pvVarInfo(var).upperName;
    m_database.fire(&PvDbDatabaseReactor::onHeaderSysVarWillChange, name);
    m_database.fire(&PvDbDatabaseReactor::onWillChange, var);
    pvSystemEvents().fire(&PvEditorReactor::sysVarWillChange, m_database, name);
}

void PvDbHeader::fireChanged(PvDbVar var)
{
    const PvStringView name = pvVarInfo(var).upperName;
    m_database.fire(&PvDbDatabaseReactor::onHeaderSysVarChanged, name);
    m_database.fire(&PvDbDatabaseReactor::onChanged, var);
    pvSystemEvents().fire(&PvEditorReactor::sysVarChanged, m_database, name);
}

void PvDbHeader::resetHeaderDefaults(bool isMetric)
{
    m_values.setDefaults(isMetric);
}

bool PvDbHeader::setUCS(const PvGePoint3d& origin, const PvGeVector3d& xAxis, const PvGeVector3d& yAxis,
                        PvDbObjectId name, int orthoView)
{
    const PvDbVarValue values[] = {origin, xAxis, yAxis, name, orthoView};
    return setUcsGroup(kModelUcs, values);
}

bool PvDbHeader::setPUCS(const PvGePoint3d& origin, const PvGeVector3d& xAxis, const PvGeVector3d& yAxis,
                         PvDbObjectId name, int orthoView)
{
    const PvDbVarValue values[] = {origin, xAxis, yAxis, name, orthoView};
    return setUcsGroup(kPaperUcs, values);
}

bool PvDbHeader::setUcsGroup(const UcsGroup& group, std::span<const PvDbVarValue> values)
{
    const auto isHeld = [this](PvDbVar var, const PvDbVarValue& value) { return holds(var, value); };
    if (std::equal(group.vars.begin(), group.vars.end(), values.begin(), isHeld))
        return false;

    m_database.fire(&PvDbDatabaseReactor::onHeaderSysVarWillChange, group.name);
    m_database.checkWriteAccess(false);
    if (PvDbDwgFiler* filer = m_database.beginPartialUndo(PvDbDatabase::classDescriptor(), group.undoCode)) {
        for (const PvDbVar var : group.vars)
            get(var).dwgOut(*filer);
    }
    for (std::size_t i = 0; i < values.size(); ++i)
        m_values.set(group.vars[i], values[i]);
    m_database.fire(&PvDbDatabaseReactor::onHeaderSysVarChanged, group.name);
    return true;
}

PvTimeStamp PvDbHeader::getTDCREATE() const
{
    return toLocalTime(m_values.TDUCREATE);
}

PvTimeStamp PvDbHeader::getTDUPDATE() const
{
    return toLocalTime(m_values.TDUUPDATE);
}

void PvDbHeader::initTimeStamps()
{
    constexpr PvTimeStamp kOneMillisecond(0, 1);
    m_values.TDUCREATE = m_values.TDUUPDATE = PvTimeStamp::universalNow();
    m_values.TDUUPDATE += kOneMillisecond;
    m_values.TDINDWG = m_values.TDUSRTIMER = kOneMillisecond;
}

bool PvDbHeader::replayUndo(int code, PvDbDwgFiler& filer)
{
    const auto namedCode = static_cast<PvDbDatabaseUndoCode>(code);
    const int userString = code - static_cast<int>(PvDbDatabaseUndoCode::FirstUserString);

    if (const std::optional<PvDbVar> var = pvVarOfUndoCode(code))
        set(*var, readRecorded(*var, filer));
    else if (namedCode == kModelUcs.undoCode)
        replayUcsGroup(kModelUcs, filer);
    else if (namedCode == kPaperUcs.undoCode)
        replayUcsGroup(kPaperUcs, filer);
    else if (userString >= 0 && userString < std::ssize(m_values.userStrings))
        m_values.userStrings[userString] = filer.readString();
    else if (namedCode == PvDbDatabaseUndoCode::BindType)
        m_values.bindType = filer.readInt16();
    else
        return false;
    return true;
}

void PvDbHeader::replayUcsGroup(const UcsGroup& group, PvDbDwgFiler& filer)
{
    std::vector<PvDbVarValue> values;
    for (const PvDbVar var : group.vars)
        values.push_back(readRecorded(var, filer));
    setUcsGroup(group, values);
}

PvDbVarValue PvDbHeader::readRecorded(PvDbVar var, PvDbDwgFiler& filer) const
{
    PvDbVarValue value = get(var);
    value.dwgIn(filer);
    return value;
}
