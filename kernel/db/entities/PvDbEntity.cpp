#include "kernel/db/entities/PvDbEntity.h"

#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/annotation/PvDbContextDataManager.h"
#include "kernel/db/audit/PvDbAuditInfo.h"
#include "kernel/db/blocks/PvDbBlockTableRecord.h"
#include "kernel/db/cloning/PvDbIdMapping.h"
#include "kernel/db/entities/PvDbEntityOverrule.h"
#include "kernel/db/entities/PvDbEntityRarities.h"
#include "kernel/db/entities/PvDbGripPointsPE.h"
#include "kernel/db/values/PvCmColor.h"
#include "kernel/gi/PvGiPathNode.h"
#include "kernel/gi/traits/PvGiSubEntityTraits.h"
#include "kernel/gs/model/PvGsBaseModel.h"
#include "kernel/layout/rendering/PvGsLayoutHelper.h"
#include "kernel/runtime/PvMessage.h"

PV_DEFINE_CLASS(PvDbEntity, .name = u"AcDbEntity", .version = DwgVersion::R13);
PV_DEFINE_CLASS(PvDbGripPointsPE, .name = u"PvDbGripPointsPE", .isAbstract = true);

PvDbEntity::PvDbEntity() = default;
PvDbEntity::~PvDbEntity() = default;

PvDbEntity::Rarities& PvDbEntity::ensureRarities()
{
    if (!m_rarities)
        m_rarities = std::make_unique<Rarities>();
    return *m_rarities;
}

PvDbObjectId PvDbEntity::blockId() const
{
    const PvDbEntityPtr owner = ownerId().openObject<PvDbEntity>(PvDbOpenMode::Read, true);
    return owner ? owner->ownerId() : ownerId();
}

void PvDbEntity::setModified()
{
    PvDbObject::setModified();
    setGraphicsModified();
}

PvGiAttributes PvDbEntity::doSetAttributes(PvGiDrawableTraits* drawableTraits) const
{
    if (auto* traits = pvGiTraitsCast<PvGiSubEntityTraits>(drawableTraits)) {
        traits->setTrueColor(m_properties.color);
        traits->setTransparency(m_properties.transparency);
        traits->setLayer(layerId().stub());
        traits->setLineType(linetypeId().stub());
        traits->setLineTypeScale(m_properties.linetypeScale);
        traits->setLineWeight(m_properties.lineWeight);
        traits->setPlotStyleName(m_properties.plotStyleType, plotStyleNameId().stub());
        traits->setMaterial(materialId().stub());
        traits->setMapper(materialMapper());
        traits->setVisualStyle(visualStyleId().stub());
        traits->setShadowFlags(m_properties.shadowFlags);
        traits->setThickness(thickness());
        traits->setFillType(PvGiFillType::Never);
        traits->setFillPlane(nullptr);
    }
    return PvGiAttributes(PvGiAttribute::Entity).set(PvGiAttribute::Invisible, visibility() != PvDbVisibility::Visible);
}

// Geometry

std::optional<PvGeExtents3d> PvDbEntity::getGeomExtents() const
{
    checkReadAccess();
    auto* overrule = PvRxOverrule::first<PvDbGeometryOverrule>(*this);
    const std::optional<PvGeExtents3d> extents = overrule ? overrule->getGeomExtents(*this) : doGetGeomExtents();
    return extents && extents->isWithinCoordinateLimit() ? extents : std::nullopt;
}

PvResult PvDbEntity::transformBy(const PvGeMatrix3d& matrix)
{
    auto* overrule = PvRxOverrule::first<PvDbTransformOverrule>(*this);
    return overrule ? overrule->transformBy(*this, matrix) : transformWithXData(matrix);
}

PvResult PvDbEntity::transformWithXData(const PvGeMatrix3d& matrix)
{
    const PvResult result = doTransformBy(matrix);
    if (result == PvResult::Ok && movesExtendedDataBy(matrix))
        xDataTransformBy(matrix);
    return result;
}

PvResult PvDbEntity::getTransformedCopy(const PvGeMatrix3d& matrix, PvDbEntityPtr& copy) const
{
    checkReadAccess();
    copy.reset();
    auto* overrule = PvRxOverrule::first<PvDbTransformOverrule>(*this);
    return overrule ? overrule->getTransformedCopy(*this, matrix, copy) : doGetTransformedCopy(matrix, copy);
}

PvResult PvDbEntity::doGetTransformedCopy(const PvGeMatrix3d& matrix, PvDbEntityPtr& copy) const
{
    PvDbEntityPtr candidate = pvStrictCast<PvDbEntity>(clone());
    const PvResult result = candidate->transformBy(matrix);
    if (result == PvResult::Ok)
        copy = std::move(candidate);
    return result;
}

