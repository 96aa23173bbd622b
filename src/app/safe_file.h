#pragma once
// Files the program writes are written whole or not at all: the bytes go to a
// temporary file in the same folder, which then replaces the target in one
// rename. A failed or interrupted write leaves the previous content.
#include <functional>

#include <QByteArray>
#include <QString>

namespace app {

// Writes data to path whole or not at all. On failure returns false, leaves
// the target as it was, removes the temporary file and puts the reason into
// *error (when given).
bool WriteFileWhole(const QString& path, const QByteArray& data, QString* error = nullptr);

// Tests stand in for a crash between writing and renaming: the hook is asked
// before each rename, and when it returns false the rename does not happen
// (the write fails as a killed program's would). An empty function removes it.
void SetBeforeRenameHook(std::function<bool(const QString& target)> hook);

} // namespace app
