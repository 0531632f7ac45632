/// Finds the files of the outline fonts that the system has. Texts are UTF-8; any thread may call.
#pragma once

#include "platform/PvOutlineFace.h"

#include <optional>
#include <string>

/// The path of the font file that has this name, in any letter case.
std::optional<std::string> pvFindInstalledFontFile(const std::string& fileName);

/// The installed face of the typeface that is nearest in style, by any name that the system knows it by, in whatever
/// language: in a collection, the face of that name, which need not be the first. A typeface that the system treats
/// as the same, having the same metrics, will do; a mere fallback will not. Letter case and spaces do not count.
std::optional<PvInstalledFace> pvFindInstalledTypeface(const std::string& typeface, bool bold, bool italic);

/// The kinds of face that the system names a face for when a text's own is not installed.
enum class PvGenericFamily { Sans, Serif, Monospace };

/// The installed outline face that the system draws this kind of face in, nearest in style, and one that writes
/// `language` (a tag such as "ja" or "ru"; empty for any) where there is one. Nothing when none is installed.
std::optional<PvInstalledFace> pvFindGenericFamilyFace(PvGenericFamily family, const std::string& language, bool bold,
                                                       bool italic);
