#include "kernel/db/PvDbClasses.h"
#include "kernel/db/PvDbDatabase.h"
#include "kernel/db/annotation/PvDbBlkRefObjectContextData.h"
#include "kernel/db/annotation/PvDbDimensionObjectContextData.h"
#include "kernel/db/annotation/PvDbFcfObjectContextData.h"
#include "kernel/db/annotation/PvDbHatchScaleContextData.h"
#include "kernel/db/annotation/PvDbLeaderObjectContextData.h"
#include "kernel/db/annotation/PvDbMLeaderObjectContextData.h"
#include "kernel/db/annotation/PvDbMTextObjectContextData.h"
#include "kernel/db/annotation/PvDbObjectContextData.h"
#include "kernel/db/annotation/PvDbTextObjectContextData.h"
#include "kernel/db/entities/lights/PvDbLightList.h"
#include "kernel/db/entities/table/PvDbDataLink.h"
#include "kernel/db/entities/table/PvDbDataTable.h"
#include "kernel/db/entities/table/PvDbTableContent.h"
#include "kernel/db/entities/table/PvDbTableGeometry.h"
#include "kernel/db/fields/PvDbField.h"
#include "kernel/db/fields/PvDbFieldList.h"
#include "kernel/db/objects/PvDbDictionary.h"
#include "kernel/db/objects/PvDbDictionaryVar.h"
#include "kernel/db/objects/PvDbDictionaryWithDefault.h"
#include "kernel/db/objects/PvDbIdBuffer.h"
#include "kernel/db/objects/PvDbPlaceHolder.h"
#include "kernel/db/objects/PvDbSun.h"
#include "kernel/db/objects/PvDbXrecord.h"
#include "kernel/db/objects/applications/PvVLObject.h"
#include "kernel/db/objects/backgrounds/PvDbBackground.h"
#include "kernel/db/objects/colors/PvDbColor.h"
#include "kernel/db/objects/geodata/PvDbGeoData.h"
#include "kernel/db/objects/groups/PvDbGroup.h"
#include "kernel/db/objects/materials/PvDbMaterial.h"
#include "kernel/db/objects/mleaderstyles/PvDbMLeaderStyle.h"
#include "kernel/db/objects/mlinestyles/PvDbMlineStyle.h"
#include "kernel/db/objects/paths/PvDbMotionPath.h"
#include "kernel/db/objects/rendering/PvDbRenderSettings.h"
#include "kernel/db/objects/scales/PvDbScale.h"
#include "kernel/db/objects/settings/PvDbDisplayVariables.h"
#include "kernel/db/objects/settings/PvDbVbaProject.h"
#include "kernel/db/objects/tablestyles/PvDbCellStyleMap.h"
#include "kernel/db/objects/tablestyles/PvDbTableStyle.h"
#include "kernel/db/objects/viewstyles/PvDbDetailViewStyle.h"
#include "kernel/db/objects/viewstyles/PvDbSectionViewStyle.h"
#include "kernel/db/objects/visualstyles/PvDbVisualStyle.h"

PvRxClassList pvDbObjectClasses()
{
    static constexpr const PvRxClass* kClasses[] = {
        PvDbObject::classDescriptor(),
        PvDbDatabase::classDescriptor(),
        PvDbDictionary::classDescriptor(),
        PvDbDictionaryVar::classDescriptor(),
        PvDbDictionaryWithDefault::classDescriptor(),
        PvDbIdBuffer::classDescriptor(),
        PvDbPlaceHolder::classDescriptor(),
        PvDbXrecord::classDescriptor(),
        PvDbField::classDescriptor(),
        PvDbFieldList::classDescriptor(),
        PvDbMlineStyle::classDescriptor(),
        PvDbMLeaderStyle::classDescriptor(),
        PvDbGroup::classDescriptor(),
        PvDbColor::classDescriptor(),
        PvDbWipeoutVariables::classDescriptor(),
        PvDbRasterVariables::classDescriptor(),
        PvDbVbaProject::classDescriptor(),
        PvDbScale::classDescriptor(),
        PvDbTableStyle::classDescriptor(),
        PvDbCellStyleMap::classDescriptor(),
        PvDbLinkedData::classDescriptor(),
        PvDbLinkedTableData::classDescriptor(),
        PvDbFormattedTableData::classDescriptor(),
        PvDbTableContent::classDescriptor(),
        PvDbTableGeometry::classDescriptor(),
        PvDbDataTable::classDescriptor(),
        PvDbDataLink::classDescriptor(),
        PvDbModelDocViewStyle::classDescriptor(),
        PvDbDetailViewStyle::classDescriptor(),
        PvDbSectionViewStyle::classDescriptor(),
        PvDbMaterial::classDescriptor(),
        PvDbVisualStyle::classDescriptor(),
        PvDbSun::classDescriptor(),
        PvDbRenderSettings::classDescriptor(),
        PvDbMentalRayRenderSettings::classDescriptor(),
        PvDbRenderEnvironment::classDescriptor(),
        PvDbRenderGlobal::classDescriptor(),
        PvDbRenderEntry::classDescriptor(),
        PvDbGeoData::classDescriptor(),
        PvDbBackground::classDescriptor(),
        PvDbSolidBackground::classDescriptor(),
        PvDbGradientBackground::classDescriptor(),
        PvDbImageBackground::classDescriptor(),
        PvDbGroundPlaneBackground::classDescriptor(),
        PvDbSkyBackground::classDescriptor(),
        PvDbLightList::classDescriptor(),
        CAseDLPNTableRecord::classDescriptor(),
        PvVLObject::classDescriptor(),
        PvDbMotionPath::classDescriptor(),
        PvDbNamedPath::classDescriptor(),
        PvDbCurvePath::classDescriptor(),
        PvDbPointPath::classDescriptor(),
        PvDbObjectContextData::classDescriptor(),
        PvDbAnnotScaleObjectContextData::classDescriptor(),
        PvDbBlkRefObjectContextData::classDescriptor(),
        PvDbFcfObjectContextData::classDescriptor(),
        PvDbLeaderObjectContextData::classDescriptor(),
        PvDbMLeaderObjectContextData::classDescriptor(),
        PvDbDimensionObjectContextData::classDescriptor(),
        PvDbAlignedDimensionObjectContextData::classDescriptor(),
        PvDbAngularDimensionObjectContextData::classDescriptor(),
        PvDbDiametricDimensionObjectContextData::classDescriptor(),
        PvDbOrdinateDimensionObjectContextData::classDescriptor(),
        PvDbRadialDimensionObjectContextData::classDescriptor(),
        PvDbRadialDimensionLargeObjectContextData::classDescriptor(),
        PvDbHatchScaleContextData::classDescriptor(),
        PvDbHatchViewContextData::classDescriptor(),
        PvDbTextObjectContextData::classDescriptor(),
        PvDbMTextAttributeObjectContextData::classDescriptor(),
        PvDbMTextObjectContextData::classDescriptor(),
    };
    return kClasses;
}
