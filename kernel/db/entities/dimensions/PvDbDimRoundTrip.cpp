#include "kernel/db/entities/dimensions/PvDbDimRoundTrip.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/entities/dimensions/PvDbDimVarAccessors.h"
#include "kernel/db/entities/dimensions/PvDbDimension.h"
#include "kernel/db/tables/PvDbRegAppTable.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTableRecord.h"
#include "kernel/db/tables/layers/PvDbLayerTableRecord.h"
#include "kernel/db/values/PvResBuf.h"
#include "kernel/db/variables/PvDbVarInfo.h"
#include "kernel/db/variables/PvDbVarResBuf.h"

namespace {

constexpr int kApplicationName = 1001;
constexpr int kCode = 1070;

namespace App {
constexpr PvStringView Inspection = u"ACAD_DSTYLE_DIMINSPECT";
constexpr PvStringView JogPosition = u"ACAD_DSTYLE_DIMJAG_POSITION";
constexpr PvStringView JogHeight = u"ACAD_DSTYLE_DIMJAG";
constexpr PvStringView AngularExtension = u"ACAD_DSTYLE_DIMANGULAR_EXTENSION";
constexpr PvStringView RadialExtension = u"ACAD_DSTYLE_DIMRADIAL_EXTENSION";
constexpr PvStringView TextAlignment = u"ACAD_DSTYLE_DIMTALN";
constexpr PvStringView FlipArrowSymbol = u"ACAD_DSTYLE_DIMFLIPARROW_SYMBOL";
constexpr PvStringView WhichArrowsFlip = u"ACAD_DSTYLE_DIMFLIPARROW_WHICH_SYMBOL";
constexpr PvStringView TextFill = u"ACAD_DSTYLE_DIMTEXT_FILL";
} // namespace App

/// The codes of the pairs, which are this data's own numbers and not DXF groups.
namespace Code {
constexpr int Inspection = 393;
constexpr int InspectionFlags = 394;
constexpr int InspectionText1 = 395;
constexpr int InspectionText2 = 396;
constexpr int JogFlags = 387;
constexpr int JogPosition = 389;
constexpr int JogHeight = 388;
constexpr int ExtensionArcOn = 387;
constexpr int ExtensionArcStart = 388;
constexpr int ExtensionArcEnd = 390;
constexpr int TextAlignment = 392;
constexpr int FlipArrowSymbol = 385;
constexpr int WhichArrowsFlip = 386;
constexpr int TextFill = 376;
constexpr int TextFillColor = 377;
} // namespace Code

/// The jog flags: the symbol is shown, and its position has been set.
constexpr std::int16_t kJogShown = 0x1;
constexpr std::int16_t kJogPositionSet = 0x2;
/// Which arrowheads are flipped.
constexpr std::int16_t kFirstArrow = 0x1;
constexpr std::int16_t kSecondArrow = 0x2;

/// The text fill's own colour is a chunk of little-endian 32-bit integers: its size in bytes, 1, the colour's value,
/// and three zeros.
constexpr std::size_t kFillChunkWords = 6;
constexpr std::size_t kFillColorWord = 2;
constexpr int kBinaryChunk = 1004;
/// The fill that has a colour of its own, and not the drawing's background.
constexpr std::int16_t kFillWithColor = 2;

std::uint32_t wordAt(std::span<const std::uint8_t> bytes, std::size_t index)
{
    std::uint32_t word = 0;
    for (std::size_t byte = 0; byte < 4; ++byte)
        word |= static_cast<std::uint32_t>(bytes[4 * index + byte]) << (8 * byte);
    return word;
}

PvBinaryData fillColorChunk(const PvCmColor& color)
{
    const std::array<std::uint32_t, kFillChunkWords> words = {4 * kFillChunkWords, 1, color.color(), 0, 0, 0};
    PvBinaryData bytes;
    for (const std::uint32_t word : words) {
        for (std::size_t byte = 0; byte < 4; ++byte)
            bytes.push_back(static_cast<std::uint8_t>(word >> (8 * byte)));
    }
    return bytes;
}

/// A variable that files of R2000 to R2004 keep in an application of its own, as one pair.
struct SavedVariable {
    PvStringView application;
    int code;
    PvDbVar var;
    int restype;
    bool validatesOnLoad;
};

/// In the order in which they are written and read.
constexpr SavedVariable kSavedVariables[] = {
    {u"ACAD_DSTYLE_DIMARC_LENGTH_SYMBOL", 379, PvDbVar::Dimarcsym, 1070, false},
    {u"ACAD_DSTYLE_DIMJOGGED_JOGANGLE_SYMBOL", 384, PvDbVar::Dimjogang, 1040, false},
    {u"ACAD_DSTYLE_DIMEXT_ENABLED", 383, PvDbVar::Dimfxlon, 1070, false},
    {u"ACAD_DSTYLE_DIMEXT_LENGTH", 378, PvDbVar::Dimfxl, 1040, true},
    {u"ACAD_DSTYLE_DIM_LINETYPE", 380, PvDbVar::Dimltype, 1005, true},
    {u"ACAD_DSTYLE_DIM_EXT1_LINETYPE", 381, PvDbVar::Dimltex1, 1005, true},
    {u"ACAD_DSTYLE_DIM_EXT2_LINETYPE", 382, PvDbVar::Dimltex2, 1005, true},
};

/// The value of a code among the pairs that follow an application's name, or null. A code that is no integer
/// throws InvalidResBuf.
PvResBuf* pairValue(PvResBuf& application, int code)
{
    for (PvResBuf* item = application.next().get(); item && item->next(); item = item->next()->next().get()) {
        if (item->getInt16() == code)
            return item->next().get();
    }
    return nullptr;
}

PvResBufPtr findRoundTripValue(const PvDbObject& object, PvStringView application, int code)
{
    const PvResBufPtr chain = object.xData(application);
    return chain ? PvResBufPtr(pairValue(*chain, code)) : nullptr;
}

PvResBufPtr applicationOnly(PvStringView application)
{
    return PvResBuf::create(kApplicationName, application);
}

/// The value that the only pair of an application holds, when it has the code and the restype.
PvResBufPtr onlyPairValue(const PvResBufPtr& chain, int code, int restype)
{
    const PvResBufPtr& item = chain->next();
    if (!item || item->restype() != kCode || item->getInteger() != code)
        return nullptr;
    const PvResBufPtr& value = item->next();
    return value && value->restype() == restype ? value : nullptr;
}

void store(PvDbObject& object, PvStringView application, int code, PvResBufPtr value)
{
    pvDbNewRegApp(*object.database(), PvString(application));
    PvResBufChain chain;
    chain.append(applicationOnly(application)).append(kCode, code).append(std::move(value));
    object.setXData(chain.head());
}

} // namespace

