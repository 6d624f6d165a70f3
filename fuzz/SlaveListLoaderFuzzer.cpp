// DNET_Net.xml: loading never crashes, and the rows in use save and load back
// the same.
#include "FuzzSupport.h"

#include "dnet/SlaveList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = qs::fuzz::scratchFolder() + "/DNET_Net.xml";
    qs::fuzz::writeBytes(path, std::string_view(reinterpret_cast<const char*>(data), size));
    const qs::SlaveListLoad first = qs::loadSlaveList(path);
    if (first.error)
        return 0;
    qs::fuzz::require(!qs::saveSlaveList(path, first.rows), "what loads can be saved");
    const qs::SlaveListLoad second = qs::loadSlaveList(path);
    qs::fuzz::require(!second.error, "a saved file loads");
    // Saving keeps the rows up to the first without an ID.
    for (std::size_t i = 0; i < first.rows.size() && !first.rows[i].ID.empty(); ++i)
        qs::fuzz::require(second.rows[i] == first.rows[i], "load-save-load gives the same rows");
    return 0;
}
