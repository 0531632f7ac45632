#include "kernel/modeler/acis/AcisEntity.h"

#include "kernel/modeler/acis/AcisAttributes.h"
#include "kernel/modeler/acis/AcisFile.h"
#include "kernel/modeler/acis/AcisGeometry.h"
#include "kernel/modeler/acis/AcisRefinement.h"
#include "kernel/modeler/acis/AcisRender.h"
#include "kernel/modeler/acis/AcisSubtype.h"
#include "kernel/modeler/acis/AcisTopology.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace ACIS {
namespace {

using Creator = ENTITY& (*)(File&);

template <class Record>
ENTITY& create(File& file)
{
    return file.make<Record>();
}

struct RecordClass {
    std::string_view name;
    Creator creator;
};

/// The names of the classes read here. A name that ends in one of them after words of no class here makes that
/// class, and keeps the rest of the record as tokens; "attrib", "curve" and "surface" take every unknown kind of
/// attribute, curve and surface so.
constexpr RecordClass kRecordClasses[] = {
    {"body", create<Body>},
    {"lump", create<Lump>},
    {"shell", create<Shell>},
    {"subshell", create<Subshell>},
    {"face", create<Face>},
    {"loop", create<Loop>},
    {"coedge", create<Coedge>},
    {"edge", create<Edge>},
    {"wire", create<Wire>},
    {"vertex", create<Vertex>},
    {"point", create<Point>},
    {"transform", create<Transform>},
    {"curve", create<Curve>},
    {"straight-curve", create<Straight>},
    {"ellipse-curve", create<Ellipse>},
    {"intcurve-curve", create<Intcurve>},
    {"pcurve", create<PCurve>},
    {"surface", create<Surface>},
    {"plane-surface", create<Plane>},
    {"cone-surface", create<Cone>},
    {"sphere-surface", create<Sphere>},
    {"torus-surface", create<Torus>},
    {"spline-surface", create<Spline>},
    {"attrib", create<Attrib>},
    {"adesk-attrib", create<Adesk>},
    {"color-adesk-attrib", create<Adesk_attached_color>},
    {"truecolor-adesk-attrib", create<Adesk_attached_truecolor>},
    {"material-adesk-attrib", create<Adesk_material>},
    {"materialmapper-adesk-attrib", create<Adesk_MaterialMapper>},
    {"spline_data-adesk-attrib", create<Adesk_spline_data>},
    {"rgb_color-st-attrib", create<AttribST_attached_rgb_color>},
    {"gen-attrib", create<Attrib_Generic>},
    {"name_attrib-gen-attrib", create<Attrib_Gen_Name>},
    {"string_attrib-name_attrib-gen-attrib", create<Attrib_Gen_String>},
    {"integer_attrib-name_attrib-gen-attrib", create<Attrib_Gen_Integer>},
    {"position_attrib-name_attrib-gen-attrib", create<Attrib_Gen_Position>},
    {"real_attrib-name_attrib-gen-attrib", create<Attrib_Gen_Real>},
    {"vector_attrib-name_attrib-gen-attrib", create<Attrib_Gen_Vector>},
    {"entity_attrib-name_attrib-gen-attrib", create<Attrib_Gen_Entity>},
    {"pointer_attrib-name_attrib-gen-attrib", create<Attrib_Gen_Pointer>},
    {"eye-attrib", create<Eye>},
    {"lwd-attrib", create<Eye>},
    {"fmesh-eye-attrib", create<Eye_attached_mesh>},
    {"fmesh-lwd-attrib", create<Eye_attached_mesh>},
    {"ptlist-eye-attrib", create<Eye_pointlist_header>},
    {"ptlist-lwd-attrib", create<Eye_pointlist_header>},
    {"f_body-eye-attrib", create<Eye_f_body>},
    {"f_body-lwd-attrib", create<Eye_f_body>},
    {"fface-eye-attrib", create<Eye_fface>},
    {"fface-lwd-attrib", create<Eye_fface>},
    {"copar-eye-attrib", create<Eye_copar>},
    {"copar-lwd-attrib", create<Eye_copar>},
    {"epar-eye-attrib", create<Eye_epar>},
    {"epar-lwd-attrib", create<Eye_epar>},
    {"ref_vt-eye-attrib", create<Ref_vt>},
    {"ref_vt-lwd-attrib", create<Ref_vt>},
    {"const_round-ffblend-blend-sys-attrib", create<Attrib_FFblend_ConstRound>},
    {"const_chamfer-ffblend-blend-sys-attrib", create<Attrib_FFblend_ConstChamfer>},
    {"const_blend-ffblend-blend-sys-attrib", create<Attrib_FFblend_ConstBlend>},
    {"const_round-const_blend-ffblend-blend-sys-attrib", create<Attrib_ConstBlend_ConstRound>},
    {"vblend-blend-sys-attrib", create<Attrib_Vblend>},
    {"vertedge-sys-attrib", create<Attrib_Vertedge>},
    {"rh_entity", create<RH_Entity>},
    {"rh_background-rh_entity", create<RH_Background>},
    {"rh_light-rh_entity", create<RH_Light>},
    {"rh_material-rh_entity", create<RH_Material>},
    {"asmheader", create<AsmHeader>},
    {"eye_refinement", create<Eye_Refinement>},
    {"refinement", create<Refinement>},
};

template <std::size_t... Kinds>
constexpr std::array<Creator, sizeof...(Kinds)> healingCreators(std::index_sequence<Kinds...>)
{
    return {create<Attrib_HH_Kind<static_cast<HealingKind>(Kinds)>>...};
}
constexpr auto kHealingCreators = healingCreators(std::make_index_sequence<kHealingKindCount>());

/// The healing aggregates that are also read under their chain without the aggregate level.
struct HealingAlias {
    std::string_view words;
    HealingKind kind;
};
constexpr HealingAlias kHealingAliases[] = {
    {"aggregate_simgeom_attribute-aggregate_simgeom_base_attribute", HealingKind::AggregateSimplify},
    {"aggregate_stitch_attribute-aggregate_stitch_base_attribute", HealingKind::AggregateStitch},
};

/// A healing attribute by its words before "attrib_hh-attrib".
Creator findHealingCreator(std::string_view name)
{
    constexpr std::string_view kBase = "-attrib_hh-attrib";
    if (!name.ends_with(kBase))
        return nullptr;
    const std::string_view words = name.substr(0, name.size() - kBase.size());
    for (std::size_t kind = 0; kind < kHealingKindCount; ++kind)
        if (equalsNoCase(healingWords(static_cast<HealingKind>(kind)), words))
            return kHealingCreators[kind];
    for (const HealingAlias& alias : kHealingAliases)
        if (alias.words == words)
            return kHealingCreators[static_cast<std::size_t>(alias.kind)];
    return nullptr;
}

Creator findCreator(std::string_view name)
{
    for (const RecordClass& known : kRecordClasses)
        if (known.name == name)
            return known.creator;
    return findHealingCreator(name);
}

/// Drops leading words until the rest names a class; the dropped words are the prefix.
Creator findCreatorBySuffix(std::string_view name, std::string& prefix)
{
    for (std::size_t dash = name.find('-'); dash != std::string_view::npos; dash = name.find('-', dash + 1)) {
        if (Creator creator = findCreator(name.substr(dash + 1))) {
            prefix = name.substr(0, dash);
            return creator;
        }
    }
    prefix = name;
    return nullptr;
}

struct EndMarker {
    std::string_view name;
    RecordOutcome outcome;
};
constexpr EndMarker kEndMarkers[] = {
    {"End-of-ACIS-data", RecordOutcome::EndOfData},
    {"End-of-ASM-data", RecordOutcome::EndOfAsmData},
    {"Begin-of-ACIS-History-Data", RecordOutcome::HistoryData},
};

} // namespace

