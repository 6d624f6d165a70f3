// pargen.xml as Define Offset reads it for its choice lists: reading never
// crashes; a file that does not read gives both fallbacks; and each size is
// the fallback or the whole number that an Eth_NumByte_IN (Eth_NumByte_OUT)
// element of the file holds, in pugixml's tree of the same file.
#include "FuzzSupport.h"
#include "TreeReading.h"

#include "common/WholeNumber.h"
#include "offsets/ArraySizes.h"
#include "settings/ParGenNames.h"

#include <set>

namespace {

// The whole numbers that elements of that name hold, anywhere in the tree.
std::set<std::int32_t> numbersOf(const pugi::xml_document& doc, const char* name)
{
    std::set<std::int32_t> numbers;
    for (const pugi::xpath_node& found : doc.select_nodes((std::string("//") + name).c_str()))
        if (const auto number = qs::parseWholeNumber(found.node().child_value()))
            numbers.insert(*number);
    return numbers;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = qs::fuzz::scratchFolder() + "/pargen.xml";
    qs::fuzz::writeBytes(path, std::string_view(reinterpret_cast<const char*>(data), size));
    const qs::ArraySizesLoad load = qs::loadArraySizes(path);
    if (load.error) {
        qs::fuzz::require(!load.error->empty(), "an error says what is wrong");
        qs::fuzz::require(load.sizes.input == qs::kArraySizeFallback && load.sizes.output == qs::kArraySizeFallback,
            "a file that does not read gives both fallbacks");
        return 0;
    }
    pugi::xml_document doc;
    qs::ErrorText treeError;
    qs::fuzz::require(qs::fuzz::loadExistingTree(path, doc, treeError), "a file that reads is a tree");
    const std::pair<std::int32_t, const char*> sizes[]
        = { { load.sizes.input, qs::pargenfile::kInputSize }, { load.sizes.output, qs::pargenfile::kOutputSize } };
    for (const auto& [value, name] : sizes)
        qs::fuzz::require(value == qs::kArraySizeFallback || numbersOf(doc, name).count(value) == 1,
            "a size is the fallback or a whole number of the file");
    return 0;
}
