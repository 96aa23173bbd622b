/*
 * Hands the arguments, without the program name, to the command table.
 */
#include <iostream>

#include "cli/cli.h"

int main(int argc, char** argv)
{
    cli::Args args(argv + 1, argv + argc);
    return cli::Run(args, std::cout, std::cerr);
}
