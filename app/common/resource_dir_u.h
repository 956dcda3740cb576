#pragma once
// Where the program's sounds and help are: beside the program in a build
// folder, or <prefix>/share/kuruten3/ when it is installed in <prefix>/bin/.
#include <QString>

namespace ResourceDir {
// exeDir and the result end with "/". Without either layout: exeDir.
QString For(const QString& exeDir);
}
