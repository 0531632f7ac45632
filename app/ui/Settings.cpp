#include "app/ui/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

constexpr auto kWidthKey = "Options/width";
constexpr auto kHeightKey = "Options/height";
constexpr auto kSearchPathKey = "Options/Search Path";
constexpr char kFolderSeparator = ';';

QSettings profile()
{
    return QSettings("Quillon", "Plotvane");
}

} // namespace

PixelSize Settings::readImageSize()
{
    const PixelSize standard = ConversionOptions().size;
    return {profile().value(kWidthKey, standard.width).toInt(), profile().value(kHeightKey, standard.height).toInt()};
}

void Settings::saveImageSize(PixelSize size)
{
    profile().setValue(kWidthKey, size.width);
    profile().setValue(kHeightKey, size.height);
}

QStringList Settings::readSearchPaths()
{
    QStringList folders;
    for (const QString& piece : profile().value(kSearchPathKey).toString().split(kFolderSeparator))
        if (const QString folder = QDir::cleanPath(piece.trimmed()); QFileInfo::exists(folder))
            folders.append(folder);
    return folders;
}

void Settings::saveSearchPaths(const QStringList& folders)
{
    profile().setValue(kSearchPathKey, folders.join(kFolderSeparator));
}
