#pragma once

#include <QStringList>

namespace KavroResources {

// Every picture and icon resource the program names, as ":/..." paths.
QStringList pictureResources();

} // namespace KavroResources
