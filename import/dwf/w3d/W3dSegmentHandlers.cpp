// The handlers of segments, their attributes and cameras.

#include "import/dwf/w2d/reader/W2dObjects.h"
#include "import/dwf/w3d/W3dHandlers.h"
#include "import/dwf/w3d/W3dModelImport.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/views/PvDbViewTable.h"
#include "kernel/db/tables/views/PvDbViewportTableRecord.h"
#include "kernel/layout/rendering/PvAbstractViewPE.h"
#include "kernel/runtime/text/PvCodePage.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr PvStringView kActiveViewport = u"*Active";
constexpr double kFullTurnDegrees = 360.0;
/// W2D angles count 65536 to the turn; W2D factors count 1024 to 1.
constexpr double kW2dAnglesPerTurn = 65536.0;
constexpr double kW2dFactorUnit = 1024.0;

/// Font options of a W3D record that set a W2D font flag.
struct FontFlagOption {
    std::uint32_t option;
    std::int32_t w2dFlag;
};
constexpr FontFlagOption kFontFlagOptions[] = {
    {W3dTextFontRecord::kUnderline, kFontUnderlined},
    {W3dTextFontRecord::kStrikethrough, 0x4000},
    {W3dTextFontRecord::kOverline, kFontOverlined},
};

/// Truncated towards zero into the 16 bits of a W2D font field; what lies beyond them becomes their nearest end.
std::uint16_t truncatedWord(double value)
{
    return static_cast<std::uint16_t>(std::clamp(std::trunc(value), 0.0, 65535.0));
}

void setView(PvRxObject& view, const W3dCameraRecord& camera)
{
    const PvGeVector2d noOffset(0, 0);
    PvAbstractViewPE::of(view).setView(view, camera.target, camera.position - camera.target, camera.up,
                                       camera.fieldWidth, camera.fieldHeight,
                                       camera.projection == W3dCameraRecord::kPerspective, &noOffset);
}

} // namespace

void PV_TK_Open_Segment::execute(std::uint8_t)
{
    m_import.openSegment(name);
}

void PV_TK_Close_Segment::execute(std::uint8_t)
{
    m_import.closeSegment();
}

void PV_TK_Referenced_Segment::execute(std::uint8_t)
{
    m_import.referenceSegment(name);
}

void PV_TK_Color_RGB::execute(std::uint8_t)
{
    // The record's channels are bytes already: truncate(value × 255) of value = byte / 255 is the byte.
    W3dSegmentState& segment = m_import.current();
    segment.colour = PvCmColor::fromRGB(rgb[0], rgb[1], rgb[2]);
    segment.colourMask |= mask;
}

void PV_TK_Visibility::execute(std::uint8_t)
{
    W3dSegmentState& segment = m_import.current();
    segment.visibilityMask = mask;
    segment.visibilityValues = value;
}

void PV_TK_Matrix::execute(std::uint8_t)
{
    // The record gives the rows of a matrix that multiplies row vectors; its transpose acts on column vectors.
    PvGeMatrix3d matrix;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            matrix(column, row) = values[static_cast<std::size_t>(4 * row + column)];
    m_import.applyMatrix(matrix);
}

void PV_TK_Text_Font::execute(std::uint8_t)
{
    // The fields that the record does not give keep the values of the font that every W2D stream starts with.
    W2dFont font;
    if (mask & kNames) {
        font.name = pvNarrowToWide(PvCodePageIndex::Current, names);
    }
    if (mask & kRotation && std::isfinite(rotation)) {
        // An angle of any size is the same angle within one turn.
        const double turn = std::fmod(rotation, kFullTurnDegrees) / kFullTurnDegrees;
        font.rotation = truncatedWord((turn < 0 ? turn + 1 : turn) * kW2dAnglesPerTurn);
    }
    if (mask & kWidthScale && std::isfinite(widthScale))
        font.widthScale = std::max<std::uint16_t>(1, truncatedWord(widthScale * kW2dFactorUnit));
    if (mask & kExtraSpace && std::isfinite(extraSpace))
        font.spacing = truncatedWord(kW2dFactorUnit * extraSpace + 1);
    for (const FontFlagOption& flag : kFontFlagOptions) {
        if (mask & value & flag.option)
            font.flags |= flag.w2dFlag;
    }
    m_import.useFont(font);
    if (mask & kSize)
        m_import.current().textSize = size;
}

void PV_TK_Camera::execute(std::uint8_t opcode)
{
    PvDbDatabase& database = m_import.database();
    if (opcode == W3dOpcode::kView) {
        const auto table = database.getViewportTableId().safeOpenObject<PvDbSymbolTable>();
        if (const auto active = table->getAt<PvDbViewportTableRecord>(kActiveViewport, PvDbOpenMode::Write))
            setView(*active, *this);
        return;
    }
    const PvString viewName = pvNarrowToWide(PvCodePageIndex::Current, name);
    if (viewName.isEmpty())
        throw PvError(PvResult::InvalidInput, u"a camera without a name names no view");
    const auto table = database.getViewTableId().safeOpenObject<PvDbSymbolTable>(PvDbOpenMode::Write);
    PvSmartPtr<PvDbViewTableRecord> record = table->getAt<PvDbViewTableRecord>(viewName, PvDbOpenMode::Write);
    if (!record) {
        record = pvCreate<PvDbViewTableRecord>();
        record->setName(viewName);
        table->add(record.get());
    }
    setView(*record, *this);
}
