/// Conversions between Qt's strings and the kernel's strings and paths.
#pragma once

#include "kernel/runtime/PvString.h"

#include <QFile>
#include <QString>

#include <filesystem>

inline QString toQString(const PvString& text)
{
    return QStringView(PvStringView(text)).toString();
}

inline QString pathToQString(const std::filesystem::path& path)
{
    return QFile::decodeName(path.c_str());
}

inline PvString toPvString(const QString& text)
{
    return PvString(text.toStdU16String());
}

inline std::filesystem::path toPath(const QString& text)
{
    return QFile::encodeName(text).toStdString();
}
