#include "kernel/modeler/acis/AcisRefinement.h"

#include <cctype>
#include <optional>
#include <variant>

namespace ACIS {
namespace {

using Field = std::variant<std::int32_t RefinementSettings::*, double RefinementSettings::*>;

struct NamedField {
    std::string_view word;
    Field field;
};

/// The named form in writing order.
constexpr NamedField kNamedFields[] = {
    {"grid ", &RefinementSettings::grid},      {"tri", &RefinementSettings::tri},
    {"surf", &RefinementSettings::surf},       {"adj", &RefinementSettings::adj},
    {"grad", &RefinementSettings::grad},       {"postcheck", &RefinementSettings::postcheck},
    {"stol", &RefinementSettings::stol},       {"ntol", &RefinementSettings::ntol},
    {"dsil", &RefinementSettings::dsil},       {"flatness", &RefinementSettings::flatness},
    {"pixarea", &RefinementSettings::pixarea}, {"hmax", &RefinementSettings::hmax},
    {"gridar", &RefinementSettings::gridar},   {"mgrid", &RefinementSettings::mgrid},
    {"ugrid", &RefinementSettings::ugrid},     {"vgrid", &RefinementSettings::vgrid},
};

/// The layout before the named form.
constexpr Field kOldLayout[] = {
    &RefinementSettings::oldInt1, &RefinementSettings::oldInt2,   &RefinementSettings::flatness,
    &RefinementSettings::dsil,    &RefinementSettings::stol,      &RefinementSettings::ntol,
    &RefinementSettings::pixarea, &RefinementSettings::oldDouble, &RefinementSettings::oldInt3,
};

constexpr std::string_view kEndWord = "end_fields";
/// A word of the named form is at least this long.
constexpr std::size_t kMinWordLength = 3;
/// From this length a word beginning "g" is "gridar".
constexpr std::size_t kGridarLength = 6;

char lower(char c)
{
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

/// The field that a word of the named form names: its first letter decides, and a second or third where two
/// fields share one. Nothing for the end word; an unknown letter is malformed.
std::optional<Field> fieldNamed(std::string_view word)
{
    switch (lower(word[0])) {
    case 'a': return &RefinementSettings::adj;
    case 'c': return lower(word[1]) == 'a' ? &RefinementSettings::spareA : &RefinementSettings::spareB;
    case 'd': return &RefinementSettings::dsil;
    case 'e': return std::nullopt;
    case 'f': return &RefinementSettings::flatness;
    case 'g':
        if (word.size() >= kGridarLength)
            return &RefinementSettings::gridar;
        return lower(word[2]) == 'a' ? &RefinementSettings::grad : &RefinementSettings::grid;
    case 'h': return &RefinementSettings::hmax;
    case 'm': return &RefinementSettings::mgrid;
    case 'n': return &RefinementSettings::ntol;
    case 'p':
        if (lower(word[1]) == 'o')
            return &RefinementSettings::postcheck;
        return &RefinementSettings::pixarea;
    case 's':
        if (lower(word[1]) == 'u')
            return &RefinementSettings::surf;
        return &RefinementSettings::stol;
    case 't': return &RefinementSettings::tri;
    case 'u': return &RefinementSettings::ugrid;
    case 'v': return &RefinementSettings::vgrid;
    default: fail(ErrorCode::Malformed);
    }
}

void transferField(AUXStream& stream, RefinementSettings& settings, const Field& field)
{
    std::visit(
        [&](auto member) {
            if constexpr (std::is_same_v<decltype(member), double RefinementSettings::*>)
                stream.real(settings.*member);
            else
                stream.integer(settings.*member);
        },
        field);
}

} // namespace

std::string Eye_Refinement::typeName(int version) const
{
    return version >= kNamedFormVersion ? "eye_refinement" : "refinement";
}

void Eye_Refinement::transfer(AUXStream& stream)
{
    ENTITY::transfer(stream);
    const bool oldLayout = stream.isReading() ? readsOldLayout() : stream.version() < kNamedFormVersion;
    if (oldLayout)
        transferOldLayout(stream);
    else if (stream.isReading())
        readNamedForm(stream);
    else
        writeNamedForm(stream);
}

void Eye_Refinement::transferOldLayout(AUXStream& stream)
{
    for (const Field& field : kOldLayout)
        transferField(stream, m_settings, field);
}

void Eye_Refinement::readNamedForm(AUXStream& stream)
{
    // Each word takes bytes of the stream, so the loop ends at the end word or at the stream's end.
    for (;;) {
        std::string word;
        stream.string(word);
        if (word.size() < kMinWordLength)
            fail(ErrorCode::Malformed);
        const std::optional<Field> field = fieldNamed(word);
        if (!field)
            return;
        transferField(stream, m_settings, *field);
    }
}

void Eye_Refinement::writeNamedForm(AUXStream& stream)
{
    for (const NamedField& named : kNamedFields) {
        std::string word{named.word};
        stream.string(word);
        transferField(stream, m_settings, named.field);
    }
    std::string end{kEndWord};
    stream.string(end);
}

} // namespace ACIS
