// What a dimension style keeps for file versions that lack some of its variables, and takes back when such a file
// is read: extended data of one application per variable, and blocks of the round-trip record.

#include "kernel/db/tables/dimstyles/PvDbDimStyleRoundTrip.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/entities/text/PvDbOldText.h"
#include "kernel/db/objects/PvDbRoundTrip.h"
#include "kernel/db/tables/PvDbRegAppTable.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/db/variables/PvDbVarInfo.h"
#include "kernel/db/variables/PvDbVarValue.h"

#include <array>
#include <cstring>

namespace {

constexpr int kApplicationName = 1001;
constexpr int kCodeItem = 1070;
constexpr int kRealItem = 1040;
constexpr int kHandleItem = 1005;
constexpr int kBinaryItem = 1004;
constexpr int kSectionName = 1000;
constexpr int kControl = 1002;

/// The variables that extended data carries, one application each, in the order that writers and readers take.
struct XDataVariable {
    PvStringView app;
    std::int16_t code;
    PvDbVar var;
    /// The restype of the value item.
    int restype;
};

constexpr PvStringView kTextFillApp = u"ACAD_DSTYLE_DIMTEXT_FILL";
constexpr std::int16_t kTextFillCode = 376;
constexpr std::int16_t kTextFillColorCode = 377;
constexpr std::int16_t kTextFillByColor = 2;

constexpr XDataVariable kXDataVariables[] = {
    {u"ACAD_DSTYLE_DIMEXT_ENABLED", 383, PvDbVar::Dimfxlon, kCodeItem},
    {u"ACAD_DSTYLE_DIMEXT_LENGTH", 378, PvDbVar::Dimfxl, kRealItem},
    {u"ACAD_DSTYLE_DIMJOGGED_JOGANGLE_SYMBOL", 384, PvDbVar::Dimjogang, kRealItem},
    {u"ACAD_DSTYLE_DIMARC_LENGTH_SYMBOL", 379, PvDbVar::Dimarcsym, kCodeItem},
    {u"ACAD_DSTYLE_DIM_LINETYPE", 380, PvDbVar::Dimltype, kHandleItem},
    {u"ACAD_DSTYLE_DIM_EXT1_LINETYPE", 381, PvDbVar::Dimltex1, kHandleItem},
    {u"ACAD_DSTYLE_DIM_EXT2_LINETYPE", 382, PvDbVar::Dimltex2, kHandleItem},
};

constexpr double kDefaultJogAngle = 0.7853981633974483;

/// The round-trip record's blocks, each a marker, "DSTYLE", "{", pairs of a group code and its value, "}".
constexpr PvStringView kR14Block = u"ACADR14ROUNDTRIP";
constexpr PvStringView kR2010Block = u"ACADR2010ROUNDTRIP";
constexpr PvStringView kDstyle = u"DSTYLE";

/// The variables that R14 lacks, by group code, with the restype of their values in a block.
constexpr std::pair<int, int> kR14Variables[] = {
    {79, 70},  {148, 40},  {179, 70},  {276, 70},  {277, 70},  {278, 70}, {279, 70},
    {289, 70}, {341, 340}, {342, 340}, {343, 340}, {344, 340}, {371, 70}, {372, 70},
};
constexpr std::pair<int, int> kR2010Variables[] = {{294, 70}, {295, 40}, {296, 0}, {297, 40}, {298, 0}};

/// A colour in the binary form of a text fill: its size, a version, the colour word, three zeros.
PvBinaryData fillColorChunk(const PvCmColor& color)
{
    const std::array<std::int32_t, 6> words{24, 1, static_cast<std::int32_t>(color.color()), 0, 0, 0};
    PvBinaryData bytes(sizeof(words));
    std::memcpy(bytes.data(), words.data(), sizeof(words));
    return bytes;
}

std::optional<std::uint32_t> colorOfChunk(const PvBinaryData& bytes)
{
    constexpr std::size_t kColorOffset = 8;
    std::uint32_t word = 0;
    if (bytes.size() < kColorOffset + sizeof(word))
        return std::nullopt;
    std::memcpy(&word, bytes.data() + kColorOffset, sizeof(word));
    return word;
}

int expectedRestype(std::span<const std::pair<int, int>> variables, int code)
{
    const auto found = std::ranges::find(variables, code, &std::pair<int, int>::first);
    return found == variables.end() ? -1 : found->second;
}

} // namespace

const PvResBuf* pvFindRoundTripValue(const PvResBuf* chain, int code)
{
    for (const PvResBuf* item = chain ? chain->next().get() : nullptr; item && item->next();
         item = item->next()->next().get()) {
        if (item->restype() == kCodeItem && item->getInteger() == code)
            return item->next().get();
    }
    return nullptr;
}

// Extended data