bool pvGetDimInspection(const PvDbDimension& dimension)
{
    const PvResBufPtr value = findRoundTripValue(dimension, App::Inspection, Code::Inspection);
    return value && value->getInt16() == 1;
}

std::int16_t pvGetDimInspectionFlags(const PvDbDimension& dimension)
{
    const PvResBufPtr value = findRoundTripValue(dimension, App::Inspection, Code::InspectionFlags);
    return value ? value->getInt16() : std::int16_t{0};
}

PvString pvGetDimInspectionText1(const PvDbDimension& dimension)
{
    const PvResBufPtr value = findRoundTripValue(dimension, App::Inspection, Code::InspectionText1);
    return value ? value->getString() : PvString();
}

PvString pvGetDimInspectionText2(const PvDbDimension& dimension)
{
    const PvResBufPtr value = findRoundTripValue(dimension, App::Inspection, Code::InspectionText2);
    return value ? value->getString() : PvString();
}

bool pvGetDimJogSymbolOn(const PvDbDimension& dimension)
{
    const PvResBufPtr value = findRoundTripValue(dimension, App::JogPosition, Code::JogFlags);
    return value && (value->getInt16() & kJogShown) != 0;
}

PvGePoint3d pvGetDimJogSymbolPosition(const PvDbDimension& dimension)
{
    const PvResBufPtr value = findRoundTripValue(dimension, App::JogPosition, Code::JogPosition);
    return value ? value->getPoint3d() : PvGePoint3d::kOrigin;
}

double pvGetDimJogSymbolHeight(const PvDbDimension& dimension)
{
    const PvResBufPtr value = findRoundTripValue(dimension, App::JogHeight, Code::JogHeight);
    return value ? value->getDouble() : 0.0;
}

void pvSetDimJogSymbolPosition(PvDbDimension& dimension, const PvGePoint3d& position)
{
    dimension.checkWriteAccess();
    if (!dimension.database())
        throw PvError(PvResult::NoDatabase);
    // A file may give the jog's data without a record of its application, which the data then needs.
    pvDbNewRegApp(*dimension.database(), PvString(App::JogPosition));
    PvResBufPtr chain = dimension.xData(App::JogPosition);
    if (!chain)
        chain = applicationOnly(App::JogPosition);
    PvResBufChain pairs(chain);
    if (PvResBuf* flags = pairValue(*chain, Code::JogFlags))
        flags->setInt16(static_cast<std::int16_t>(flags->getInt16() | kJogPositionSet));
    else
        pairs.append(kCode, Code::JogFlags).append(kCode, kJogShown | kJogPositionSet);
    if (PvResBuf* point = pairValue(*chain, Code::JogPosition))
        point->setPoint3d(position);
    else
        pairs.append(kCode, Code::JogPosition).append(1010, position);
    dimension.setXData(chain);
}

bool pvGetDimAngularExtArcOn(const PvDbDimension& dimension)
{
    const PvResBufPtr value = findRoundTripValue(dimension, App::AngularExtension, Code::ExtensionArcOn);
    return value && value->getInt16() != 0;
}

bool pvGetDimRadialExtArcOn(const PvDbDimension& dimension)
{
    const PvResBufPtr value = findRoundTripValue(dimension, App::RadialExtension, Code::ExtensionArcOn);
    return value && value->getInt16() != 0;
}

