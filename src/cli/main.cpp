/*
 * Passes the command line, without the program name, to cli::Run and returns its exit code.
 */
#include <iostream>

#include "cli/cli.h"
#include "platform/platform.h"

int main(int argc, char** argv)
{
    const std::vector<std::string> all = platform::Utf8Arguments(argc, argv);
    cli::Args args(all.empty() ? all.end() : all.begin() + 1, all.end());
    return cli::Run(args, std::cout, std::cerr);
}
