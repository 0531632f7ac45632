#include "kernel/db/entities/dimensions/PvDbFcf.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/annotation/PvDbContextDataForDraw.h"
#include "kernel/db/annotation/PvDbContextDataManager.h"
#include "kernel/db/annotation/PvDbFcfObjectContextData.h"
#include "kernel/db/entities/PvDbPlanarEntity.h"
#include "kernel/db/entities/dimensions/PvDbDimOverrides.h"
#include "kernel/db/entities/dimensions/PvDbDimVarAccessors.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/filers/PvDbDwgFiler.h"
#include "kernel/db/filers/PvDbDxfFiler.h"
#include "kernel/db/reactors/PvDbEvalWatcherPE.h"
#include "kernel/db/tables/PvDbSymbolTable.h"
#include "kernel/db/tables/PvDbSymbolTableRecord.h"
#include "kernel/db/tables/dimstyles/PvDbDimStyleTableRecord.h"
#include "kernel/db/tables/textstyles/PvDbTextStyleTableRecord.h"
#include "kernel/db/variables/PvDbHeader.h"
#include "kernel/gi/PvGiViewportDraw.h"
#include "kernel/gi/PvGiWorldDraw.h"

#include <cmath>

PV_DEFINE_CLASS(PvDbFcf, .name = u"AcDbFcf", .dxfName = u"TOLERANCE", .appName = kCoreAppName, .dwgType = 46,
                .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);

namespace {

constexpr PvStringView kSubclass = u"AcDbFcf";
constexpr double kZeroTolerance = 1e-10;
/// The box separator of the string.
constexpr PvStringView kBoxSeparator = u"%%v";

/// The rows of the string, each cut into the texts of its boxes. A box without text is no box.
std::vector<std::vector<PvString>> splitIntoBoxes(PvStringView text)
{
    std::vector<std::vector<PvString>> rows(1);
    PvString box;
    const auto closeBox = [&] {
        if (!box.isEmpty())
            rows.back().push_back(std::move(box));
        box = PvString();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const PvStringView rest = text.substr(i);
        if (rest.size() >= kBoxSeparator.size() && rest[0] == u'%' && rest[1] == u'%' &&
            (rest[2] == u'v' || rest[2] == u'V')) {
            closeBox();
            i += kBoxSeparator.size() - 1;
        } else if (rest[0] == u'\n' || (rest.size() >= 2 && rest[0] == u'\\' && rest[1] == u'P') ||
                   (rest.size() >= 2 && rest[0] == u'^' && rest[1] == u'J')) {
            closeBox();
            rows.emplace_back();
            i += rest[0] == u'\n' ? 0 : 1;
        } else {
            box += rest[0];
        }
    }
    closeBox();
    // A line break at the end starts no row of boxes.
    while (rows.size() > 1 && rows.back().empty())
        rows.pop_back();
    return rows;
}

} // namespace

void PvDbFcf::setText(PvString text)
{
    checkWriteAccess();
    m_text = std::move(text);
}

void PvDbFcf::setLocation(const PvGePoint3d& location)
{
    checkWriteAccess();
    if (const auto data = pvCast<PvDbFcfObjectContextData>(currentContextData());
        data && !data->isDefaultContextData()) {
        data->setLocation(location);
        return;
    }
    m_location = location;
}

void PvDbFcf::setOrientation(const PvGeVector3d& normal, const PvGeVector3d& direction)
{
    checkWriteAccess();
    m_normal = normal;
    if (const auto data = pvCast<PvDbFcfObjectContextData>(currentContextData());
        data && !data->isDefaultContextData()) {
        data->setDirection(direction);
        return;
    }
    m_direction = direction;
}

