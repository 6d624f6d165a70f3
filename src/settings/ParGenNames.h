#pragma once

#include <cstddef>

// Element names of pargen.xml, case-sensitive. Every reader and writer of the
// file (the settings themselves, the composer, the Define Offset dialog's
// array sizes) takes them from here.
namespace qs::pargenfile {

inline constexpr const char* kRoot = "Par_Gen";
inline constexpr const char* kIpAddress[4] = { "Eth_IP1", "Eth_IP2", "Eth_IP3", "Eth_IP4" };
inline constexpr const char* kSubnetMask[4] = { "Eth_SM1", "Eth_SM2", "Eth_SM3", "Eth_SM4" };
inline constexpr const char* kGateway[4] = { "Eth_GAT1", "Eth_GAT2", "Eth_GAT3", "Eth_GAT4" };
inline constexpr const char* kGatewayEnabled = "Eth_EN_GAT";
inline constexpr const char* kPort = "Eth_PORT";
inline constexpr const char* kInputSize = "Eth_NumByte_IN";
inline constexpr const char* kOutputSize = "Eth_NumByte_OUT";
inline constexpr const char* kDeviceId = "DNET_DEV_ID";
inline constexpr const char* kBaudRate = "DNET_BAUD";

// Every element the file holds, in the order it is written.
inline constexpr const char* kElements[] = { kIpAddress[0], kIpAddress[1], kIpAddress[2], kIpAddress[3], kSubnetMask[0],
    kSubnetMask[1], kSubnetMask[2], kSubnetMask[3], kGateway[0], kGateway[1], kGateway[2], kGateway[3], kGatewayEnabled,
    kPort, kInputSize, kOutputSize, kDeviceId, kBaudRate };
inline constexpr std::size_t kElementCount = sizeof(kElements) / sizeof(kElements[0]);

} // namespace qs::pargenfile
