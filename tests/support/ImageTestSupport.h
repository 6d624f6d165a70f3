#pragma once

#include "image/ConfigImage.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>

// The configuration image's bytes, for the tests of the composer, the image
// check, the report and the command-line tool.
namespace qs::test {

namespace fs = std::filesystem;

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
