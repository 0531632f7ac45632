#include "kernel/db/entities/dimensions/PvDbFcf.h"

#include "kernel/db/PvDbConversion.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/PvDbStubLock.h"
#include "kernel/db/annotation/PvDbContextDataForDraw.h"
#include "kernel/db/annotation/PvDbContextDataManager.h"
#include "kernel/db/annotation/PvDbFcfObjectContextData.h"
#include "kernel/db/entities/PvDbPlanarEntity.h"
#include "kernel/db/entities/dimensions/PvDbDimOverrides.h"
#include "kernel/db/entities/dimensions/PvDbDimVarAccessors.h"
#include "kernel/db/entities/explode/PvGiDrawObjectForExplode.h"
#include "kernel/db/entities/text/PvDbOldText.h"
#include "kernel/db/entities/text/PvMTextLayout.h"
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
#include "kernel/layout/rendering/PvGiContextForDbDatabase.h"

#include <algorithm>
#include <cmath>
#include <span>

PV_DEFINE_CLASS(PvDbFcf, .name = u"AcDbFcf", .dxfName = u"TOLERANCE", .appName = kCoreAppName, .dwgType = 46,
                .version = DwgVersion::R13, .customFlags = PvRxClassFlag::kStandard);

namespace {

constexpr PvStringView kSubclass = u"AcDbFcf";
constexpr double kZeroTolerance = 1e-10;
/// The box separator of the string.
constexpr PvStringView kBoxSeparator = u"%%v";

/// A piece of the string's text in one format, as its format codes give it.
struct Fragment {
    PvString text;
    PvMTextFormat format;
};
/// The fragments between two box separators.
using Box = std::vector<Fragment>;

/// A row or a box ends at these, as at the end of the string: a line feed, which DXF files write "^J", and the
/// paragraph code.
constexpr PvStringView kLineFeedCodes[] = {u"\n", u"^J"};
constexpr PvStringView kParagraphCode = u"\\P";

bool startsBoxSeparator(PvStringView text)
{
    return text.size() >= kBoxSeparator.size() && text.starts_with(u"%%") && (text[2] == u'v' || text[2] == u'V');
}

/// The string's fragments, each in the format that the string gives it, by row and box. A box without text is no
/// box, and the rows after the last that holds one are none.
std::vector<std::vector<Box>> splitIntoBoxes(PvStringView text, const PvMTextFormat& base)
{
    // Every line feed becomes a paragraph code, so that the format codes see where the rows end.
    PvString contents;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto feed =
            std::ranges::find_if(kLineFeedCodes, [&](PvStringView code) { return text.substr(i).starts_with(code); });
        if (feed == std::end(kLineFeedCodes)) {
            contents += text[i];
            continue;
        }
        contents += kParagraphCode;
        i += feed->size() - 1;
    }
    std::vector<std::vector<Box>> rows;
    for (const PvMTextParagraph& paragraph : pvMTextParse(contents, base)) {
        std::vector<Box>& boxes = rows.emplace_back();
        Box box;
        const auto closeBox = [&] {
            if (!box.empty())
                boxes.push_back(std::move(box));
            box.clear();
        };
        for (const PvMTextRun& run : paragraph.runs) {
            if (run.kind != PvMTextRun::Kind::Text)
                continue;
            const PvStringView characters = run.text;
            std::size_t start = 0;
            for (std::size_t i = 0; i <= characters.size(); ++i) {
                const bool separates = i < characters.size() && startsBoxSeparator(characters.substr(i));
                if (!separates && i < characters.size())
                    continue;
                if (i > start)
                    box.push_back({PvString(characters.substr(start, i - start)), run.format});
                if (separates) {
                    closeBox();
                    i += kBoxSeparator.size() - 1;
                }
                start = i + 1;
            }
        }
        closeBox();
    }
    if (rows.empty())
        rows.emplace_back();
    // A line break at the end starts no row of boxes.
    while (rows.size() > 1 && rows.back().empty())
        rows.pop_back();
    return rows;
}

/// How far a fragment's ink starts after its pen position; ink before it counts for nothing.
double leftBearingOf(const PvGiTextExtents& extents)
{
    return std::max(0.0, extents.min.x);
}

/// How far a fragment's ink reaches beyond its advance; vertical text reaches nowhere.
double rightOverhangOf(const PvGiTextExtents& extents, const PvGiTextStyle& style)
{
    return style.isVertical() ? 0.0 : std::max(0.0, extents.max.x - extents.endPosition.x);
}

} // namespace

void PvDbFcf::setText(PvString text)
{
    checkWriteAccess();
    invalidateLayouts();
    m_text = std::move(text);
}

