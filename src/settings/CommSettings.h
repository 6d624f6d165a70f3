#pragma once

#include "common/Error.h"
#include "settings/ParGenElements.h"

#include <cstdint>
#include <string>

namespace qs {

// The gateway's own communication settings, one field per element of
// pargen.xml. The texts are kept exactly as typed or read ("007" stays
// "007"): the user sees them again in the dialog, and the composer parses
// them itself when it builds the image.
struct CommSettings {
    std::string Eth_IP1 = std::to_string(pargenfile::kDefaultIpAddress[0]);
    std::string Eth_IP2 = std::to_string(pargenfile::kDefaultIpAddress[1]);
    std::string Eth_IP3 = std::to_string(pargenfile::kDefaultIpAddress[2]);
    std::string Eth_IP4 = std::to_string(pargenfile::kDefaultIpAddress[3]);
    std::string Eth_SM1 = std::to_string(pargenfile::kDefaultSubnetMask[0]);
    std::string Eth_SM2 = std::to_string(pargenfile::kDefaultSubnetMask[1]);
    std::string Eth_SM3 = std::to_string(pargenfile::kDefaultSubnetMask[2]);
    std::string Eth_SM4 = std::to_string(pargenfile::kDefaultSubnetMask[3]);
    std::string Eth_GAT1 = std::to_string(pargenfile::kDefaultGateway[0]);
    std::string Eth_GAT2 = std::to_string(pargenfile::kDefaultGateway[1]);
    std::string Eth_GAT3 = std::to_string(pargenfile::kDefaultGateway[2]);
    std::string Eth_GAT4 = std::to_string(pargenfile::kDefaultGateway[3]);
    bool Eth_EN_GAT = false;
    std::string Eth_PORT = "44818";
    std::string Eth_NumByte_IN = "20";
    std::string Eth_NumByte_OUT = "20";
    std::string DNET_DEV_ID = "0";
    // 0 = 125 kbit/s, 1 = 250 kbit/s, 2 = 500 kbit/s, -1 = no rate chosen.
    std::int32_t DNET_BAUD = 2;

    bool operator==(const CommSettings& other) const;
    bool operator!=(const CommSettings& other) const { return !(*this == other); }
};

struct CommSettingsLoad {
    CommSettings settings;
    ErrorText error; // the parse (or read) error; settings then hold the defaults

    // False when a file stood there and was not read whole: saving over it
    // would lose what could not be read.
    bool readCompletely() const { return !error; }
};

// Reads pargen.xml. A missing file gives the defaults without an error; each
// element that is missing or holds more than one text falls back to its own
// default, the others still load.
CommSettingsLoad loadCommSettings(const std::string& path);

// loadCommSettings on the elements of a pargen.xml already read.
CommSettings commSettingsFrom(const pargenfile::ElementTexts& texts);

// Replaces the file with the 18 elements of `settings`, nothing else.
// Refused, writing nothing, when checkCommSettingsText fails.
ErrorText saveCommSettings(const std::string& path, const CommSettings& settings);

// The 17 value checks in order; the message of the first that fails, or
// nothing when all pass. The flag and the baud index take no part.
ErrorText validateCommSettings(const CommSettings& settings);

// The first text field holding a character a project file cannot store (see
// checkStorableText), named by its element: the message, or nothing.
ErrorText checkCommSettingsText(const CommSettings& settings);

} // namespace qs