void PvDbDimStyleTableRecord::writeRoundTripXData()
{
    PvDbDatabase* drawing = database();
    if (!drawing)
        return;
    const auto store = [&](PvStringView app, PvResBufChain pairs) {
        pvDbNewRegApp(*drawing, PvString(app));
        setXData(PvResBufChain().append(kApplicationName, PvString(app)).append(pairs.head()).head());
    };
    if (m_vars.dimtfill != 0 || !m_vars.dimtfillclr.isByBlock()) {
        PvResBufChain pairs;
        pairs.append(kCodeItem, kTextFillCode).append(kCodeItem, m_vars.dimtfill);
        if (m_vars.dimtfill == kTextFillByColor) {
            pairs.append(kCodeItem, kTextFillColorCode);
            pairs.append(PvResBuf::create(kBinaryItem, fillColorChunk(m_vars.dimtfillclr)));
        }
        store(kTextFillApp, std::move(pairs));
    }
    for (const XDataVariable& variable : kXDataVariables) {
        const PvDbVarValue value = m_vars.get(variable.var);
        PvResBufChain pairs;
        pairs.append(kCodeItem, variable.code);
        switch (variable.var) {
        case PvDbVar::Dimfxlon:
        case PvDbVar::Dimfxl:
            if (!m_vars.dimfxlon)
                continue;
            break;
        case PvDbVar::Dimjogang:
            if (m_vars.dimjogang == kDefaultJogAngle)
                continue;
            break;
        case PvDbVar::Dimarcsym:
            if (m_vars.dimarcsym == 0)
                continue;
            break;
        default:
            if (value.as<PvDbObjectId>().isNull())
                continue;
            break;
        }
        if (variable.restype == kHandleItem)
            pairs.append(kHandleItem, value.as<PvDbObjectId>().getHandle());
        else if (variable.restype == kRealItem)
            pairs.append(kRealItem, value.as<double>());
        else
            pairs.append(kCodeItem, static_cast<std::int16_t>(value.as<std::int64_t>()));
        store(variable.app, std::move(pairs));
    }
}

/// Each reader drops its application's data, read or not.
void PvDbDimStyleTableRecord::restoreFromXData()
{
    PvDbDatabase* drawing = database();
    const auto drop = [&](PvStringView app) { setXData(PvResBuf::create(kApplicationName, PvString(app))); };
    if (const PvResBufPtr data = xData(kTextFillApp)) {
        for (const PvResBuf* item = data->next().get(); item && item->next(); item = item->next()->next().get()) {
            const PvResBuf& value = *item->next();
            if (item->restype() != kCodeItem)
                break;
            if (item->getInteger() == kTextFillCode && value.restype() == kCodeItem)
                m_vars.dimtfill = value.getInt16();
            else if (item->getInteger() == kTextFillColorCode && value.restype() == kBinaryItem) {
                if (const auto word = colorOfChunk(value.getBinaryChunk()))
                    m_vars.dimtfillclr.setColor(*word);
            }
        }
        drop(kTextFillApp);
    }
    for (const XDataVariable& variable : kXDataVariables) {
        const PvResBufPtr data = xData(variable.app);
        if (!data)
            continue;
        const PvResBuf* code = data->next().get();
        const PvResBuf* value = code ? code->next().get() : nullptr;
        if (value && code->restype() == kCodeItem && code->getInteger() == variable.code) {
            if (variable.restype == kHandleItem && value->restype() == kHandleItem)
                m_vars.set(variable.var, drawing ? drawing->getObjectId(value->getHandle()) : PvDbObjectId());
            else if (variable.restype == kRealItem && value->restype() == kRealItem)
                m_vars.set(variable.var, value->getDouble());
            else if (variable.restype == kCodeItem && value->restype() == kCodeItem)
                m_vars.set(variable.var, PvDbVarValue(value->getInteger()).convertedTo(pvVarInfo(variable.var).kind));
        }
        drop(variable.app);
    }
}

// The round-trip record

namespace {

/// A block's pairs, each only where the style's value differs from that of a new style.
PvResBufPtr differingBlockPairs(const PvDbDimVars& vars, std::span<const std::pair<int, int>> variables)
{
    static const PvDbDimVars defaults(false);
    PvResBufChain pairs;
    for (const auto& [code, restype] : variables) {
        const PvDbVarInfo& info = *pvFindDimVar(code);
        const PvDbVarValue value = vars.get(info.var);
        if (restype == 340 ? value.as<PvDbObjectId>().getHandle().isNull() : value == defaults.get(info.var))
            continue;
        pairs.append(kCodeItem, static_cast<std::int16_t>(code));
        if (restype == 340)
            pairs.append(340, value.as<PvDbObjectId>());
        else if (restype == 40)
            pairs.append(40, value.as<double>());
        else if (restype == 0)
            pairs.append(0, value.as<PvString>());
        else
            pairs.append(70, static_cast<std::int16_t>(value.as<std::int64_t>()));
    }
    return pairs.head();
}

} // namespace

