// Solid models. The input is a model's SAT text or SAB bytes. A model that reads must read again from what it writes
// in its own form, to the same records; its edges give their curves, its faces' surfaces their NURBS forms and
// nearest points, each face cut out is a model of one face, its bodies cut apart merge again to the same faces, and
// after its colours and materials are edited it still writes. The approximations of its spline surfaces are built.
// Seeds: the models of the real DXF drawings' solids and surfaces, SAT and SAB.
#include "kernel/geometry/curves/PvGeCurve3d.h"
#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/modeler/acis/AcisGeometry.h"
#include "kernel/modeler/acis/AcisTopology.h"
#include "kernel/runtime/PvError.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

/// The records that a save at the model's version writes: an asmheader only from version 20800.
std::size_t writtenRecords(const ACIS::File& file)
{
    if (file.version() >= ACIS::Version::kAsmHeader)
        return file.recordCount();
    return std::ranges::count_if(file.records(), [](const std::unique_ptr<ACIS::ENTITY>& record) {
        return !dynamic_cast<const ACIS::AsmHeader*>(record.get());
    });
}

bool readsInto(ACIS::File& file, std::span<const std::uint8_t> data)
{
    try {
        file.read(data);
        return true;
    } catch (const ACIS::ABException&) {
    } catch (const PvError&) {
    }
    return false;
}

/// Edits may refuse damaged attribute chains, and must leave a model that writes.
void edit(ACIS::File& file)
{
    try {
        file.setColorAll(0xC2FF0000, 1, ACIS::ColorKinds(ACIS::ColorKind::TrueColor) | ACIS::ColorKind::Rgb, false);
        file.setMaterialAll(7, true);
        file.setFaceMapper(ACIS::SubentityKind::Face, 1, {});
        file.removeColorAttributes();
        file.removeMaterials();
    } catch (const ACIS::ABException&) {
    }
    (void)file.write(ACIS::TypeVersion::kSab);
}

/// Cut into one model a body, the parts merge again into a model of all their faces.
void cutAndMerge(ACIS::File& file)
{
    std::vector<std::unique_ptr<ACIS::File>> parts;
    try {
        if (!file.splitBodies(parts))
            return;
    } catch (const ACIS::ABException&) {
        return;
    } catch (const PvError&) {
        return;
    }
    std::size_t faces = 0;
    std::vector<ACIS::File*> others;
    for (const auto& part : parts) {
        faces += part->faces().size();
        if (part != parts.front())
            others.push_back(part.get());
    }
    parts.front()->merge(others, false);
    if (parts.front()->faces().size() != faces)
        std::abort();
    try {
        (void)parts.front()->write(ACIS::TypeVersion::kSab);
    } catch (const ACIS::ABException&) {
    }
}

/// Exploded, each face comes out as a model of that one face, and the model is left as it was.
void explode(ACIS::File& file)
{
    const std::size_t records = file.recordCount();
    std::vector<std::unique_ptr<ACIS::File>> faces;
    ACIS::BoundaryCurves boundary;
    try {
        file.explode(faces, boundary);
    } catch (const ACIS::ABException&) {
        return;
    } catch (const PvError&) {
        return;
    }
    for (const auto& face : faces)
        if (face->faces().size() > 1)
            std::abort();
    if (file.recordCount() != records)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ACIS::File file;
    if (!readsInto(file, {data, size}) || file.recordCount() == 0)
        return 0;
    for (const ACIS::Edge* edge : file.edges())
        (void)edge->geCurve();
    for (const ACIS::Face* face : file.faces())
        if (const ACIS::Surface* surface = face->surface()) {
            (void)surface->nurbSurface({-1, 1}, {-1, 1});
            (void)surface->project({1, 2, 3});
        }

    const std::uint32_t form = file.typeVersion() & ~ACIS::TypeVersion::kVersionMask;
    ACIS::File again;
    if (!readsInto(again, file.write(form)) || writtenRecords(again) != writtenRecords(file))
        std::abort();
    const std::uint32_t otherForm = form == ACIS::TypeVersion::kSat ? ACIS::TypeVersion::kSab : ACIS::TypeVersion::kSat;
    ACIS::File other;
    readsInto(other, file.write(otherForm));
    explode(file);
    cutAndMerge(file);
    edit(file);
    return 0;
}
