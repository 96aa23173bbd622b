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

// The fonts shipped in the program folder's fonts/ (the Liberation fonts the
// posters and PDFs are laid out with) are made known to Qt, and the families
// templates name stand in for them where the system lacks those: "Times New
// Roman", "Arial" and "Courier New" are metric-compatible with Liberation
// Serif, Sans and Mono, so a PC without either prints the same pages (where
// the system has the family named, it is used). Needs the GUI application
// object; done once.
void InstallProgramFonts();

} // namespace app
