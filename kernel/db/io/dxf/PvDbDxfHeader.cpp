// The HEADER section: each variable by its name, and the names of records that it gives before their tables.
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/entities/dimensions/PvDbArrowBlocks.h"
#include "kernel/db/io/dxf/PvDbDxfLoader.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/summary/PvDbDatabaseSummaryInfo.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/db/variables/PvDbLegacyDimVars.h"
#include "kernel/db/variables/PvDbSysVarError.h"
#include "kernel/db/variables/PvDbVarInfo.h"
#include "kernel/db/variables/PvDbVarValue.h"
#include "kernel/runtime/text/PvCodePage.h"

#include <algorithm>
#include <array>
#include <optional>

namespace {

constexpr int kVariableName = 9;
constexpr int kFirstAngleCode = 50;
constexpr int kLastAngleCode = 59;
constexpr int kLastColorIndex = 256;
/// What programs that write their texts in UTF-8 put in `$DWGCODEPAGE`.
constexpr PvStringView kUtf8Names[] = {u"UTF-8", u"UTF8"};

/// The variables whose handling is not that of their row in the variable lists.
enum class Special {
    NotRead,
    Dropped,
    MaintenanceRelease,
    CodePage,
    CurrentColor,
    InterferenceColor,
    Measurement,
    Dimfit,
    Dimunit,
    CreationTime,
    UpdateTime,
    XclipFrame,
    SummaryTitle,
    SummarySubject,
    SummaryAuthor,
    SummaryKeywords,
    SummaryComments,
    SummaryLastSavedBy,
    SummaryRevisionNumber,
    SummaryHyperlinkBase,
    CustomPropertyTag,
    CustomProperty,
};

struct SpecialVariable {
    PvStringView name;
    Special handling;
};

/// The variables that files carry for programs that edit drawings are read and dropped. The summary of the drawing
/// (title, author and the like) goes to its summary information.
constexpr std::array kSpecialVariables = {
    SpecialVariable{u"$ACADVER", Special::NotRead},
    SpecialVariable{u"$HANDSEED", Special::NotRead},
    SpecialVariable{u"$FLATLAND", Special::NotRead},
    SpecialVariable{u"$ACADMAINTVER", Special::MaintenanceRelease},
    SpecialVariable{u"$DWGCODEPAGE", Special::CodePage},
    SpecialVariable{u"$CECOLOR", Special::CurrentColor},
    SpecialVariable{u"$INTERFERECOLOR", Special::InterferenceColor},
    SpecialVariable{u"$MEASUREMENT", Special::Measurement},
    SpecialVariable{u"$DIMFIT", Special::Dimfit},
    SpecialVariable{u"$DIMUNIT", Special::Dimunit},
    SpecialVariable{u"$TDCREATE", Special::CreationTime},
    SpecialVariable{u"$TDUPDATE", Special::UpdateTime},
    SpecialVariable{u"$XCLIPFRAME", Special::XclipFrame},
    SpecialVariable{u"$ATTDIA", Special::Dropped},
    SpecialVariable{u"$ATTREQ", Special::Dropped},
    SpecialVariable{u"$AXISMODE", Special::Dropped},
    SpecialVariable{u"$AXISUNIT", Special::Dropped},
    SpecialVariable{u"$BLIPMODE", Special::Dropped},
    SpecialVariable{u"$COORDS", Special::Dropped},
    SpecialVariable{u"$DELOBJ", Special::Dropped},
    SpecialVariable{u"$DRAGMODE", Special::Dropped},
    SpecialVariable{u"$FASTZOOM", Special::Dropped},
    SpecialVariable{u"$GRIDMODE", Special::Dropped},
    SpecialVariable{u"$GRIDUNIT", Special::Dropped},
    SpecialVariable{u"$HANDLING", Special::Dropped},
    SpecialVariable{u"$OSMODE", Special::Dropped},
    SpecialVariable{u"$PICKSTYLE", Special::Dropped},
    SpecialVariable{u"$SAVEIMAGES", Special::Dropped},
    SpecialVariable{u"$SNAPANG", Special::Dropped},
    SpecialVariable{u"$SNAPBASE", Special::Dropped},
    SpecialVariable{u"$SNAPISOPAIR", Special::Dropped},
    SpecialVariable{u"$SNAPMODE", Special::Dropped},
    SpecialVariable{u"$SNAPSTYLE", Special::Dropped},
    SpecialVariable{u"$SNAPUNIT", Special::Dropped},
    SpecialVariable{u"$VIEWCTR", Special::Dropped},
    SpecialVariable{u"$VIEWDIR", Special::Dropped},
    SpecialVariable{u"$VIEWSIZE", Special::Dropped},
    SpecialVariable{u"$PUCSORTHOREF", Special::Dropped},
    SpecialVariable{u"$UCSORTHOREF", Special::Dropped},
    SpecialVariable{u"$TITLE", Special::SummaryTitle},
    SpecialVariable{u"$SUBJECT", Special::SummarySubject},
    SpecialVariable{u"$AUTHOR", Special::SummaryAuthor},
    SpecialVariable{u"$KEYWORDS", Special::SummaryKeywords},
    SpecialVariable{u"$COMMENTS", Special::SummaryComments},
    SpecialVariable{u"$LASTSAVEDBY", Special::SummaryLastSavedBy},
    SpecialVariable{u"$REVISIONNUMBER", Special::SummaryRevisionNumber},
    SpecialVariable{u"$HYPERLINKBASE", Special::SummaryHyperlinkBase},
    SpecialVariable{u"$CUSTOMPROPERTYTAG", Special::CustomPropertyTag},
    SpecialVariable{u"$CUSTOMPROPERTY", Special::CustomProperty},
};

const SpecialVariable* findSpecial(PvStringView name)
{
    const auto found = std::ranges::find(kSpecialVariables, name, &SpecialVariable::name);
    return found == kSpecialVariables.end() ? nullptr : &*found;
}

/// What a variable takes when its record is not found: nothing (it keeps its value), the table's first record, or
/// the null id. An arrowhead's block is built when the drawing lacks it.
enum class Missing { KeepValue, FirstRecord, NullId, BuildArrow };

/// Where the record lives that a variable names. Multiline styles are entries of a dictionary. The order is the
/// order of resolving.
struct PendingTarget {
    PvDbVar var;
    PvDbWellKnown container;
    Missing missing;
    /// Whether the variable is resolved when the header did not name anything.
    bool evenUnnamed = false;
};

constexpr std::array kPendingTargets = {
    PendingTarget{PvDbVar::CLAYER, PvDbWellKnown::LayerTable, Missing::FirstRecord, true},
    PendingTarget{PvDbVar::CELTYPE, PvDbWellKnown::LinetypeTable, Missing::FirstRecord, true},
    PendingTarget{PvDbVar::CMLSTYLE, PvDbWellKnown::MLStyleDictionary, Missing::KeepValue},
    PendingTarget{PvDbVar::Dimblk, PvDbWellKnown::BlockTable, Missing::BuildArrow},
    PendingTarget{PvDbVar::Dimblk1, PvDbWellKnown::BlockTable, Missing::BuildArrow},
    PendingTarget{PvDbVar::Dimblk2, PvDbWellKnown::BlockTable, Missing::BuildArrow},
    PendingTarget{PvDbVar::Dimldrblk, PvDbWellKnown::BlockTable, Missing::BuildArrow},
    PendingTarget{PvDbVar::DIMSTYLE, PvDbWellKnown::DimStyleTable, Missing::KeepValue},
    PendingTarget{PvDbVar::TEXTSTYLE, PvDbWellKnown::TextStyleTable, Missing::FirstRecord},
    PendingTarget{PvDbVar::Dimtxsty, PvDbWellKnown::TextStyleTable, Missing::FirstRecord},
    PendingTarget{PvDbVar::UCSNAME, PvDbWellKnown::UcsTable, Missing::NullId, true},
    PendingTarget{PvDbVar::UCSBASE, PvDbWellKnown::UcsTable, Missing::NullId, true},
    PendingTarget{PvDbVar::PUCSBASE, PvDbWellKnown::UcsTable, Missing::NullId, true},
    PendingTarget{PvDbVar::Dimltype, PvDbWellKnown::LinetypeTable, Missing::KeepValue},
    PendingTarget{PvDbVar::Dimltex1, PvDbWellKnown::LinetypeTable, Missing::KeepValue},
    PendingTarget{PvDbVar::Dimltex2, PvDbWellKnown::LinetypeTable, Missing::KeepValue},
};

/// How a 16-bit value of one of these variables is cut before it is set.
enum class Narrowing {
    LowByteFlag, ///< true when its low byte is not 0, so 256 is false
    LowByte,     ///< its low byte
};

struct NarrowedVariable {
    PvDbVar var;
    Narrowing narrowing;
};

constexpr std::array kNarrowedVariables = {
    NarrowedVariable{PvDbVar::Dimalt, Narrowing::LowByteFlag},
    NarrowedVariable{PvDbVar::Dimlim, Narrowing::LowByteFlag},
    NarrowedVariable{PvDbVar::Dimsah, Narrowing::LowByteFlag},
    NarrowedVariable{PvDbVar::Dimsd1, Narrowing::LowByteFlag},
    NarrowedVariable{PvDbVar::Dimsd2, Narrowing::LowByteFlag},
    NarrowedVariable{PvDbVar::Dimse1, Narrowing::LowByteFlag},
    NarrowedVariable{PvDbVar::Dimse2, Narrowing::LowByteFlag},
    NarrowedVariable{PvDbVar::Dimsoxd, Narrowing::LowByteFlag},
    NarrowedVariable{PvDbVar::Dimtih, Narrowing::LowByteFlag},
    NarrowedVariable{PvDbVar::Dimtix, Narrowing::LowByteFlag},
    NarrowedVariable{PvDbVar::Dimtofl, Narrowing::LowByteFlag},
    NarrowedVariable{PvDbVar::Dimtoh, Narrowing::LowByteFlag},
    NarrowedVariable{PvDbVar::Dimtol, Narrowing::LowByteFlag},
    NarrowedVariable{PvDbVar::Dimupt, Narrowing::LowByteFlag},
    NarrowedVariable{PvDbVar::Dimaltd, Narrowing::LowByte},
    NarrowedVariable{PvDbVar::Dimjust, Narrowing::LowByte},
    NarrowedVariable{PvDbVar::Dimtad, Narrowing::LowByte},
    NarrowedVariable{PvDbVar::PROXYGRAPHICS, Narrowing::LowByte},
};

std::optional<Narrowing> narrowingOf(PvDbVar var)
{
    const auto found = std::ranges::find(kNarrowedVariables, var, &NarrowedVariable::var);
    return found == kNarrowedVariables.end() ? std::nullopt : std::optional(found->narrowing);
}

PvDbVarValue narrowed(std::int16_t value, Narrowing narrowing)
{
    constexpr std::int16_t kLowByte = 0xFF;
    const std::int16_t low = value & kLowByte;
    if (narrowing == Narrowing::LowByteFlag)
        return low != 0;
    return std::int64_t{low};
}

bool isAngleGroup(int code)
{
    return code >= kFirstAngleCode && code <= kLastAngleCode;
}

/// A day number with the time as its fraction; a negative one is no time. The milliseconds are rounded, not cut:
/// a fraction written as decimal text comes back a hair below the millisecond that it stood for.
PvTimeStamp timeFromJulian(double julian)
{
    PvTimeStamp time;
    if (julian > 0)
        time.setPackedDate(julian);
    return time;
}

PvString validationText(const PvError_InvalidSysvarValue& error)
{
    if (!error.limits())
        return pvMessageText(PvMessage::Invalid);
    const auto& limits = *error.limits();
    if (limits.areIntegers)
        return pvFormatMessage(PvMessage::NotInIntegerRange, static_cast<std::int64_t>(limits.lower),
                               static_cast<std::int64_t>(limits.upper));
    return pvFormatMessage(PvMessage::NotInRealRange, limits.lower, limits.upper);
}

/// Reads one variable's value, in the kind that the variable holds, from the group that is current.
class HeaderReader
{
public:
    HeaderReader(PvDbDxfLoader& loader, PvDbDxfFiler& filer, PvDbDatabase& database)
        : m_loader(loader), m_filer(filer), m_database(database)
    {}

