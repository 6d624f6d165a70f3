#include "cli/ImageTool.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string> args;
    try {
        args.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
        return qs::runImageTool(args, std::cout, std::cerr);
    } catch (...) {
        // Whatever escaped the tool ends it with a message and its error
        // status, never with an abort.
        return qs::unexpectedErrorStatus(args, std::cerr);
    }
}
