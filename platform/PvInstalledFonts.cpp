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
    PvInstalledFace installed;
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

    const std::string& path = paths.front();
    const Face face{{path, numberOf(font, FC_INDEX, 0)},
                    numberOf(font, FC_WEIGHT, FC_WEIGHT_REGULAR),
                    numberOf(font, FC_SLANT, FC_SLANT_ROMAN) != FC_SLANT_ROMAN};
    catalogue.pathsByFileName.try_emplace(keyOf(path.substr(path.rfind('/') + 1)), path);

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

std::optional<PvInstalledFace> findTypeface(const std::string& typeface, bool bold, bool italic)
{
    const auto& faces = catalogue().facesByName;
    for (const std::string& name : equivalentsOf(typeface)) {
        if (const auto found = faces.find(keyOf(name)); found != faces.end())
            return nearestInStyle(found->second, bold, italic).installed;
    }
    return std::nullopt;
}

} // namespace

/// Answers are kept, as the catalogue is: the configuration's substitutions take far longer than the lookup, and a
/// text in a typeface that the system lacks asks again for each of its runs.
std::optional<PvInstalledFace> pvFindInstalledTypeface(const std::string& typeface, bool bold, bool italic)
{
    if (typeface.empty())
        return std::nullopt;
    static std::mutex mutex;
    static std::map<std::tuple<std::string, bool, bool>, std::optional<PvInstalledFace>> answers;
    const std::lock_guard lock(mutex);
    auto key = std::tuple(typeface, bold, italic);
    if (const auto known = answers.find(key); known != answers.end())
        return known->second;
    return answers.emplace(std::move(key), findTypeface(typeface, bold, italic)).first->second;
}

namespace {

const char* patternNameOf(PvGenericFamily family)
{
    switch (family) {
    case PvGenericFamily::Serif: return "serif";
    case PvGenericFamily::Monospace: return "monospace";
    case PvGenericFamily::Sans: break;
    }
    return "sans-serif";
}

/// The installed face that the system matches to the pattern, a TrueType or OpenType file as fonts are read here.
Pattern matchedFace(PvGenericFamily family, const std::string& language, bool bold, bool italic)
{
    Pattern pattern(FcPatternCreate(), FcPatternDestroy);
    if (!pattern)
        return Pattern(nullptr, FcPatternDestroy);
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(patternNameOf(family)));
    FcPatternAddBool(pattern.get(), FC_OUTLINE, FcTrue);
    for (const char* format : {"TrueType", "CFF"})
        FcPatternAddString(pattern.get(), FC_FONTFORMAT, reinterpret_cast<const FcChar8*>(format));
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    if (!language.empty())
        FcPatternAddString(pattern.get(), FC_LANG, reinterpret_cast<const FcChar8*>(language.c_str()));
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    Pattern match(FcFontMatch(nullptr, pattern.get(), &result), FcPatternDestroy);
    FcBool isOutline = FcFalse;
    FcChar8* file = nullptr;
    if (!match || FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch ||
        FcPatternGetBool(match.get(), FC_OUTLINE, 0, &isOutline) != FcResultMatch || !isOutline)
        return Pattern(nullptr, FcPatternDestroy);
    return match;
}

bool writes(const FcPattern& face, const std::string& language)
{
    FcLangSet* languages = nullptr;
    return FcPatternGetLangSet(&face, FC_LANG, 0, &languages) == FcResultMatch &&
           FcLangSetHasLang(languages, reinterpret_cast<const FcChar8*>(language.c_str())) != FcLangDifferentLang;
}

/// The matched face's file, and its place among the faces there.
std::optional<PvInstalledFace> installedFaceOf(const FcPattern& match)
{
    FcChar8* file = nullptr;
    if (FcPatternGetString(&match, FC_FILE, 0, &file) != FcResultMatch)
        return std::nullopt;
    return PvInstalledFace{reinterpret_cast<const char*>(file), numberOf(&match, FC_INDEX, 0)};
}

/// The face of the kind first, as the system draws text of no language in it; where that one does not write the
/// language, the face of the kind that the system chooses for the language.
std::optional<PvInstalledFace> matchGenericFamily(PvGenericFamily family, const std::string& language, bool bold,
                                                  bool italic)
{
    Pattern face = matchedFace(family, {}, bold, italic);
    if (!language.empty() && (!face || !writes(*face, language))) {
        if (Pattern forLanguage = matchedFace(family, language, bold, italic))
            face = std::move(forLanguage);
    }
    return face ? installedFaceOf(*face) : std::nullopt;
}

} // namespace

/// Answers are kept: each run of a text in a missing face asks again.
std::optional<PvInstalledFace> pvFindGenericFamilyFace(PvGenericFamily family, const std::string& language, bool bold,
                                                       bool italic)
{
    static std::mutex mutex;
    static std::map<std::tuple<PvGenericFamily, std::string, bool, bool>, std::optional<PvInstalledFace>> answers;
    const std::lock_guard lock(mutex);
    auto key = std::tuple(family, language, bold, italic);
    if (const auto known = answers.find(key); known != answers.end())
        return known->second;
    return answers.emplace(std::move(key), matchGenericFamily(family, language, bold, italic)).first->second;
}