PvResult PvDbEntity::explode(PvDbEntityPtrArray& pieces) const
{
    checkReadAccess();
    auto* overrule = PvRxOverrule::first<PvDbTransformOverrule>(*this);
    return overrule ? overrule->explode(*this, pieces) : doExplode(pieces);
}

PvResult PvDbEntity::getSubentPathsAtGsMarker(PvDbSubentType type, PvGiMarker marker, const PvGePoint3d& pickPoint,
                                              const PvGeMatrix3d& viewTransform,
                                              PvArray<PvDbFullSubentPath>& paths) const
{
    checkReadAccess();
    return doGetSubentPathsAtGsMarker(type, marker, pickPoint, viewTransform, paths);
}

PvGeMatrix3d PvDbEntity::getEcs() const
{
    return PvGeMatrix3d();
}

PvResult PvDbEntity::getOsnapPoints(std::int32_t snapMode, PvGiMarker marker, const PvGePoint3d& pickPoint,
                                    const PvGePoint3d& lastPoint, const PvGeMatrix3d& worldToEye,
                                    PvArray<PvGePoint3d>& points) const
{
    checkReadAccess();
    if (const PvDbGripPointsPE* host = pvQuery<PvDbGripPointsPE>(this))
        return host->getOsnapPoints(*this, snapMode, marker, pickPoint, lastPoint, worldToEye, points);
    return doGetOsnapPoints(snapMode, marker, pickPoint, lastPoint, worldToEye, points);
}

bool PvDbEntity::isContentSnappable() const
{
    checkReadAccess();
    return doIsContentSnappable();
}

PvResult PvDbEntity::getGsMarkersAtSubentPath(const PvDbFullSubentPath& path, PvArray<PvGiMarker>& markers) const
{
    checkReadAccess();
    return doGetGsMarkersAtSubentPath(path, markers);
}

PvDbEntityPtr PvDbEntity::subentPtr(const PvDbFullSubentPath& path) const
{
    checkReadAccess();
    return doSubentPtr(path);
}

PvResult PvDbEntity::deleteSubentPaths(std::span<const PvDbFullSubentPath> paths)
{
    checkWriteAccess();
    return doDeleteSubentPaths(paths);
}

void PvDbEntity::highlight(bool on, const PvDbFullSubentPath& path)
{
    checkReadAccess();
    doHighlight(on, path);
}

void PvDbEntity::doHighlight(bool on, const PvDbFullSubentPath& path)
{
    PvDbDatabase* drawing = database();
    auto* cache = drawing ? dynamic_cast<PvGsBaseModel*>(pvSharedGsModel(*drawing)) : nullptr;
    if (!cache)
        return;
    const PvDbObjectIdArray chain = path.objectIds.empty() ? PvDbObjectIdArray{objectId()} : path.objectIds;
    const PvDbObjectPtr outermost = chain.front().openObject(PvDbOpenMode::Read, true);
    if (!outermost)
        return;
    // A marker of 0 stands for the whole entity.
    PvArray<PvGiMarker> markers;
    if (path.subentId.type == PvDbSubentType::Null || getGsMarkersAtSubentPath(path, markers) != PvResult::Ok ||
        markers.empty())
        markers = {0};

    // The blocks between the references stand for nothing that the cache highlights, and are left out.
    PvGiPathNode* head = nullptr;
    std::vector<std::unique_ptr<PvGiPathNode>> steps;
    steps.push_back(std::make_unique<PvGiPathNode>(head, nullptr, outermost->ownerId().stub()));
    for (const PvDbObjectId& id : chain)
        steps.push_back(std::make_unique<PvGiPathNode>(head, nullptr, id.stub()));
    for (const PvGiMarker marker : markers) {
        steps.back()->setSelectionMarker(marker);
        cache->highlight(*steps.back(), on);
    }
    while (!steps.empty())
        steps.pop_back();
}

PvResult PvDbEntity::explodeToBlock(PvDbBlockTableRecord& block, PvDbObjectIdArray* ids) const
{
    PvDbEntityPtrArray pieces;
    if (const PvResult result = explode(pieces); result != PvResult::Ok)
        return result;
    for (const PvDbEntityPtr& piece : pieces) {
        if (piece->database() && block.database() && piece->database() != block.database())
            return PvResult::WrongDatabase;
    }
    for (const PvDbEntityPtr& piece : pieces) {
        const PvDbObjectId id = block.appendEntity(piece);
        if (ids)
            ids->push_back(id);
    }
    return PvResult::Ok;
}

// What files keep beside the fields