/// A style hears of the frames that use it, through their place among its persistent reactors; a new frame takes
/// that place when it is first closed.
void PvDbFcf::setDimensionStyle(PvDbObjectId style)
{
    if (style == m_dimStyle)
        return;
    if (!isNewObject() && !objectId().isNull()) {
        if (const auto old = m_dimStyle.openObject<PvDbObject>(PvDbOpenMode::Write))
            old->removePersistentReactor(objectId());
        if (const auto next = style.openObject<PvDbObject>(PvDbOpenMode::Write))
            next->addPersistentReactor(objectId());
    }
    checkWriteAccess();
    m_dimStyle = style;
}

void PvDbFcf::modified(const PvDbObject& changed)
{
    pvDbEvalWatcherModified(*this, changed);
}

void PvDbFcf::doClose()
{
    const PvDbDatabase* drawing = database();
    if (isNewObject() && drawing && !drawing->isDatabaseLoading() && !isCloned()) {
        if (const auto style = m_dimStyle.openObject<PvDbObject>(PvDbOpenMode::Write))
            style->addPersistentReactor(objectId());
    }
    PvDbEntity::doClose();
}

void PvDbFcf::doApplyDatabaseDefaults(PvDbDatabase& database)
{
    setDimensionStyle(database.header().getDIMSTYLE());
}

PvDbDimVars PvDbFcf::dimVars() const
{
    if (!database())
        return PvDbDimVars();
    const auto effective = pvCreate<PvDbDimStyleTableRecord>();
    pvGetEffectiveDimVars(m_dimStyle, *this, *effective);
    return effective->dimVars();
}

// --- Layout and drawing ---

PvDbFcf::Placement PvDbFcf::placement(const PvDbFcfObjectContextData* data, double annotationScale) const
{
    const PvGeVector3d direction = data ? data->direction() : m_direction;
    const PvGeVector3d yAxis = m_normal.crossProduct(direction);
    return {data ? data->location() : m_location, direction,
            yAxis.isZeroLength() ? PvGeVector3d::kYAxis : yAxis.normal(), annotationScale};
}

/// Each box is as wide as its text and a margin either side; a row of no text holds one square-ish box.
PvDbFcf::Layout PvDbFcf::layOut(const Placement& where) const
{
    const PvDbDimVars vars = dimVars();
    const double overall = std::abs(vars.dimscale) <= kZeroTolerance ? 1.0 : vars.dimscale;
    const double scale = overall / (std::abs(where.annotationScale) <= kZeroTolerance ? 1.0 : where.annotationScale);
    PvDbObjectId textStyle = vars.dimtxsty;
    if (textStyle.isNull() && database())
        textStyle = database()->getTextStyleStandardId();
    double textHeight = scale * (vars.dimtxt == 0.0 ? 1.0 : vars.dimtxt);
    if (const auto style = textStyle.openObject<PvDbTextStyleTableRecord>();
        style && std::abs(style->textSize()) > kZeroTolerance)
        textHeight = style->textSize();

    Layout layout;
    layout.rowHeight = 2 * vars.dimtxt * scale;
    const double margin = 0.5 * vars.dimtxt * scale;
    double rowCentre = 0.0;
    for (const std::vector<PvString>& boxes : splitIntoBoxes(m_text)) {
        std::vector<double>& borders = layout.rowBorders.emplace_back(1, 0.0);
        double pen = 0.0;
        for (const PvString& content : boxes) {
            const auto text = pvCreate<PvDbMText>();
            text->setDatabase(database());
            text->setTextStyle(textStyle);
            if (textHeight > 0.0)
                text->setTextHeight(textHeight);
            text->setContents(content);
            text->setAttachment(PvDbMText::Attachment::MiddleLeft);
            text->setNormal(m_normal);
            text->setDirection(where.xAxis);
            text->setLocation(where.at(pen + margin, rowCentre));
            pen += 2 * margin + text->actualWidth();
            borders.push_back(pen);
            layout.texts.push_back(text);
        }
        if (boxes.empty())
            borders.push_back(textHeight);
        rowCentre -= layout.rowHeight;
    }
    return layout;
}

