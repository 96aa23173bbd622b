// coriva-cli, the light front: the template engine's commands (expr, merge,
// check), --version and --help run here, in a process that loads the C++
// runtime and nothing else. Every other command needs the program's core
// (Qt, the store, PDF, the update client) and is handed, with the same
// arguments, to coriva-cli-core beside this executable; the person sees one
// command either way.
#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>

#ifdef _WIN32
#include <process.h>
#include <stdlib.h>
#include <windows.h>
#else
#include <climits>
#include <unistd.h>
#endif

#include "cli/cli.h"

namespace cli {

int CommandMerge(const Args& args, std::ostream& out, std::ostream& err);
int CommandCheck(const Args& args, std::ostream& out, std::ostream& err);
int CommandExpr(const Args& args, std::ostream& out, std::ostream& err);

const std::vector<Command>& Commands()
{
    static const std::vector<Command> table =
        CommandTable({{"expr", CommandExpr}, {"merge", CommandMerge}, {"check", CommandCheck}});
    return table;
}

int Run(const Args& argv, std::ostream& out, std::ostream& err)
{
    return RunTable(Commands(), argv, out, err);
}

} // namespace cli

namespace {

constexpr const char* kCoreTool = "coriva-cli-core";

#ifdef _WIN32
// Runs the core tool with this process's own arguments and returns its code.
int runCoreTool()
{
    wchar_t self[32768];
    const DWORD n = GetModuleFileNameW(nullptr, self, DWORD(std::size(self)));
    std::wstring path(self, n);
    path = path.substr(0, path.find_last_of(L"\\/") + 1) + L"coriva-cli-core.exe";
    std::vector<const wchar_t*> argv;
    argv.push_back(path.c_str());
    for (int i = 1; i < __argc; ++i)
        argv.push_back(__wargv[i]);
    argv.push_back(nullptr);
    const intptr_t rc = _wspawnv(_P_WAIT, path.c_str(), argv.data());
    if (rc == -1) {
        std::cerr << "coriva-cli: cannot start " << kCoreTool << ": " << std::strerror(errno) << "\n";
        return cli::ExitFailure;
    }
    return int(rc);
}
#else
// Replaces this process by the core tool, with the same arguments, streams
// and process id (a signal sent to coriva-cli reaches the command).
int runCoreTool(char** argv)
{
    std::string dir;
    char self[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0)
        dir.assign(self, std::size_t(n));
    else
        dir = argv[0];
    const std::size_t slash = dir.find_last_of('/');
    dir = slash == std::string::npos ? std::string(".") : dir.substr(0, slash);
    const std::string path = dir + "/" + kCoreTool;
    argv[0] = const_cast<char*>(path.c_str());
    execv(path.c_str(), argv);
    std::cerr << "coriva-cli: cannot start " << path << ": " << std::strerror(errno) << "\n";
    return cli::ExitFailure;
}
#endif

} // namespace

int main(int argc, char** argv)
{
    cli::Args args(argv + 1, argv + argc);
    if (!args.empty()) {
        const cli::CommandText* text = cli::FindCommandText(args.front());
        if (text && !text->engine) {
#ifdef _WIN32
            return runCoreTool();
#else
            return runCoreTool(argv);
#endif
        }
    }
    return cli::Run(args, std::cout, std::cerr);
}
