// DefOffset.xml with its DNET_Net.xml (the input's two parts, cut at a NUL):
// loading never crashes, and a map that loads without a problem saves and
// loads back the same.
#include "FuzzSupport.h"

#include "common/WholeNumber.h"
#include "offsets/OffsetMap.h"

#include <pugixml.hpp>

namespace {

// Slave lists of millions of bytes are sound but make each run take seconds;
// they are passed over.
bool small(std::string_view slaveList)
{
    pugi::xml_document doc;
    if (!doc.load_buffer(slaveList.data(), slaveList.size()))
        return true;
    long total = 0;
    for (const pugi::xml_node& row : doc.document_element().children())
        total += std::abs(static_cast<long>(qs::wholeNumberOr(row.attribute("NB_IN").value(), 0)))
            + std::abs(static_cast<long>(qs::wholeNumberOr(row.attribute("NB_OUT").value(), 0)));
    return total <= 20000;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto files = qs::fuzz::parts(data, size, 2);
    if (!small(files[0]))
        return 0;
    const std::string folder = qs::fuzz::scratchFolder();
    qs::fuzz::writeBytes(folder + "/DNET_Net.xml", files[0]);
    qs::fuzz::writeBytes(folder + "/DefOffset.xml", files[1]);
    qs::SlavesLoad first = qs::loadSlaves(folder);
    if (first.error)
        return 0;
    const qs::OffsetMap fresh = first.map;
    if (qs::loadOffsets(folder + "/DefOffset.xml", first.map))
        return 0;
    qs::fuzz::require(!qs::saveOffsets(folder + "/DefOffset.xml", first.map), "what loads can be saved");
    qs::OffsetMap second = fresh;
    qs::fuzz::require(!qs::loadOffsets(folder + "/DefOffset.xml", second), "a saved map loads");
    qs::fuzz::require(second == first.map, "load-save-load gives the same map");
    qs::fuzz::require(!qs::checkOutputDuplicates(second) == !qs::checkOutputDuplicates(first.map), "same check");
    return 0;
}
