#pragma once

#include "eds/EdsDevice.h"

#include <optional>
#include <string>
#include <vector>

namespace qs {

// What `qs20418-image eds` prints of one file: the device read from it, or
// the fault that stopped the reading.
struct EdsListing {
    std::string path; // as given
    eds::Device device;
    std::optional<eds::Fault> fault;
    std::string faultText; // the fault as the tool says it, naming the file once
};

// Reads each file; a broken one is kept with its fault.
EdsListing listEdsFile(const std::string& path);

// Identity, the byte counts a master uses and the connection they come from,
// and every connection the file describes; sound files only, one block each.
std::string edsText(const std::vector<EdsListing>& listings);

// Every file, sound or not, in the order given; eds.schema.json in src/eds
// describes it.
std::string edsJson(const std::vector<EdsListing>& listings);

// The json carries this version; raise it whenever a field changes meaning
// or goes away.
inline constexpr int kEdsSchemaVersion = 1;

} // namespace qs
