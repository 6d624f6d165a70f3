// DefOffset.xml with its DNET_Net.xml (the input's two parts, cut at a NUL):
// loading never crashes; the one streaming pass gives the map and the message
// that reading pugixml's tree gave; and a map that loads without a problem
// saves and loads back the same.
#include "FuzzSupport.h"
#include "TreeReading.h"

#include "common/Error.h"
#include "common/WholeNumber.h"
#include "offsets/DefOffsetNames.h"
#include "offsets/OffsetMap.h"

#include <cstring>

#include <pugixml.hpp>

namespace {

// Slave lists of millions of bytes are sound but make each run take seconds;
// they are passed over.
bool small(std::string_view slaveList)
{
    pugi::xml_document doc;
    // A list pugixml cannot parse counts as small, so it still goes on to the loader, which must
    // cope with it.
    if (!doc.load_buffer(slaveList.data(), slaveList.size()))
        return true;
    long total = 0;
    // Magnitudes are summed so that a negative count cannot cancel a large one: 30000 and -30000
    // total 60000 and are passed over, where a plain sum would give 0.
    for (const pugi::xml_node& row : doc.document_element().children())
        total += std::abs(static_cast<long>(qs::wholeNumberOr(row.attribute("NB_IN").value(), 0)))
            + std::abs(static_cast<long>(qs::wholeNumberOr(row.attribute("NB_OUT").value(), 0)));
    return total <= 20000;
}

// The offset map read from pugixml's tree, as it was read before the
// streaming pass: the reference the pass is held to.
qs::ErrorText readThroughTree(const std::string& path, qs::OffsetMap& map)
{
    using namespace qs::defoffsetfile;
    pugi::xml_document doc;
    qs::ErrorText error;
    // A missing file also ends here, with `error` empty and the map untouched, so it counts as a
    // load without a problem.
    if (!qs::fuzz::loadExistingTree(path, doc, error))
        return error;
    qs::ErrorText first;
    // Only the first problem is put into words. Later ones are dropped, but the walk goes on, so
    // the rest of the map is still filled. The wording matters, since the caller compares the
    // whole text.
    const auto add = [&](const std::string& what) {
        if (!first)
            first = "The offset map " + qs::quoted(path) + " is damaged: " + what
                + ". What is missing there is shown as \"None\" with an empty mnemonic; the file stays as it is"
                  " until the offsets are saved";
    };
    // Only element children advance the index, so comments and text between them shift nothing.
    // With a limit of 2, the first two elements are visited as 0 and 1 and anything further is
    // ignored.
    const auto elements = [](const pugi::xml_node& parent, std::size_t limit, auto&& visit) {
        std::size_t index = 0;
        for (const pugi::xml_node& child : parent.children()) {
            if (index == limit)
                return;
            if (child.type() == pugi::node_element)
                visit(index++, child);
        }
    };
    // Slaves are matched by position, not by element name or ID: the root's first element fills
    // map[0]. Slaves with no element left for them keep what the map held, and no problem is
    // noted.
    elements(doc.document_element(), map.size(), [&](std::size_t slave, const pugi::xml_node& node) {
        for (const qs::ByteDirection direction : qs::kByteDirections) {
            qs::SlaveOffsets& record = map[slave];
            const std::size_t count = qs::declaredByteCount(record, direction);
            const std::string nodeText = "element \"" + std::string(kSlave) + "\" " + std::to_string(slave + 1);
            const pugi::xml_node bytes = qs::test::pugixmlChild(node, bytesElement(direction));
            // A missing element is a problem only if the slave has bytes in that direction.
            if (!bytes) {
                if (count > 0)
                    add(nodeText + " has no \"" + bytesElement(direction) + "\" element");
                continue;
            }
            elements(bytes, count, [&](std::size_t byte, const pugi::xml_node& row) {
                const char* offset = qs::fuzz::attributeValue(row, kOffset);
                const char* mnemonic = qs::fuzz::attributeValue(row, kMnemonic);
                // Null means the attribute is absent. An empty value is not null, so it is stored
                // and is no problem.
                if (offset)
                    qs::offsetTexts(record, direction).setText(byte, offset);
                if (mnemonic)
                    qs::mnemonicTexts(record, direction).set(byte, mnemonic);
                // With both attributes missing the message names the offset, as the mnemonic is
                // named only when an offset was found.
                if (!offset || !mnemonic)
                    add("row " + std::to_string(byte + 1) + " of \"" + bytesElement(direction) + "\" in " + nodeText
                        + " has no \"" + (offset ? kMnemonic : kOffset) + "\" attribute");
            });
        }
    });
    return first;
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
    // The slave list comes first because its map sets the slaves and byte counts that both
    // readings of the offsets rely on.
    qs::SlavesLoad first = qs::loadSlaves(folder);
    if (first.error)
        return 0;
    // Each reading starts from this same map, so what the file leaves out comes out equal, and the
    // reload below cannot pass by holding on to values loaded earlier.
    const qs::OffsetMap fresh = first.map;
    qs::OffsetMap throughTree = fresh;
    // Both readings must be done before saveOffsets below overwrites the file they share.
    const qs::ErrorText treeError = readThroughTree(folder + "/DefOffset.xml", throughTree);
    const qs::OffsetsLoad loaded = qs::loadOffsets(folder + "/DefOffset.xml", fresh);
    qs::fuzz::require(loaded.error == treeError, "the same message as through the tree");
    qs::fuzz::require(loaded.map == throughTree, "the same map as through the tree");
    if (loaded.error)
        return 0;
    qs::fuzz::require(!qs::saveOffsets(folder + "/DefOffset.xml", loaded.map), "what loads can be saved");
    const qs::OffsetsLoad second = qs::loadOffsets(folder + "/DefOffset.xml", fresh);
    qs::fuzz::require(!second.error, "a saved map loads");
    qs::fuzz::require(second.map == loaded.map, "load-save-load gives the same map");
    // The negations reduce each result to whether there is one, so its content is not compared.
    qs::fuzz::require(!qs::checkOutputDuplicates(second.map) == !qs::checkOutputDuplicates(loaded.map), "same check");
    return 0;
}
