#pragma once
// The program folder (AppDir) for programs that run the data module: the
// folder of the executable, with a trailing separator.
#include <QString>

namespace app {

// Creates a QCoreApplication when none exists (command-line tools that need
// Qt services); the object lives until the program ends.
void EnsureCoreApplication();
// The folder of the running executable, ending with "/".
QString ExecutableFolder();

} // namespace app
