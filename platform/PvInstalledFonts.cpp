#include "platform/PvInstalledFonts.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace {

using Pattern = std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)>;

struct Face {
    std::string path;
    int weight;
    bool isItalic;
};

/// Keyed by `keyOf` a name.
struct Catalogue {
    std::unordered_map<std::string, std::string> pathsByFileName;
    std::unordered_map<std::string, std::vector<Face>> facesByName;
};

std::string keyOf(std::string_view name)
{
    std::string key;
    for (const char character : name) {
        if (character != ' ')
            key += character >= 'A' && character <= 'Z' ? static_cast<char>(character - 'A' + 'a') : character;
    }
    return key;
}

std::vector<std::string> textsOf(const FcPattern* pattern, const char* property)
{
    std::vector<std::string> texts;
    FcChar8* text = nullptr;
    for (int i = 0; FcPatternGetString(pattern, property, i, &text) == FcResultMatch; ++i)
        texts.emplace_back(reinterpret_cast<const char*>(text));
    return texts;
}

int numberOf(const FcPattern* pattern, const char* property, int fallback)
{
    int number = fallback;
    FcPatternGetInteger(pattern, property, 0, &number);
    return number;
}

void addFont(Catalogue& catalogue, const FcPattern* font)
{
    const std::vector<std::string> paths = textsOf(font, FC_FILE);
    FcBool isOutline = FcFalse;
    FcPatternGetBool(font, FC_OUTLINE, 0, &isOutline);
    if (paths.empty() || !isOutline)
        return;

    const Face face{paths.front(), numberOf(font, FC_WEIGHT, FC_WEIGHT_REGULAR),
                    numberOf(font, FC_SLANT, FC_SLANT_ROMAN) != FC_SLANT_ROMAN};
    catalogue.pathsByFileName.try_emplace(keyOf(face.path.substr(face.path.rfind('/') + 1)), face.path);

    // A condensed face also lists the family of the normal one, but before its own.
    std::vector<std::string> names = textsOf(font, FC_FAMILY);
    if (names.size() > 1 && numberOf(font, FC_WIDTH, FC_WIDTH_NORMAL) != FC_WIDTH_NORMAL)
        names.erase(names.begin());
    for (const auto& list : {names, textsOf(font, FC_FULLNAME)}) {
        for (const std::string& name : list)
            catalogue.facesByName[keyOf(name)].push_back(face);
    }
}

const Catalogue& catalogue()
{
    static const Catalogue installed = [] {
        Catalogue result;
        if (const FcFontSet* fonts = FcConfigGetFonts(nullptr, FcSetSystem)) {
            for (const FcPattern* font : std::span(fonts->fonts, fonts->nfont))
                addFont(result, font);
        }
        return result;
    }();
    return installed;
}

/// The typeface, then those that the configuration binds as strongly as the name itself. Fallbacks are bound weakly.
std::vector<std::string> equivalentsOf(const std::string& typeface)
{
    std::vector<std::string> names{typeface};
    const Pattern pattern(FcPatternCreate(), FcPatternDestroy);
    if (!pattern || !FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(typeface.c_str())))
        return names;

    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcValue value;
    FcValueBinding binding;
    for (int i = 0; FcPatternGetWithBinding(pattern.get(), FC_FAMILY, i, &value, &binding) == FcResultMatch; ++i) {
        if (binding == FcValueBindingStrong && value.type == FcTypeString)
            names.emplace_back(reinterpret_cast<const char*>(value.u.s));
    }
    return names;
}

const Face& nearestInStyle(const std::vector<Face>& faces, bool bold, bool italic)
{
    const int weight = bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR;
    const auto distance = [&](const Face& face) {
        return std::pair(face.isItalic != italic, std::abs(face.weight - weight));
    };
    return *std::min_element(faces.begin(), faces.end(),
                             [&](const Face& a, const Face& b) { return distance(a) < distance(b); });
}

} // namespace

std::optional<std::string> pvFindInstalledFontFile(const std::string& fileName)
{
    const auto& paths = catalogue().pathsByFileName;
    const auto found = paths.find(keyOf(fileName));
    return found == paths.end() ? std::nullopt : std::optional(found->second);
}

namespace {

std::optional<std::string> findTypeface(const std::string& typeface, bool bold, bool italic)
{
    const auto& faces = catalogue().facesByName;
    for (const std::string& name : equivalentsOf(typeface)) {
        if (const auto found = faces.find(keyOf(name)); found != faces.end())
            return nearestInStyle(found->second, bold, italic).path;
    }
    return std::nullopt;
}

} // namespace

/// Answers are kept, as the catalogue is: the configuration's substitutions take far longer than the lookup, and a
/// text in a typeface that the system lacks asks again for each of its runs.
std::optional<std::string> pvFindInstalledTypeface(const std::string& typeface, bool bold, bool italic)
{
    if (typeface.empty())
        return std::nullopt;
    static std::mutex mutex;
    static std::map<std::tuple<std::string, bool, bool>, std::optional<std::string>> answers;
    const std::lock_guard lock(mutex);
    auto key = std::tuple(typeface, bold, italic);
    if (const auto known = answers.find(key); known != answers.end())
        return known->second;
    return answers.emplace(std::move(key), findTypeface(typeface, bold, italic)).first->second;
}
