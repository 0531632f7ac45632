/// What the wizard remembers from one start to the next.
#pragma once

#include "app/convert/ConversionOptions.h"

#include <QStringList>

namespace Settings {

PixelSize readImageSize();
void saveImageSize(PixelSize size);

/// Only those that still exist.
QStringList readSearchPaths();
void saveSearchPaths(const QStringList& folders);

} // namespace Settings