std::span<const std::uint8_t> PvDbEntity::graphicsBuffer() const
{
    return rarities().graphics;
}

void PvDbEntity::setGraphicsBuffer(PvBinaryData bytes)
{
    if (m_rarities || !bytes.empty())
        ensureRarities().graphics = std::move(bytes);
}

std::optional<PvDbEntity::Links> PvDbEntity::links() const
{
    if (m_linkForm == LinkForm::Stored)
        return rarities().links;
    if (m_linkForm == LinkForm::None || !isDBRO())
        return std::nullopt;
    const PvDbHandle own = handle();
    return Links{database()->getObjectId(PvDbHandle(own.value() - 1)), database()->getObjectId(own.next())};
}

std::optional<PvDbEntity::Links> PvDbEntity::takeLinks()
{
    const std::optional<Links> taken = links();
    m_linkForm = LinkForm::None;
    return taken;
}

void PvDbEntity::setLinks(const Links& links)
{
    m_linkForm = LinkForm::None;
    if (!links.previous && !links.next)
        return;
    if (links.previous && links.previous.getHandle().next() == handle() && handle().next() == links.next.getHandle()) {
        m_linkForm = LinkForm::Adjacent;
    } else {
        ensureRarities().links = links;
        m_linkForm = LinkForm::Stored;
    }
}

/// The chain must survive an entity that is replaced while the file loads.
void PvDbEntity::doHandOverTo(PvDbObject& successor)
{
    auto* entity = pvCast<PvDbEntity>(&successor);
    if (!entity)
        return;
    entity->m_linkForm = std::exchange(m_linkForm, LinkForm::None);
    if (entity->m_linkForm == LinkForm::Stored)
        entity->ensureRarities().links = rarities().links;
}

// Cloning and audit

void PvDbEntity::appendToOwner(PvDbIdMapPair& pair, PvDbObject& owner, PvDbIdMapping& mapping)
{
    if (!owner.entityContainer())
        return PvDbObject::appendToOwner(pair, owner, mapping);
    // The clone of the source's own owner lists this entity as soon as its references are translated.
    if (owner.isCloned() && mapping.valueOf(ownerId()) == owner.objectId())
        return;

    if (auto* block = pvCast<PvDbBlockTableRecord>(&owner)) {
        block->appendEntity(this);
    } else {
        owner.checkWriteAccess();
        owner.entityContainer()->appendEntity(this);
    }
    pair.isOwnerTranslated = true;
    mapping.assign(pair);
}

void PvDbEntity::doAudit(PvDbAuditInfo& info)
{
    PvDbObject::doAudit(info);
    const auto mustRepair = [&](PvDbObjectId id, PvMessage value, PvStringView repair) {
        return id && id.isErased() &&
               info.report(this, pvFormatMessage(value, pvDbObjectIdName(id)), pvMessageText(PvMessage::Invalid),
                           repair) &&
               upgradeToWrite() == PvResult::Ok;
    };
    const PvString toByLayer = pvMessageText(PvMessage::SetToByLayer);

    if (mustRepair(m_properties.layer, PvMessage::LayerId, pvFormatMessage(PvMessage::SetToDefaultLayer, u"0"))) {
        checkWriteAccess();
        m_properties.layer = {};
    }
    if (mustRepair(m_properties.linetype, PvMessage::LineTypeId, toByLayer))
        PvDbEntity::setLinetype(PvDbObjectId(), false);
    if (mustRepair(rarities().material, PvMessage::MaterialId, toByLayer))
        PvDbEntity::setMaterial({}, false);
    if (mustRepair(rarities().plotStyle, PvMessage::PlotStyleNameId, toByLayer))
        PvDbEntity::setPlotStyleName(PvGiPlotStyleNameType::ByLayer, {}, false);

    PvCmColor checkedColor = m_properties.color;
    if (!pvDbAuditEntityColor(checkedColor, info) && info.fixErrors() && upgradeToWrite() == PvResult::Ok)
        PvDbEntity::setColor(checkedColor, false);
}

bool pvDbAuditEntityColor(PvCmColor& color, PvDbAuditInfo& info)
{
    const auto index = static_cast<std::int16_t>(color.color());
    if (!color.isByACI() || (index >= PvCmEntityColor::kAciByBlock && index <= PvCmEntityColor::kAciByLayer))
        return true;

    info.printError({}, pvFormatMessage(PvMessage::ColorIndex, index), pvMessageText(PvMessage::NotEntityColorIndex),
                    pvMessageText(PvMessage::SetToByLayer));
    info.errorsFound(1);
    if (info.fixErrors()) {
        color = PvCmColor();
        info.errorsFixed(1);
    }
    return false;
}