void PvDbFcf::setLocation(const PvGePoint3d& location)
{
    checkWriteAccess();
    if (const auto data = pvCast<PvDbFcfObjectContextData>(currentContextData());
        data && !data->isDefaultContextData()) {
        data->setLocation(location);
        invalidateLayouts(*data);
        return;
    }
    invalidateLayouts();
    m_location = location;
}

void PvDbFcf::setOrientation(const PvGeVector3d& normal, const PvGeVector3d& direction)
{
    checkWriteAccess();
    m_normal = normal;
    if (const auto data = pvCast<PvDbFcfObjectContextData>(currentContextData());
        data && !data->isDefaultContextData()) {
        data->setDirection(direction);
        invalidateLayouts(*data);
        return;
    }
    invalidateLayouts();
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
    invalidateLayouts();
    m_dimStyle = style;
    const auto record = m_dimStyle.openObject<PvDbDimStyleTableRecord>();
    m_dimStyleStamp = record ? record->changeCount() : 0;
}

void PvDbFcf::setFromContextData(const PvDbObjectContextData& data)
{
    const auto& frameData = *pvStrictCast<PvDbFcfObjectContextData>(&data);
    checkWriteAccess();
    invalidateLayouts();
    m_direction = frameData.direction();
    m_location = frameData.location();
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
    // A change of the overrides of the dimension variables is a change of the graphics.
    const bool wasModified = isModifiedGraphics();
    PvDbEntity::doClose();
    if (wasModified)
        invalidateLayouts();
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

namespace {

/// The ratio of the annotation scale that the data belongs to; 1 for none.
double annotationScaleOf(const PvDbObjectContextData* data)
{
    double scale = 1.0;
    const auto* scaled = pvCast<PvDbAnnotScaleObjectContextData>(data);
    if (!scaled || scaled->getScale(scale) != PvResult::Ok)
        return 1.0;
    return scale;
}

bool isSameScale(double a, double b)
{
    return std::abs(a - b) <= kZeroTolerance;
}

/// The box of the points; invalid for none.
PvGeExtents3d extentsOf(std::span<const PvGePoint3d> points)
{
    PvGeExtents3d extents;
    extents.addPoints(points);
    return extents;
}

} // namespace

/// A direction that files give without length, or along the normal, leaves the frame no way to run in its plane: it
/// runs along the plane's own X axis, as text does.
PvDbFcf::Placement PvDbFcf::placement(const PvDbFcfObjectContextData* data, double annotationScale) const
{
    PvGeVector3d direction = data ? data->direction() : m_direction;
    PvGeVector3d yAxis = m_normal.crossProduct(direction);
    if (yAxis.isZeroLength()) {
        direction = PvGeMatrix3d::planeToWorld(m_normal).getCsXAxis();
        yAxis = m_normal.crossProduct(direction);
    }
    return {data ? data->location() : m_location, direction, yAxis.normal(), annotationScale};
}

PvDbFcf::Placement PvDbFcf::currentPlacement() const
{
    const auto data = pvCast<PvDbFcfObjectContextData>(currentContextData());
    const double scale = annotationScaleOf(data.get());
    return placement(data && !data->isDefaultContextData() ? data.get() : nullptr, scale);
}

void PvDbFcf::invalidateLayouts() const
{
    m_layouts.clear();
}

void PvDbFcf::invalidateLayouts(const PvDbFcfObjectContextData& data) const
{
    const double scale = annotationScaleOf(&data);
    std::erase_if(m_layouts,
                  [&](const LayoutPtr& layout) { return isSameScale(layout->where.annotationScale, scale); });
}

/// Drawing, extents and the corner and outline queries share the layout of a scale; it is made under the frame's
/// lock, since the threads of a regeneration may ask for it at once, and each asking tells what laying it out warned
/// of.
PvDbFcf::LayoutPtr PvDbFcf::layoutFor(const Placement& where) const
{
    const auto style = m_dimStyle.openObject<PvDbDimStyleTableRecord>();
    const std::uint32_t stamp = style ? style->changeCount() : 0;
    PvDbMtObjectLock lock(&m_layouts, database());
    if (stamp != m_dimStyleStamp) {
        m_layouts.clear();
        m_dimStyleStamp = stamp;
    }
    const auto found = std::ranges::find_if(m_layouts, [&](const LayoutPtr& layout) {
        return isSameScale(layout->where.annotationScale, where.annotationScale);
    });
    const auto isFor = [&](const Layout& layout) {
        return layout.where.location == where.location && layout.where.xAxis == where.xAxis &&
               layout.where.yAxis == where.yAxis;
    };
    if (found != m_layouts.end() && isFor(**found)) {
        (*found)->warnings.tellAgain();
        return *found;
    }
    PvRetoldWarnings warnings;
    Layout laidOut = warnings.keepWhile([&] { return layOut(where); });
    laidOut.warnings = std::move(warnings);
    laidOut.warnings.tellAgain();
    auto layout = std::make_shared<const Layout>(std::move(laidOut));
    if (found != m_layouts.end())
        *found = layout;
    else
        m_layouts.push_back(layout);
    return layout;
}

/// Each box is as wide as its text and a margin either side, the margins measured from the ink of its first and last
/// fragments; a row of no text holds one box as wide as the text is high. Each fragment stands on a baseline half its
/// height below the centre line of its row.
PvDbFcf::Layout PvDbFcf::layOut(const Placement& where) const
{
    Layout layout;
    layout.where = where;
    if (m_text.isEmpty())
        return layout;
    const PvDbDimVars vars = dimVars();
    layout.textColor = vars.dimclrt;
    layout.lineColor = vars.dimclrd;
    const double overall = std::abs(vars.dimscale) <= kZeroTolerance ? 1.0 : vars.dimscale;
    const double scale = overall / (std::abs(where.annotationScale) <= kZeroTolerance ? 1.0 : where.annotationScale);
    PvDbObjectId textStyle = vars.dimtxsty;
    if (textStyle.isNull() && database())
        textStyle = database()->getTextStyleStandardId();
    PvGiTextStyle base;
    pvGiTextStyleFromDb(textStyle, base);
    PvMTextFormat format;
    format.height =
        std::abs(base.textSize()) > kZeroTolerance ? base.textSize() : scale * (vars.dimtxt == 0.0 ? 1.0 : vars.dimtxt);

    layout.rowHeight = 2 * vars.dimtxt * scale;
    const double margin = 0.5 * vars.dimtxt * scale;
    PvGiContextForDbDatabase context(database());
    const PvGiTextFlags measuring(PvGiTextFlag::Measuring);
    double rowCentre = 0.0;
    for (const std::vector<Box>& boxes : splitIntoBoxes(m_text, format)) {
        std::vector<double>& borders = layout.rowBorders.emplace_back(1, 0.0);
        double pen = 0.0;
        for (const Box& box : boxes) {
            double overhang = 0.0;
            for (const Fragment& fragment : box) {
                PvGiTextStyle style = pvMTextFragmentStyle(base, fragment.format, database());
                const PvGiTextExtents extents = context.textExtentsBox(style, fragment.text, measuring);
                if (&fragment == &box.front())
                    pen += margin - leftBearingOf(extents);
                layout.texts.push_back(
                    {std::move(style), where.at(pen, rowCentre - fragment.format.height / 2), fragment.text});
                pen += extents.endPosition.x;
                overhang = rightOverhangOf(extents, layout.texts.back().style);
            }
            pen += margin - overhang;
            borders.push_back(pen);
        }
        if (boxes.empty())
            borders.push_back(format.height);
        rowCentre -= layout.rowHeight;
    }
    return layout;
}

std::vector<PvGePoint3d> PvDbFcf::Layout::corners() const
{
    if (rowBorders.empty())
        return {};
    double right = rowBorders.front().back();
    for (const std::vector<double>& borders : rowBorders)
        right = std::max(right, borders.back());
    const double left = rowBorders.front().front();
    const double top = rowHeight / 2;
    const double bottom = top - rowHeight * static_cast<double>(rowBorders.size());
    return {where.at(left, top), where.at(right, top), where.at(right, bottom), where.at(left, bottom)};
}

/// A row as long as the one before it adds only its bottom right corner: the two share the side between them.
std::vector<PvGePoint3d> PvDbFcf::Layout::outline() const
{
    if (rowBorders.empty())
        return {};
    double top = rowHeight / 2;
    std::vector<std::pair<double, double>> points{{rowBorders.front().front(), top}};
    for (const std::vector<double>& borders : rowBorders) {
        const double bottom = top - rowHeight;
        const std::pair<double, double> topRight{borders.back(), top};
        if (std::abs(points.back().first - topRight.first) <= kZeroTolerance &&
            std::abs(points.back().second - topRight.second) <= kZeroTolerance) {
            points.back() = {borders.back(), bottom};
        } else {
            points.push_back(topRight);
            points.emplace_back(borders.back(), bottom);
        }
        top = bottom;
    }
    points.emplace_back(rowBorders.back().front(), top);
    std::vector<PvGePoint3d> outline;
    outline.reserve(points.size());
    for (const auto& [x, y] : points)
        outline.push_back(where.at(x, y));
    return outline;
}

/// The text in the text colour at the default weight, then the boxes in the line colour and the frame's linetype, at
/// the weight of the block that holds the frame. ByBlock colours are the frame's own.
void PvDbFcf::drawFrame(PvGiCommonDraw& draw, PvGiGeometry& geometry, const Placement& where) const
{
    const LayoutPtr layout = layoutFor(where);
    if (layout->rowBorders.empty())
        return;
    PvGiSubEntityTraits& traits = draw.subEntityTraits();
    traits.setTrueColor(layout->textColor.isByBlock() ? entityColor() : layout->textColor.entityColor());
    traits.setLineWeight(PvLineWeight::ByDefault);
    for (const TextItem& item : layout->texts)
        geometry.text(item.position, m_normal, where.xAxis, item.text, false, item.style);
    traits.setTrueColor(layout->lineColor.isByBlock() ? entityColor() : layout->lineColor.entityColor());
    traits.setLineType(linetypeId().stub());
    traits.setLineWeight(PvLineWeight::ByBlock);
    const auto line = [&](double x0, double y0, double x1, double y1) {
        const PvGePoint3d ends[] = {where.at(x0, y0), where.at(x1, y1)};
        geometry.polyline(ends, &m_normal);
    };
    double top = layout->rowHeight / 2;
    if (layout->texts.empty()) {
        const std::vector<double>& borders = layout->rowBorders.front();
        line(borders.front(), top, borders.back(), top);
        return;
    }
    for (const std::vector<double>& borders : layout->rowBorders) {
        const double bottom = top - layout->rowHeight;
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
    return layoutFor(currentPlacement())->corners();
}

std::vector<PvGePoint3d> PvDbFcf::frameOutline() const
{
    checkReadAccess();
    return layoutFor(currentPlacement())->outline();
}

std::optional<PvGeExtents3d> PvDbFcf::doGetGeomExtents() const
{
    const std::vector<PvGePoint3d> corners = layoutFor(currentPlacement())->corners();
    if (corners.empty())
        return std::nullopt;
    return extentsOf(corners);
}

bool PvDbFcf::doWorldDraw(PvGiWorldDraw& draw) const
{
    checkReadAccess();
    if (m_text.isEmpty())
        return true;
    if (draw.regenType() == PvGiRegenType::Extents) {
        // The outline holds the texts: measuring it is enough.
        if (const std::vector<PvGePoint3d> outline = layoutFor(placement(nullptr, 1.0))->outline(); !outline.empty())
            draw.geometry().setExtents(extentsOf(outline));
        return true;
    }
    if (isAnnotative())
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
    drawFrame(draw, draw.geometry(), placement(data, annotationScaleOf(data ? data : standard.get())));
}

PvResult PvDbFcf::doTransformBy(const PvGeMatrix3d& matrix)
{
    if (!matrix.isUniScaledOrtho())
        return PvResult::CannotTransformByNonUniformScalingMatrix;
    checkWriteAccess();
    invalidateLayouts();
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

PvDbObject::Replacement PvDbFcf::replacementForSave(const PvDbConversion& to)
{
    if (to.version <= DwgVersion::R12)
        return pvDbDecomposeByExplode(*this, to.version);
    return {};
}

void PvDbFcf::doAudit(PvDbAuditInfo& info)
{
    PvDbEntity::doAudit(info);
    pvAuditDimStyleId(info, *this, m_dimStyle);
    pvAuditDimOverrides(info, *this);
}

// --- Filing ---

PvDbObjectId PvDbFcf::effectiveTextStyle() const
{
    const PvDbObjectId style = pvGetDimtxsty(m_dimStyle, *this);
    return style.isNull() ? database()->getTextStyleStandardId() : style;
}

/// Copies within the program keep the string as it is.
PvString PvDbFcf::textForFiler(const PvDbFiler& filer) const
{
    if (filer.hasUnicodeText() || !filer.isFileFiler() || !database() || m_text.isEmpty())
        return m_text;
    return pvDbMTextToAnsi(m_text, *database(), effectiveTextStyle()).toWide();
}

void PvDbFcf::doComposeForLoad(const PvDbConversion& from)
{
    PvDbEntity::doComposeForLoad(from);
    // Before 2007, files of either format kept the text as bytes of the drawing's code page.
    if (from.version >= DwgVersion::R2007 || m_text.isEmpty() || !database())
        return;
    m_text = pvDbAnsiToMText(m_text, *database(), effectiveTextStyle());
    invalidateLayouts();
}

void PvDbFcf::readDwgFields(PvDbDwgFiler& filer)
{
    PvDbEntity::readDwgFields(filer);
    invalidateLayouts();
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
    filer.writeString(textForFiler(filer));
    filer.writeHardPointerId(m_dimStyle);
}

void PvDbFcf::readDxfFields(PvDbDxfFiler& filer)
{
    PvDbEntity::readDxfFields(filer);
    invalidateLayouts();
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
    filer.writeString(1, textForFiler(filer));
    if (filer.filerType() == PvDbFiler::kBagFiler) {
        filer.writeVector3d(210, m_normal);
        filer.writeVector3d(11, m_direction);
        return;
    }
    filer.writeVector3dOpt(210, m_normal, PvGeVector3d::kZAxis);
    filer.writeVector3dOpt(11, m_direction, PvGeVector3d::kXAxis);
}
