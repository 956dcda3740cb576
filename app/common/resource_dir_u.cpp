#include "resource_dir_u.h"

#include <QDir>
#include <QFileInfo>

namespace ResourceDir {
QString For(const QString& exeDir)
{
    // A build folder (and older installs) keeps them beside the program.
    for (const char* sub : {"wav", "help"})
        if (QFileInfo(exeDir + QLatin1String(sub)).isDir()) return exeDir;
    const QString shared = QDir::cleanPath(exeDir + QStringLiteral("../share/kuruten3"));
    if (QFileInfo(shared).isDir()) return shared + QLatin1Char('/');
    return exeDir;
}
} // namespace ResourceDir
