#include "app/crash_support.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace crashtest {
namespace {

StepWatch* g_watch = nullptr;

int commitHook(void*)
{
    // Non-zero turns the commit into a rollback.
    return g_watch && !g_watch->OnStep({Step::Commit, QStringLiteral("store")}) ? 1 : 0;
}

int installCommitHook(sqlite3* db, const char**, const sqlite3_api_routines*)
{
    sqlite3_commit_hook(db, commitHook, nullptr);
    return SQLITE_OK;
}

// Every store connection of this test program gets the commit hook (it does
// nothing while no watch exists), also one opened before a watch is made.
const bool g_hookRegistered = [] {
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(installCommitHook));
    return true;
}();

// The path a rename*at() call names, as an absolute or working-folder path.
QString atPath(int dirfd, const char* path)
{
    const QString name = QFile::decodeName(QByteArray(path));
    if (dirfd == AT_FDCWD || name.startsWith('/'))
        return name;
    return QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(dirfd)).symLinkTarget() + '/' + name;
}

} // namespace

StepWatch::StepWatch(const QString& folder, std::function<bool(const Step&)> handler)
    : m_folder(QDir(folder).absolutePath() + '/'), m_handler(std::move(handler))
{
    (void)g_hookRegistered;
    g_watch = this;
}

StepWatch::~StepWatch()
{
    if (g_watch == this)
        g_watch = nullptr;
}

bool StepWatch::OnStep(const Step& step, bool link)
{
    if (m_inHandler)
        return true;  // the handler's own copying is not a step
    Step s = step;
    if (s.kind == Step::File) {
        const QString abs = QFileInfo(s.target).absoluteFilePath();
        if (!abs.startsWith(m_folder))
            return true;
        s.target = abs.mid(m_folder.size());
        // Temporary names (".ici.txt.Ab12Cd", "foreg.rtf.tmp123") carry a
        // random part: a step names the file they become.
        static const QRegularExpression temp(QStringLiteral("^(.*/)?\\.?([^/]+\\.[A-Za-z]+)\\.(tmp\\d+|[A-Za-z0-9]{6})$"));
        const QRegularExpressionMatch m = temp.match(s.target);
        if (m.hasMatch()) {
            if (link)
                return true;
            s.target = m.captured(1) + m.captured(2);
            s.temporary = true;
        }
    }
    m_steps.push_back(s);
    if (!m_handler)
        return true;
    m_inHandler = true;
    const bool goOn = m_handler(s);
    m_inHandler = false;
    return goOn;
}

std::function<bool(const Step&)> FailAt(int failAt)
{
    auto count = std::make_shared<int>(0);
    return [count, failAt](const Step&) { return ++*count != failAt; };
}

} // namespace crashtest

// Every rename and link of this test program passes here (the C and C++
// libraries rename; Qt's file saving links its unnamed temporary file under
// the target's name when there is none yet, else under a temporary name and
// renames that): a watched one may be failed (EIO, nothing done) before it
// reaches the C library.
namespace {

bool stepGoesOn(const QString& target, bool link = false)
{
    if (crashtest::g_watch && !crashtest::g_watch->OnStep({crashtest::Step::File, target}, link)) {
        errno = EIO;
        return false;
    }
    return true;
}

} // namespace

extern "C" int rename(const char* from, const char* to) noexcept
{
    using Fn = int (*)(const char*, const char*);
    static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "rename"));
    return stepGoesOn(QFile::decodeName(QByteArray(to))) ? real(from, to) : -1;
}

extern "C" int renameat(int fromDir, const char* from, int toDir, const char* to) noexcept
{
    using Fn = int (*)(int, const char*, int, const char*);
    static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "renameat"));
    return stepGoesOn(crashtest::atPath(toDir, to)) ? real(fromDir, from, toDir, to) : -1;
}

extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) noexcept
{
    using Fn = int (*)(int, const char*, int, const char*, unsigned int);
    static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "renameat2"));
    return stepGoesOn(crashtest::atPath(toDir, to)) ? real(fromDir, from, toDir, to, flags) : -1;
}

extern "C" int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) noexcept
{
    using Fn = int (*)(int, const char*, int, const char*, int);
    static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "linkat"));
    return stepGoesOn(crashtest::atPath(toDir, to), true) ? real(fromDir, from, toDir, to, flags) : -1;
}