double pvGetDimRadialExtArcStartAngle(const PvDbDimension& dimension)
{
    const PvResBufPtr value = findRoundTripValue(dimension, App::RadialExtension, Code::ExtensionArcStart);
    return value ? value->getDouble() : 0.0;
}

double pvGetDimRadialExtArcEndAngle(const PvDbDimension& dimension)
{
    const PvResBufPtr value = findRoundTripValue(dimension, App::RadialExtension, Code::ExtensionArcEnd);
    return value ? value->getDouble() : 0.0;
}

bool pvGetRoundTripDimtaln(const PvDbDimension& dimension)
{
    if (const PvResBufPtr value = findRoundTripValue(dimension, App::TextAlignment, Code::TextAlignment))
        return value->getInt16() != 0;
    const auto style = dimension.dimensionStyle().openObject<PvDbDimStyleTableRecord>();
    return style && style->dimtaln();
}

bool pvDimIsOnConstraintsLayer(const PvDbEntity& entity)
{
    const auto layer = entity.layerId().openObject<PvDbLayerTableRecord>();
    return layer && layer->getName() == u"*ADSK_CONSTRAINTS";
}

// The conversions of files of R2000 to R2004

void PvDbDimension::restoreRoundTripVariables()
{
    for (const SavedVariable& saved : kSavedVariables) {
        const PvResBufPtr chain = xData(saved.application);
        if (!chain)
            continue;
        if (const PvResBufPtr value = onlyPairValue(chain, saved.code, saved.restype))
            pvSetDimVar(*this, saved.var, pvVarFromResBuf(saved.var, *value, database()), saved.validatesOnLoad);
        setXData(applicationOnly(saved.application));
    }

    if (const PvResBufPtr chain = xData(App::WhichArrowsFlip)) {
        if (const PvResBufPtr value = onlyPairValue(chain, Code::WhichArrowsFlip, kCode)) {
            checkWriteAccess();
            m_flipArrow1 = (value->getInt16() & kFirstArrow) != 0;
            m_flipArrow2 = (value->getInt16() & kSecondArrow) != 0;
        }
        setXData(applicationOnly(App::WhichArrowsFlip));
        setXData(applicationOnly(App::FlipArrowSymbol));
    }
}

/// A chunk too short to hold the colour leaves the colour as it was.
void PvDbDimension::restoreTextFill()
{
    const PvResBufPtr chain = xData(App::TextFill);
    if (!chain)
        return;
    for (const PvResBuf* item = chain->next().get(); item && item->next(); item = item->next().get()) {
        if (item->restype() != kCode)
            continue;
        const PvResBuf& value = *item->next();
        if (item->getInteger() == Code::TextFill && value.restype() == kCode) {
            pvSetDimVar(*this, PvDbVar::Dimtfill, PvDbVarValue(value.getInt16()), false);
            item = &value;
        } else if (item->getInteger() == Code::TextFillColor && value.restype() == kBinaryChunk) {
            const PvBinaryData& bytes = value.getBinaryChunk();
            if (bytes.size() >= 4 * (kFillColorWord + 1)) {
                PvCmColor color;
                color.setColor(wordAt(bytes, kFillColorWord));
                pvSetDimVar(*this, PvDbVar::Dimtfillclr, PvDbVarValue(color), false);
            }
            item = &value;
        }
    }
    setXData(applicationOnly(App::TextFill));
}

void PvDbDimension::saveTextFill()
{
    if (!database())
        return;
    PvCmColor color;
    const std::int16_t fill = textFill(color);
    if (const auto style = m_dimStyle.openObject<PvDbDimStyleTableRecord>();
        style && style->dimtfill() == fill && style->dimtfillclr() == color)
        return;
    pvDbNewRegApp(*database(), PvString(App::TextFill));
    PvResBufChain chain;
    chain.append(applicationOnly(App::TextFill)).append(kCode, Code::TextFill).append(kCode, fill);
    if (fill == kFillWithColor)
        chain.append(kCode, Code::TextFillColor)
            .append(kBinaryChunk, std::span<const std::uint8_t>(fillColorChunk(color)));
    setXData(chain.head());
}

void PvDbDimension::saveRoundTripVariables()
{
    if (!database())
        return;
    const auto style = m_dimStyle.openObject<PvDbDimStyleTableRecord>();
    for (const SavedVariable& saved : kSavedVariables) {
        const PvDbVarValue value = pvGetDimVar(m_dimStyle, *this, saved.var);
        if (style) {
            if (value == style->dimVars().get(saved.var))
                continue;
            if (saved.var == PvDbVar::Dimfxl && !pvGetDimfxlon(m_dimStyle, *this))
                continue;
        }
        store(*this, saved.application, saved.code, pvDimVarToResBuf(saved.var, value));
    }

    const std::int16_t flips = (m_flipArrow1 ? kFirstArrow : 0) | (m_flipArrow2 ? kSecondArrow : 0);
    if (flips == 0)
        return;
    store(*this, App::FlipArrowSymbol, Code::FlipArrowSymbol, PvResBuf::create(kCode, 0));
    store(*this, App::WhichArrowsFlip, Code::WhichArrowsFlip, PvResBuf::create(kCode, flips));
}