/// The text in the text colour, then the boxes in the line colour; ByBlock colours are the frame's own.
void PvDbFcf::drawFrame(PvGiCommonDraw& draw, PvGiGeometry& geometry, const Placement& where) const
{
    const Layout layout = layOut(where);
    const PvDbDimVars vars = dimVars();
    PvGiSubEntityTraits& traits = draw.subEntityTraits();
    for (const PvSmartPtr<PvDbMText>& text : layout.texts) {
        text->setColor(vars.dimclrt);
        geometry.draw(*text);
    }
    traits.setTrueColor(vars.dimclrd.isByBlock() ? entityColor() : vars.dimclrd.entityColor());
    const auto line = [&](double x0, double y0, double x1, double y1) {
        const PvGePoint3d ends[] = {where.at(x0, y0), where.at(x1, y1)};
        geometry.polyline(ends, &m_normal);
    };
    double top = layout.rowHeight / 2;
    if (layout.texts.empty() && !layout.rowBorders.empty()) {
        const std::vector<double>& borders = layout.rowBorders.front();
        line(borders.front(), top, borders.back(), top);
        return;
    }
    for (const std::vector<double>& borders : layout.rowBorders) {
        const double bottom = top - layout.rowHeight;
        for (const double x : borders)
            line(x, top, x, bottom);
        line(borders.front(), top, borders.back(), top);
        line(borders.front(), bottom, borders.back(), bottom);
        top = bottom;
    }
}

std::vector<PvGePoint3d> PvDbFcf::frameCorners() const
{
    checkReadAccess();
    const Placement where = placement(nullptr, 1.0);
    const Layout layout = layOut(where);
    if (layout.texts.empty() && layout.rowBorders.size() <= 1 && m_text.isEmpty())
        return {};
    double right = 0.0;
    for (const std::vector<double>& borders : layout.rowBorders)
        right = std::max(right, borders.back());
    const double top = layout.rowHeight / 2;
    const double bottom = top - layout.rowHeight * static_cast<double>(layout.rowBorders.size());
    return {where.at(0, top), where.at(right, top), where.at(right, bottom), where.at(0, bottom)};
}

bool PvDbFcf::doWorldDraw(PvGiWorldDraw& draw) const
{
    checkReadAccess();
    if (m_text.isEmpty())
        return true;
    if (draw.regenType() != PvGiRegenType::Extents && isAnnotative())
        return false;
    drawFrame(draw, draw.geometry(), placement(nullptr, 1.0));
    return true;
}

void PvDbFcf::doViewportDraw(PvGiViewportDraw& draw) const
{
    checkReadAccess();
    const std::optional<PvDbDrawnContextData> drawn = pvDbContextDataForDraw(draw, *this, true);
    if (!drawn || m_text.isEmpty())
        return;
    const auto* data = drawn->data ? pvStrictCast<PvDbFcfObjectContextData>(drawn->data.get()) : nullptr;
    const PvDbObjectContextDataPtr standard =
        contextDataManager()->ensureSubManager(kAnnotationScalesCollection).getDefaultContextData();
    const auto* scaled = pvCast<PvDbAnnotScaleObjectContextData>(data ? data : standard.get());
    double scale = 1.0;
    if (!scaled || scaled->getScale(scale) != PvResult::Ok)
        scale = 1.0;
    drawFrame(draw, draw.geometry(), placement(data, scale));
}

