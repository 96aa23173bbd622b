#pragma once
// Crash and failure injection at every write step of the program.
//
// A write step is one of the two moments at which a stored file changes:
//   - a file put in place whole, by a rename over the old one or by linking a
//     written temporary file under its name (the data module's files, the
//     poster's working files, the engine's output): every rename and link of
//     this test program is seen here, whoever makes it;
//   - a commit of the table store (every SQLite connection opened while the
//     watch exists gets a commit hook).
// At each step the watch asks its handler, which may copy the program folder
// as it is at that instant (what a program killed right there leaves on disk)
// and may make the step fail (the rename or link returns EIO, the commit
// becomes a rollback), as a full disk or a locked file would.
#include <functional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace crashtest {

struct Step {
    enum Kind { File, Commit } kind;
    QString target;          // for a file: its path relative to the folder; "store" for a commit
    bool temporary = false;  // a temporary file beside `target`, renamed over it next
};

class StepWatch {
public:
    // Watches files put in place in `folder` and every store commit.
    // The handler returns false to make the step fail.
    StepWatch(const QString& folder, std::function<bool(const Step&)> handler);
    ~StepWatch();
    StepWatch(const StepWatch&) = delete;
    StepWatch& operator=(const StepWatch&) = delete;

    const std::vector<Step>& Steps() const { return m_steps; }
    // Called by the interposed rename and link calls and the commit hook.
    // Linking a file under a temporary name is not a step: Qt falls back to
    // another way of making its temporary file when that fails.
    bool OnStep(const Step& step, bool link = false);

private:
    QString m_folder;
    std::function<bool(const Step&)> m_handler;
    std::vector<Step> m_steps;
    bool m_inHandler = false;
};

// A handler that fails the step numbered `failAt` (1-based) and lets every
// other one go on.
std::function<bool(const Step&)> FailAt(int failAt);

// Copies a folder tree byte for byte (hidden files included).
inline void CopyFolder(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(from).relativeFilePath(path);
        if (it.fileInfo().isDir()) {
            QDir().mkpath(to + "/" + rel);
        } else {
            QDir().mkpath(QFileInfo(to + "/" + rel).absolutePath());
            QFile::copy(path, to + "/" + rel);
        }
    }
}

// "file ici.txt", "temporary of ici.txt", "commit store", for messages.
inline std::string Describe(const Step& step)
{
    return (step.kind == Step::Commit ? "commit " : step.temporary ? "temporary of " : "file ")
         + step.target.toStdString();
}

} // namespace crashtest
