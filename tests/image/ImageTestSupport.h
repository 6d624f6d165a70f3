#pragma once

#include "dnet/SlaveList.h"
#include "image/ConfigImage.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace qs::test {

namespace fs = std::filesystem;

// Image tests name the scratch folder after what it holds.
using TempFolder = TempDir;

inline void writeText(const std::string& path, const std::string& text)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string readBytes(const std::string& path)
{
    return readFile(path);
}

inline std::string asBytes(const ConfigImage& image)
{
    return std::string(reinterpret_cast<const char*>(image.data()), image.size());
}

inline std::uint16_t u16At(const ConfigImage& image, std::size_t at)
{
    return static_cast<std::uint16_t>(image[at] | image[at + 1] << 8);
}

inline std::uint32_t u32At(const ConfigImage& image, std::size_t at)
{
    return static_cast<std::uint32_t>(u16At(image, at)) | static_cast<std::uint32_t>(u16At(image, at + 2)) << 16;
}

// The files as the dialogs write them, built from a compact description;
// unlike ProjectBuilder they may hold what no writer would write (an ID
// "many", 65 rows, fewer offset rows than bytes), which is the case tested.
inline std::string slaveListXml(const std::vector<qs::SlaveRow>& rows)
{
    std::ostringstream xml;
    xml << "<DNET_Net>";
    for (const qs::SlaveRow& row : rows)
        xml << "<row ID=\"" << row.ID << "\" NB_IN=\"" << row.NB_IN << "\" NB_OUT=\"" << row.NB_OUT << "\" Mnemonic=\""
            << row.Mnemonic << "\"/>";
    xml << "</DNET_Net>";
    return xml.str();
}

// The offset rows of one slave's node in DefOffset.xml.
struct OffsetRows {
    std::vector<std::string> in;
    std::vector<std::string> out;
};

inline std::string offsetMapXml(const std::vector<OffsetRows>& slaves)
{
    std::ostringstream xml;
    xml << "<Define_Offset>";
    for (const OffsetRows& slave : slaves) {
        xml << "<Nodo_DNET><ByteIN>";
        for (const std::string& offset : slave.in)
            xml << "<row Offset=\"" << offset << "\" Mnemonic=\"\"/>";
        xml << "</ByteIN><ByteOUT>";
        for (const std::string& offset : slave.out)
            xml << "<row Offset=\"" << offset << "\" Mnemonic=\"\"/>";
        xml << "</ByteOUT></Nodo_DNET>";
    }
    xml << "</Define_Offset>";
    return xml.str();
}

// pargen.xml holding only the given elements, in the given order.
inline std::string settingsXml(std::initializer_list<std::pair<const char*, const char*>> elements)
{
    std::string xml = "<Par_Gen>";
    for (const auto& [name, text] : elements)
        xml += std::string("<") + name + ">" + text + "</" + name + ">";
    return xml + "</Par_Gen>";
}

// The image of a project without files: the starting point of every
// expected image.
inline ConfigImage emptyProjectImage()
{
    ConfigImage image {};
    for (std::size_t i = kInputMapOffset; i < kSettingsBlockOffset; ++i)
        image[i] = 0xFF;
    image[6164] = 0x01;
    image[6196] = 0x10;
    image[6197] = 0x27;
    image[6198] = 0x12;
    image[6199] = 0xAF;
    image[6200] = 0x12;
    image[6201] = 0xAF;
    image[6212] = 0x01;
    image[6240] = 0x80;
    image[6243] = 0x08;
    image[6276] = 0x01;
    image[8188] = 0x44;
    image[8189] = 0x02;
    return image;
}

inline void putBytes(ConfigImage& image, std::size_t at, std::initializer_list<std::uint8_t> bytes)
{
    for (const std::uint8_t byte : bytes)
        image[at++] = byte;
}

inline void putChecksum(ConfigImage& image)
{
    const std::uint32_t sum = settingsChecksum(image.data());
    for (std::size_t i = 0; i < 4; ++i)
        image[kChecksumOffset + i] = static_cast<std::uint8_t>(sum >> (8 * i));
}

} // namespace qs::test
