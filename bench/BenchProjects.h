#pragma once

#include <cstring>
#include <fstream>
#include <string>

// Project files the benchmarks write, as the dialogs write them (compact,
// every attribute present), without the core, so that a benchmark that runs
// the programs from the outside does not depend on how they read.
namespace qs::bench {

inline void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

constexpr int kSlaves = 64;
constexpr int kPlacedPerSlave = 8; // 64 x 8 = 512 placed bytes, all the image takes
constexpr int kLargestSize = 65535; // bytes a slave can have each way
constexpr int kOutputPositions = 500; // OK's duplicate check takes output bytes below this

// A typical installation: 64 slaves of 8 bytes each way, each byte placed
// (output bytes on the array's 500 positions, the rest "None") and named.
inline void writeTypicalProject(const std::string& folder)
{
    writeFile(folder + "/pargen.xml",
        "<Par_Gen><Eth_IP1>192</Eth_IP1><Eth_IP2>168</Eth_IP2><Eth_IP3>0</Eth_IP3><Eth_IP4>5</Eth_IP4>"
        "<Eth_SM1>255</Eth_SM1><Eth_SM2>255</Eth_SM2><Eth_SM3>255</Eth_SM3><Eth_SM4>0</Eth_SM4>"
        "<Eth_GAT1>192</Eth_GAT1><Eth_GAT2>168</Eth_GAT2><Eth_GAT3>0</Eth_GAT3><Eth_GAT4>1</Eth_GAT4>"
        "<Eth_EN_GAT>1</Eth_EN_GAT><Eth_PORT>44818</Eth_PORT><Eth_NumByte_IN>500</Eth_NumByte_IN>"
        "<Eth_NumByte_OUT>500</Eth_NumByte_OUT><DNET_DEV_ID>0</DNET_DEV_ID><DNET_BAUD>2</DNET_BAUD></Par_Gen>");
    std::string slaves = "<DNET_Net>";
    for (int s = 0; s < kSlaves; ++s)
        slaves += "<row ID=\"" + std::to_string(s) + "\" NB_IN=\"8\" NB_OUT=\"8\" Mnemonic=\"Slave " + std::to_string(s)
            + "\"/>";
    writeFile(folder + "/DNET_Net.xml", slaves + "</DNET_Net>");
    std::string offsets = "<Define_Offset>";
    for (int s = 0; s < kSlaves; ++s) {
        offsets += "<Nodo_DNET><ByteIN>";
        for (int b = 0; b < kPlacedPerSlave; ++b)
            offsets += "<row Offset=\"" + std::to_string(s * kPlacedPerSlave + b) + "\" Mnemonic=\"In "
                + std::to_string(s) + "." + std::to_string(b) + "\"/>";
        offsets += "</ByteIN><ByteOUT>";
        for (int b = 0; b < kPlacedPerSlave; ++b) {
            const int position = s * kPlacedPerSlave + b;
            offsets += "<row Offset=\"" + (position < kOutputPositions ? std::to_string(position) : "None")
                + "\" Mnemonic=\"Out " + std::to_string(s) + "." + std::to_string(b) + "\"/>";
        }
        offsets += "</ByteOUT></Nodo_DNET>";
    }
    writeFile(folder + "/DefOffset.xml", offsets + "</Define_Offset>");
}

// The largest project the files allow, written piece by piece so that the
// writing process stays small: 64 slaves of 65,535 bytes each way, 8 of each
// placed (512 input bytes; output bytes only on the array's 500 positions, so
// that OK's duplicate check passes), empty mnemonics; DefOffset.xml is about
// 268 MB. `moved` places slave 0's first input byte at 511 instead of 0, a
// second project for the diff.
inline void writeLargestProject(const std::string& folder, bool moved = false)
{
    writeFile(folder + "/pargen.xml", "<Par_Gen><Eth_NumByte_IN>500</Eth_NumByte_IN></Par_Gen>");
    std::string slaves = "<DNET_Net>";
    for (int s = 0; s < kSlaves; ++s)
        slaves += "<row ID=\"" + std::to_string(s) + "\" NB_IN=\"65535\" NB_OUT=\"65535\" Mnemonic=\"Slave "
            + std::to_string(s) + "\"/>";
    writeFile(folder + "/DNET_Net.xml", slaves + "</DNET_Net>");

    std::ofstream out(folder + "/DefOffset.xml", std::ios::binary);
    out << "<Define_Offset>";
    std::string piece;
    for (int s = 0; s < kSlaves; ++s) {
        out << "<Nodo_DNET>";
        for (const char* direction : { "ByteIN", "ByteOUT" }) {
            const bool input = std::strcmp(direction, "ByteIN") == 0;
            const int positions = input ? kSlaves * kPlacedPerSlave : kOutputPositions;
            out << "<" << direction << ">";
            for (int b = 0; b < kLargestSize; ++b) {
                int position = s * kPlacedPerSlave + b;
                if (moved && input && position == 0)
                    position = kSlaves * kPlacedPerSlave - 1;
                piece += "<row Offset=\"";
                piece += b < kPlacedPerSlave && position < positions ? std::to_string(position) : std::string("None");
                piece += "\" Mnemonic=\"\"/>";
                if (piece.size() > (1u << 20)) {
                    out << piece;
                    piece.clear();
                }
            }
            out << piece << "</" << direction << ">";
            piece.clear();
        }
        out << "</Nodo_DNET>";
    }
    out << "</Define_Offset>";
}

} // namespace qs::bench