ENTITY* targetOf(const AUXPointer& pointer)
{
    return pointer.isResolved() ? pointer.get() : nullptr;
}

int indexForWrite(const AUXPointer& pointer)
{
    if (!pointer.isResolved())
        return pointer.filedIndex();
    ENTITY* target = pointer.get();
    return target ? target->index() : AUXPointer::kNone;
}

std::string ENTITY::filedName(int version) const
{
    const std::string name = typeName(version);
    if (!m_hasUnknownPart)
        return name;
    return name.empty() ? m_unknownPrefix : m_unknownPrefix + '-' + name;
}

void ENTITY::transfer(AUXStream& stream)
{
    stream.pointer(m_attribute);
    if (stream.version() >= Version::kHistory)
        stream.integer(m_historyIndex);
}

void ENTITY::transferUnknownPart(AUXStream& stream)
{
    if (m_hasUnknownPart)
        stream.unknownTokens(m_unknownTokens);
}

void ENTITY::resolve()
{
    resolveAs<Attrib>(m_attribute);
    resolveTokens(*this, m_unknownTokens);
}

void ENTITY::resolveTo(AUXPointer& pointer)
{
    m_file->resolvePointer(pointer);
}

Attrib* ENTITY::attribute() const
{
    return static_cast<Attrib*>(targetOf(m_attribute));
}

