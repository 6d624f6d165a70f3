// The preferences file: whatever it holds, a value set, saved and loaded
// again reads back unchanged. The input is the file, then (after a NUL) the
// value; a value with a line break is refused.
#include "FuzzSupport.h"

#include "workspace/ProfileFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto input = qs::fuzz::parts(data, size, 2);
    const std::string path = qs::fuzz::scratchFolder() + "/Strandel_QS20418.ini";
    qs::fuzz::writeBytes(path, input[0]);
    qs::ProfileFile file;
    qs::fuzz::require(!file.load(path), "any regular file loads");
    const std::string value(input[1]);
    const bool storable = value.find_first_of("\r\n") == std::string::npos;
    qs::fuzz::require(file.setValue("lastproj", "projectname", value) == storable, "only line breaks are refused");
    qs::fuzz::require(file.setValue("Settings", "IP_ADDRESS", "127.0.0.1"), "an address is stored");
    qs::fuzz::writeBytes(path, file.text());
    qs::ProfileFile again;
    qs::fuzz::require(!again.load(path), "the written file loads");
    if (storable)
        qs::fuzz::require(again.value("lastproj", "projectname") == value, "the value reads back");
    qs::fuzz::require(again.value("Settings", "IP_ADDRESS") == std::string("127.0.0.1"), "the address reads back");
    return 0;
}
