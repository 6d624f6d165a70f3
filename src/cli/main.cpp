#include "cli/ImageTool.h"
#include "cli/StandardOutput.h"

#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string> args;
    try {
        qs::occupyClosedStandardDescriptors();
        args.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
        qs::DescriptorOutput standardOutput(STDOUT_FILENO);
        std::ostream out(&standardOutput);
        return qs::runImageTool(args, out, std::cerr);
    } catch (...) {
        // Whatever escaped the tool ends it with a message and its error
        // status, never with an abort.
        return qs::unexpectedErrorStatus(args, std::cerr);
    }
}