    /// False for a name that no variable has.
    bool read(const PvString& name)
    {
        if (const SpecialVariable* special = findSpecial(name)) {
            readSpecial(name, special->handling);
            return true;
        }
        const PvDbVarInfo* info = name.size() > 1 ? pvFindVarByFileKey(PvStringView(name).substr(1)) : nullptr;
        if (!info || info->dxfUse == PvDbVarDxfUse::Absent)
            return false;
        switch (info->dxfUse) {
        case PvDbVarDxfUse::ByName: m_loader.pendingReferences().byVar[info->var] = m_filer.readString(); break;
        case PvDbVarDxfUse::Set: setChecked(info->var, readValue(*info)); break;
        case PvDbVarDxfUse::Stored: m_database.header().stored().set(info->var, readValue(*info)); break;
        default: skipValue(); break;
        }
        return true;
    }

    /// Passes over the groups of a value, whatever its kind, up to the next variable.
    void skipValue()
    {
        while (m_filer.peekItem() != 0 && m_filer.peekItem() != kVariableName)
            m_filer.nextItem();
    }

    void report(PvStringView value, PvStringView validation, PvStringView warningTail) const
    {
        const PvString section = pvMessageText(PvMessage::DatabaseHeader);
        if (PvDbAuditInfo* info = m_loader.auditInfo()) {
            info->reportRepaired(section, value, validation, pvMessageText(PvMessage::Ignored));
        } else {
            m_database.warning(section + u": " + value + warningTail);
        }
    }

private:
    PvDbVarValue readValue(const PvDbVarInfo& info)
    {
        if (const std::optional<Narrowing> narrowing = narrowingOf(info.var))
            return narrowed(m_filer.readInt16(), *narrowing);
        switch (info.kind) {
        case PvDbVarKind::Flag: return m_filer.readInt16() != 0;
        case PvDbVarKind::Real: return isAngleGroup(m_filer.currentCode()) ? m_filer.readAngle() : m_filer.readDouble();
        case PvDbVarKind::Point2d: return m_filer.readPoint2d();
        case PvDbVarKind::Point3d: return m_filer.readPoint3d();
        case PvDbVarKind::Vector3d: return m_filer.readVector3d();
        case PvDbVarKind::Text: return m_filer.readString();
        case PvDbVarKind::Color: return PvCmColor::fromIndex(m_filer.readInt16());
        case PvDbVarKind::Transparency: return PvCmTransparency::fromWord(m_filer.readUInt32());
        case PvDbVarKind::Date: return timeFromJulian(m_filer.readDouble());
        case PvDbVarKind::CodePage: return pvCodePageFromName(m_filer.readString());
        case PvDbVarKind::LineWeight: return static_cast<PvLineWeight>(m_filer.readInt16());
        case PvDbVarKind::Units: return static_cast<PvDbUnits>(m_filer.readInt16());
        case PvDbVarKind::Id: return readId();
        default: return m_filer.readInt64();
        }
    }