void ENTITY::attachAttribute(Attrib& attribute)
{
    if (attribute.next() || attribute.previous() || attribute.owner())
        fail(ErrorCode::AttributeInUse);
    const std::vector<Attrib*> chain = attributesOf(*this);
    if (chain.empty()) {
        m_attribute = &attribute;
    } else {
        chain.back()->setNext(&attribute);
        attribute.setPrevious(chain.back());
    }
    attribute.setOwner(this);
}

void ENTITY::detachAttribute(Attrib& attribute)
{
    if (attribute.owner() != this)
        fail(ErrorCode::Invalid);
    removeAttributes([&](const Attrib& other) { return &other == &attribute; });
}

std::vector<Attrib*> ENTITY::removeAttributes(const std::function<bool(const Attrib&)>& isRemoved)
{
    std::vector<Attrib*> chain = attributesOf(*this);
    std::vector<Attrib*> removed;
    std::erase_if(chain, [&](Attrib* attribute) {
        if (!isRemoved(*attribute))
            return false;
        removed.push_back(attribute);
        return true;
    });
    if (removed.empty())
        return removed;
    // Linked again from the front, each attribute once: a chain filed without its back links, or closing on a
    // later attribute, comes out as a plain list.
    m_attribute = chain.empty() ? nullptr : chain.front();
    for (std::size_t i = 0; i < chain.size(); ++i) {
        chain[i]->setPrevious(i > 0 ? chain[i - 1] : nullptr);
        chain[i]->setNext(i + 1 < chain.size() ? chain[i + 1] : nullptr);
    }
    for (Attrib* attribute : removed) {
        destroyAttributesOf(*attribute);
        attribute->setNext(nullptr);
        attribute->setPrevious(nullptr);
        attribute->setOwner(nullptr);
    }
    return removed;
}

void ENTITYPatTemplate::transfer(AUXStream& stream)
{
    ENTITY::transfer(stream);
    if (stream.version() >= Version::kHistory)
        stream.pointer(m_pattern);
}

void ENTITYPatTemplate::resolve()
{
    ENTITY::resolve();
    resolveAs<ENTITY>(m_pattern);
}

void Attrib::transfer(AUXStream& stream)
{
    ENTITY::transfer(stream);
    stream.pointer(m_next);
    stream.pointer(m_previous);
    stream.pointer(m_owner);
}

void Attrib::resolve()
{
    ENTITY::resolve();
    resolveAs<Attrib>(m_next);
    resolveAs<Attrib>(m_previous);
    resolveAs<ENTITY>(m_owner);
}

void AsmHeader::transfer(AUXStream& stream)
{
    ENTITY::transfer(stream);
    stream.string(m_versionText);
}

ENTITY* createRecord(File& file, std::string_view name)
{
    const Creator creator = findCreator(name);
    return creator ? &creator(file) : nullptr;
}

ENTITY* readRecord(AUXStreamIn& stream, RecordOutcome& outcome)
{
    std::string name = stream.readName();
    // Type names are words: one that began with "-" or a digit would read back as a record index.
    if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_'))
        fail(ErrorCode::Malformed);
    std::ranges::transform(name, name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    outcome = RecordOutcome::Record;

    File& file = stream.file();
    ENTITY* record = createRecord(file, name);
    if (!record) {
        for (const EndMarker& marker : kEndMarkers) {
            if (equalsNoCase(name, marker.name)) {
                outcome = marker.outcome;
                return nullptr;
            }
        }
        std::string prefix;
        const Creator creator = findCreatorBySuffix(name, prefix);
        record = creator ? &creator(file) : &file.make<UnknownEntity>();
        record->setUnknownPrefix(std::move(prefix));
    }
    record->transfer(stream);
    record->transferUnknownPart(stream);
    stream.skipToRecordEnd();
    return record;
}

void writeRecord(ENTITY& record, AUXStreamOut& stream)
{
    stream.writeName(record.filedName(stream.version()));
    record.transfer(stream);
    record.transferUnknownPart(stream);
    stream.writeRecordEnd();
}

} // namespace ACIS
