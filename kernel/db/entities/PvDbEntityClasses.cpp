#include "kernel/db/entities/PvDbCamera.h"
#include "kernel/db/entities/PvDbCurve.h"
#include "kernel/db/entities/PvDbEntityOverrule.h"
#include "kernel/db/entities/PvDbSequenceEnd.h"
#include "kernel/db/entities/curves/PvDbArc.h"
#include "kernel/db/entities/curves/PvDbCircle.h"
#include "kernel/db/entities/curves/PvDbEllipse.h"
#include "kernel/db/entities/curves/PvDbEndlessLine.h"
#include "kernel/db/entities/curves/PvDbHelix.h"
#include "kernel/db/entities/curves/PvDbLine.h"
#include "kernel/db/entities/curves/PvDbPoint.h"
#include "kernel/db/entities/curves/PvDbShape.h"
#include "kernel/db/entities/curves/PvDbSpline.h"
#include "kernel/db/entities/lights/PvDbLight.h"
#include "kernel/db/entities/meshes/PvDbFace.h"
#include "kernel/db/entities/meshes/PvDbFaceRecord.h"
#include "kernel/db/entities/meshes/PvDbPolyFaceMesh.h"
#include "kernel/db/entities/meshes/PvDbPolygonMesh.h"
#include "kernel/db/entities/meshes/PvDbSolid.h"
#include "kernel/db/entities/meshes/PvDbSubDMesh.h"
#include "kernel/db/entities/ole/PvDbOle2Frame.h"
#include "kernel/db/entities/ole/PvOleItemHandler.h"
#include "kernel/db/entities/polylines/PvDb2dPolyline.h"
#include "kernel/db/entities/polylines/PvDb3dPolyline.h"
#include "kernel/db/entities/polylines/PvDbPolyline.h"
#include "kernel/db/entities/sections/PvDbSection.h"
#include "kernel/db/entities/sections/PvDbSectionManager.h"
#include "kernel/db/entities/sections/PvDbSectionSettings.h"
#include "kernel/db/entities/table/PvDbTable.h"
#include "kernel/db/entities/text/PvDbArcAlignedText.h"
#include "kernel/db/entities/text/PvDbAttribute.h"
#include "kernel/db/entities/text/PvDbMText.h"
#include "kernel/db/entities/text/PvDbRText.h"
#include "kernel/db/entities/text/PvDbText.h"

PvRxClassList pvDbEntityClasses()
{
    static constexpr const PvRxClass* kClasses[] = {
        PvOleItemHandler::classDescriptor(),
        PvDbEntity::classDescriptor(),
        PvDbCurve::classDescriptor(),
        PvDbCamera::classDescriptor(),
        PvDbLight::classDescriptor(),
        PvDbSequenceEnd::classDescriptor(),
        PvDbGeometryOverrule::classDescriptor(),
        PvDbTransformOverrule::classDescriptor(),
        PvDbLine::classDescriptor(),
        PvDbCircle::classDescriptor(),
        PvDbArc::classDescriptor(),
        PvDbPolyline::classDescriptor(),
        PvDbEllipse::classDescriptor(),
        PvDbPoint::classDescriptor(),
        PvDbSpline::classDescriptor(),
        PvDbHelix::classDescriptor(),
        PvDbSolid::classDescriptor(),
        PvDbTrace::classDescriptor(),
        PvDbFace::classDescriptor(),
        PvDbVertex::classDescriptor(),
        PvDb2dVertex::classDescriptor(),
        PvDb3dPolylineVertex::classDescriptor(),
        PvDbPolygonMeshVertex::classDescriptor(),
        PvDbPolyFaceMeshVertex::classDescriptor(),
        PvDb2dPolyline::classDescriptor(),
        PvDb3dPolyline::classDescriptor(),
        PvDbRay::classDescriptor(),
        PvDbXline::classDescriptor(),
        PvDbShape::classDescriptor(),
        PvDbFaceRecord::classDescriptor(),
        PvDbPolyFaceMesh::classDescriptor(),
        PvDbPolygonMesh::classDescriptor(),
        PvDbSubDMesh::classDescriptor(),
        PvDbSection::classDescriptor(),
        PvDbSectionManager::classDescriptor(),
        PvDbSectionSettings::classDescriptor(),
        PvDbFrame::classDescriptor(),
        PvDbOleFrame::classDescriptor(),
        PvDbOle2Frame::classDescriptor(),
        PvDbText::classDescriptor(),
        PvDbMText::classDescriptor(),
        PvDbRText::classDescriptor(),
        PvDbArcAlignedText::classDescriptor(),
        PvDbAttribute::classDescriptor(),
        PvDbAttributeDefinition::classDescriptor(),
        PvDbTable::classDescriptor(),
    };
    return kClasses;
}