    PvDbObjectId readId()
    {
        const PvDbHandle handle = m_filer.readHandle();
        if (handle.isNull())
            throw PvError(PvResult::InvalidInput);
        return m_database.getObjectId(handle, true);
    }

    void setChecked(PvDbVar var, const PvDbVarValue& value)
    {
        try {
            m_database.header().set(var, value);
        } catch (const PvError_InvalidSysvarValue& error) {
            report(pvFormatMessage(PvMessage::SystemVariable, error.name()), validationText(error),
                   PvString(u" - ") + pvMessageText(PvMessage::Invalid));
        }
    }

    /// Some programs name UTF-8 here, which is no code page of drawings: their texts are UTF-8 in every version, and
    /// the drawing keeps the code page that it has.
    void readCodePage(PvDbHeaderValues& stored)
    {
        const PvString name = m_filer.readString();
        if (std::ranges::any_of(kUtf8Names, [&](PvStringView utf8) { return name.equalsNoCase(utf8); }))
            m_filer.setSaysTextIsUtf8();
        else
            stored.DWGCODEPAGE = pvCodePageFromName(name);
    }

    void readSpecial(const PvString& name, Special handling)
    {
        PvDbHeaderValues& stored = m_database.header().stored();
        switch (handling) {
        case Special::NotRead: break;
        case Special::Dropped: skipValue(); break;
        case Special::MaintenanceRelease: {
            const int release = m_filer.readInt16();
            m_database.file().loadedVersion.maintenanceRelease = release;
            m_database.file().contentVersion.maintenanceRelease = release;
            m_loader.setFileVersion({m_loader.version(), release});
            break;
        }
        case Special::CodePage: readCodePage(stored); break;
        case Special::CurrentColor: {
            const std::int16_t index = m_filer.readInt16();
            if (index >= 0 && index <= kLastColorIndex)
                setChecked(PvDbVar::CECOLOR, PvCmColor::fromIndex(index));
            else
                report(pvFormatMessage(PvMessage::SystemVariable, name),
                       pvFormatMessage(PvMessage::NotInIntegerRange, std::int64_t{0}, std::int64_t{kLastColorIndex}),
                       u" = " + pvFormatMessage(PvMessage::NotInteger, std::int64_t{index}) + u" - " +
                           pvMessageText(PvMessage::Invalid));
            break;
        }
        case Special::InterferenceColor: {
            const std::int16_t index = m_filer.readInt16();
            if (index >= 0 && index <= kLastColorIndex)
                setChecked(PvDbVar::INTERFERECOLOR, PvCmColor::fromIndex(index));
            break;
        }
        case Special::Measurement:
            if (m_filer.readInt16() == 1)
                setChecked(PvDbVar::MEASUREMENT, 1);
            break;
        case Special::Dimfit: {
            const int dimfit = m_filer.readInt16();
            stored.dim.dimatfit = pvDimatfitFromDimfit(dimfit);
            stored.dim.dimtmove = pvDimtmoveFromDimfit(dimfit);
            break;
        }
        case Special::Dimunit: {
            const int dimunit = m_filer.readInt16();
            stored.dim.dimlunit = pvDimlunitFromDimunit(dimunit);
            stored.dim.dimfrac = pvDimfracFromDimunit(dimunit);
            break;
        }
        case Special::CreationTime:
        case Special::UpdateTime: {
            PvTimeStamp time = timeFromJulian(m_filer.readDouble());
            time.localToUniversal();
            (handling == Special::CreationTime ? stored.TDUCREATE : stored.TDUUPDATE) = time;
            break;
        }
        case Special::XclipFrame:
            stored.XCLIPFRAME = m_filer.version() < DwgVersion::R2010 ? std::int16_t{m_filer.readBool()}
                                                                      : std::int16_t{m_filer.readInt8()};
            break;
        case Special::SummaryHyperlinkBase: readHyperlinkBase(); break;
        default: readSummary(handling); break;
        }
    }

