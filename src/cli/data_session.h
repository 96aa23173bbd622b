#pragma once
// The commands that work on the program's data run the data module's real
// start and shutdown on a program folder (--app-dir DIR, default the folder
// of the executable).
#include <functional>
#include <iosfwd>
#include <string>

#include "cli/cli.h"

class Tdm;

namespace cli {

// How long a command waits by default while another program holds the
// program folder's lock.
inline constexpr int DefaultLockWaitSeconds = 60;
// Takes "--app-dir DIR" out of args (UsageError when it has no value), and
// "--lock-wait SECONDS" (how long RunWithData waits for the folder's lock).
std::string TakeAppDir(Args& args);
// Takes the program folder's lock (waiting as --lock-wait says; when it
// stays held, prints who holds it and returns ExitFailure), rolls back an
// interrupted update, then starts the data module on appDir (empty: the
// executable's folder), prints
// its start messages to err, runs work, shuts it down and prints the
// shutdown's failures. Returns work's exit code, or ExitFailure when the
// start or work failed with an error (printed as "coriva-cli NAME: message").
int RunWithData(const char* command, const std::string& appDir, std::ostream& err,
                const std::function<int(Tdm&)>& work);
// Windows-1252 text of the program as UTF-8 for the terminal.
std::string Out(const std::string& cp1252);

} // namespace cli