PvResult PvDbFcf::doTransformBy(const PvGeMatrix3d& matrix)
{
    if (!matrix.isUniScaledOrtho())
        return PvResult::CannotTransformByNonUniformScalingMatrix;
    const PvDbDimVars vars = dimVars();
    m_location.transformBy(matrix);
    if (const PvGeVector3d direction = matrix * m_direction; !direction.isZeroLength())
        m_direction = direction.normal();
    if (const PvGeVector3d normal = matrix * m_normal; !normal.isZeroLength())
        m_normal = normal.normal();
    if (database()) {
        // The text and its gap grow with the frame.
        const double scale = matrix.scale();
        pvSetDimgap(*this, vars.dimgap * scale, false);
        pvSetDimtxt(*this, vars.dimtxt * scale, false);
    }
    if (PvDbContextDataManager* manager = contextDataManager()) {
        if (const PvDbContextDataSubManager* scales = manager->getSubManager(kAnnotationScalesCollection)) {
            for (std::size_t i = 0; i < scales->size(); ++i) {
                if (const auto data = pvCast<PvDbFcfObjectContextData>(scales->entryAt(i).data))
                    data->transformBy(matrix);
            }
        }
    }
    xDataTransformBy(matrix);
    return PvResult::Ok;
}

PvResult PvDbFcf::doExplode(PvDbEntityPtrArray&) const
{
    return PvResult::NotApplicable;
}

void PvDbFcf::doAudit(PvDbAuditInfo& info)
{
    PvDbEntity::doAudit(info);
    pvAuditDimStyleId(info, *this, m_dimStyle);
    pvAuditDimOverrides(info, *this);
}

// --- Filing ---

void PvDbFcf::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbEntity::readDwgFields(filer);
    if (filer.version() <= DwgVersion::R14) {
        filer.readInt16();
        m_legacyHeight = filer.readDouble();
        filer.readDouble();
    }
    m_location = filer.readPoint3d();
    m_direction = filer.readVector3d();
    const PvGeVector3d normal = filer.readNormal();
    m_normal = filer.isFileFiler() ? pvDbValidateNormal(normal, filer) : normal;
    m_text = filer.readString();
    m_dimStyle = filer.readHardPointerId();
}

void PvDbFcf::writeDwgFields(PvDbDwgFiler& filer) const
{
    PvDbEntity::writeDwgFields(filer);
    if (filer.version() <= DwgVersion::R14) {
        filer.writeInt16(0);
        filer.writeDouble(m_legacyHeight);
        filer.writeDouble(0.0);
    }
    filer.writePoint3d(m_location);
    filer.writeVector3d(m_direction);
    filer.writeNormal(m_normal);
    filer.writeString(m_text);
    filer.writeHardPointerId(m_dimStyle);
}

void PvDbFcf::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbEntity::readDxfFields(filer);
    PvGeVector3d normal = m_normal;
    for (const int code : filer.groups(kSubclass)) {
        switch (code) {
        case 1: m_text = filer.readString(); break;
        case 3: {
            const PvString name = filer.readString();
            if (!database())
                throw PvError(PvResult::NoDatabase);
            m_dimStyle = pvDbFindSymbol(database()->getDimStyleTableId(), name);
            break;
        }
        case 10: m_location = filer.readPoint3d(); break;
        case 11: m_direction = filer.readVector3d(); break;
        case 210: normal = filer.readVector3d(); break;
        default: break;
        }
    }
    m_normal = pvDbValidateNormal(normal, filer);
}

void PvDbFcf::writeDxfFields(PvDbDxfFiler& filer) const
{
    if (filer.version() < DwgVersion::R13)
        return;
    PvDbEntity::writeDxfFields(filer);
    filer.writeSubclassName(kSubclass);
    const auto style = m_dimStyle.openObject<PvDbSymbolTableRecord>();
    filer.writeString(3, style ? PvStringView(style->getName()) : PvStringView());
    filer.writePoint3d(10, m_location);
    filer.writeString(1, m_text);
    if (filer.filerType() == PvDbFiler::kBagFiler) {
        filer.writeVector3d(210, m_normal);
        filer.writeVector3d(11, m_direction);
        return;
    }
    filer.writeVector3dOpt(210, m_normal, PvGeVector3d::kZAxis);
    filer.writeVector3dOpt(11, m_direction, PvGeVector3d::kXAxis);
}