    /// The header keeps its own copy, as DWG files from R2000 on have it. The summary gets it only once another
    /// variable has fetched the summary, lest writing that back at the end undo it.
    void readHyperlinkBase()
    {
        const PvString text = m_filer.readString();
        setChecked(PvDbVar::HYPERLINKBASE, text);
        if (m_summary)
            m_summary->setHyperlinkBase(text);
    }

    /// A custom property is a tag, then its value.
    void readSummary(Special handling)
    {
        if (!m_summary)
            m_summary = pvDbGetSummaryInfo(&m_database);
        PvDbDatabaseSummaryInfo& summary = *m_summary;
        const PvString text = m_filer.readString();
        switch (handling) {
        case Special::SummaryTitle: summary.setTitle(text); break;
        case Special::SummarySubject: summary.setSubject(text); break;
        case Special::SummaryAuthor: summary.setAuthor(text); break;
        case Special::SummaryKeywords: summary.setKeywords(text); break;
        case Special::SummaryComments: summary.setComments(text); break;
        case Special::SummaryLastSavedBy: summary.setLastSavedBy(text); break;
        case Special::SummaryRevisionNumber: summary.setRevisionNumber(text); break;
        case Special::CustomPropertyTag: m_customKey = text; break;
        case Special::CustomProperty: summary.addCustomProperty(m_customKey, text); break;
        default: break;
        }
    }

public:
    /// What the summary variables said, into the drawing.
    void putSummary() const
    {
        if (m_summary)
            pvDbPutSummaryInfo(m_summary.get());
    }

private:
    PvDbDxfLoader& m_loader;
    PvDbDxfFiler& m_filer;
    PvDbDatabase& m_database;
    PvDbDatabaseSummaryInfoPtr m_summary;
    PvString m_customKey;
};

} // namespace