void PvDbDimStyleTableRecord::writeRoundTripBlock(PvStringView marker, std::span<const std::pair<int, int>> variables)
{
    const PvResBufPtr pairs = differingBlockPairs(m_vars, variables);
    if (!pairs)
        return;
    PvResBufChain block;
    block.append(102, PvString(marker))
        .append(kSectionName, PvString(kDstyle))
        .append(kControl, PvString(u"{"))
        .append(pairs)
        .append(kControl, PvString(u"}"));
    pvDbAppendRoundTrip(*this, block.head());
}

/// Reads pairs up to the block's "}", or up to the first item that is none of its own, which stays.
bool PvDbDimStyleTableRecord::readRoundTripBlock(PvResBufCursor& items, std::span<const std::pair<int, int>> variables)
{
    if (!items.takeIf(kSectionName) || !items.takeIf(kControl))
        return false;
    while (items.nextIs(kCodeItem)) {
        const int code = static_cast<int>(items.take().getInteger());
        if (!items.peek() || items.nextIs(102))
            break;
        const PvResBuf& value = items.take();
        const int restype = expectedRestype(variables, code);
        if (restype < 0 || value.restype() != restype)
            continue;
        const PvDbVarInfo& info = *pvFindDimVar(code);
        if (code == 294)
            m_vars.dimtxtdirection = value.getInteger() == 1;
        else if (restype == 340)
            m_vars.set(info.var, database() ? database()->getObjectId(value.getHandle()) : PvDbObjectId());
        else if (restype == 40)
            m_vars.set(info.var, value.getDouble());
        else if (restype == 0)
            m_vars.set(info.var, value.getString());
        else
            m_vars.set(info.var, PvDbVarValue(value.getInteger()).convertedTo(info.kind));
    }
    items.takeIf(kControl);
    return true;
}

void PvDbDimStyleTableRecord::restoreFromRoundTripRecord(bool& hasR14Block)
{
    PvDbRoundTripReader reader{*this};
    if (!reader)
        return;
    reader.read(kR14Block, [&](PvResBufCursor& items) { hasR14Block = readRoundTripBlock(items, kR14Variables); });
    reader.read(kR2010Block, [&](PvResBufCursor& items) { readRoundTripBlock(items, kR2010Variables); });
    reader.finish();
}

// The hooks

void PvDbDimStyleTableRecord::doComposeForLoad(const PvDbConversion& from)
{
    PvDbSymbolTableRecord::doComposeForLoad(from);
    ++m_changeCount;
    // Before 2007, files of either format kept texts as bytes of the drawing's code page, whatever the font reads.
    if (from.version < DwgVersion::R2007 && database()) {
        m_vars.dimpost = pvDbAnsiToMText(m_vars.dimpost, *database(), m_vars.dimtxsty);
        m_vars.dimapost = pvDbAnsiToMText(m_vars.dimapost, *database(), m_vars.dimtxsty);
    }
    bool hasR14Block = false;
    restoreFromRoundTripRecord(hasR14Block);
    if (!hasR14Block) {
        // R2000 gave leaders an arrowhead of their own; before, they took the dimension's.
        if (from.version <= DwgVersion::R14)
            m_vars.dimldrblk = m_vars.dimblk ? m_vars.dimblk : m_vars.dimblk1;
        // R12 and older styles measure in the drawing's units.
        const PvDbDatabase* drawing = database();
        if (from.version <= DwgVersion::R12 && drawing)
            m_vars.setDimunit(drawing->header().getLUNITS());
    }
    if (from.version <= DwgVersion::R2004)
        restoreFromXData();
}

void PvDbDimStyleTableRecord::doDecomposeForSave(const PvDbConversion& to)
{
    PvDbSymbolTableRecord::doDecomposeForSave(to);
    const PvDbDatabase* drawing = database();
    if (!drawing || !drawing->savesRoundTrip())
        return;
    if (to.version >= DwgVersion::R2000Beta && to.version <= DwgVersion::R2004)
        writeRoundTripXData();
    if (to.format != PvDbFileType::Dwg)
        return;
    if (to.version <= DwgVersion::R14)
        writeRoundTripBlock(kR14Block, kR14Variables);
    if (to.version <= DwgVersion::R2007)
        writeRoundTripBlock(kR2010Block, kR2010Variables);
}

double PvDbDimStyleTableRecord::dimjag() const
{
    constexpr double kDefaultJogHeight = 1.5;
    constexpr double kTolerance = 1e-10;
    const PvResBufPtr data = xData(u"ACAD_DSTYLE_DIMJAG");
    const PvResBuf* value = pvFindRoundTripValue(data.get(), 388);
    if (!value || value->restype() != kRealItem || std::abs(value->getDouble()) <= kTolerance)
        return kDefaultJogHeight;
    return value->getDouble();
}

bool PvDbDimStyleTableRecord::dimtaln() const
{
    const PvResBufPtr data = xData(u"ACAD_DSTYLE_DIMTALN");
    const PvResBuf* value = pvFindRoundTripValue(data.get(), 392);
    return value && value->restype() == kCodeItem && value->getInteger() != 0;
}