/// The filer stands behind the section's name. A group 0, 100 or 1001 ends the variables.
void PvDbDxfLoader::loadHeader()
{
    // A dollar sign and a letter at the least.
    constexpr std::size_t kShortestName = 2;
    HeaderReader reader(*this, *m_filer, *database());
    while (!m_filer->atEndOfSubclass()) {
        if (m_filer->nextItem() != kVariableName)
            throw PvError(PvResult::InvalidGroupCode);
        PvString name = m_filer->readString();
        m_filer->nextItem();
        const PvString asRead = name;
        name.trimRight();
        name.makeUpper();
        if (asRead.size() >= kShortestName && reader.read(name))
            continue;

        reader.report(pvFormatMessage(PvMessage::UnknownSystemVariable, asRead.size() < kShortestName ? asRead : name),
                      pvMessageText(PvMessage::Invalid), {});
        reader.skipValue();
    }
    reader.putSummary();
}

/// The header's names of records, now that the tables and dictionaries are read. The current layer and linetype are
/// always set, to the first record of their table when the name is missing or unknown; so is the text style that
/// the header names. The UCS variables take whatever the lookup gives. The others keep their value when their record
/// is not found; the arrowheads' standard blocks are built on demand.
/// A record that its variable refuses is reported and the walk goes on, where a failure would cost the drawing.
void PvDbDxfLoader::resolveHeaderNames()
{
    PvDbDatabase& database = *this->database();
    for (const PendingTarget& target : kPendingTargets) {
        const auto pending = m_pendingNames.byVar.find(target.var);
        const PvString name = pending == m_pendingNames.byVar.end() ? PvString() : pending->second;
        if (name.isEmpty() && !target.evenUnnamed)
            continue;
        PvDbObjectId id;
        switch (target.container) {
        case PvDbWellKnown::MLStyleDictionary:
            if (const auto styles = database.getMLStyleDictionaryId().openObject<PvDbDictionary>())
                id = styles->getAt(name);
            break;
        case PvDbWellKnown::BlockTable: id = pvDbGetArrowBlockId(name, &database); break;
        default:
            if (!name.isEmpty())
                id = pvDbFindSymbol(database.storedId(target.container), name);
            if (id.isNull() && target.missing == Missing::FirstRecord)
                id = pvDbFirstSymbol(database.storedId(target.container));
            break;
        }
        if (id.isNull() && target.missing != Missing::NullId)
            continue;
        try {
            database.header().set(target.var, id);
        } catch (const PvError&) {
            database.warning(pvMessageText(PvMessage::DatabaseHeader) + u": " +
                             pvFormatMessage(PvMessage::SystemVariable, pvVarInfo(target.var).name) + u" - " +
                             pvMessageText(PvMessage::Invalid));
        }
    }
}
