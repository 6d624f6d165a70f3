#pragma once

#include "common/Utf8.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace qs::fuzz {

// A scratch folder of this process, made once and reused by every input.
inline const std::string& scratchFolder()
{
    static const std::string folder = [] {
        std::string pattern = "/tmp/qs-fuzz-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        return pattern;
    }();
    return folder;
}

// An empty folder below the scratch folder, whatever an earlier input left in it.
inline std::string freshFolder(const std::string& name)
{
    const std::string folder = scratchFolder() + "/" + name;
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

inline void writeBytes(const std::string& path, std::string_view bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The input cut at NUL bytes (no XML file holds one), so that one input
// carries several files; missing parts are empty.
inline std::vector<std::string_view> parts(const std::uint8_t* data, std::size_t size, std::size_t count)
{
    std::vector<std::string_view> result;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    for (std::size_t i = 0; i + 1 < count; ++i) {
        const auto nul = rest.find('\0');
        result.push_back(rest.substr(0, nul));
        rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
    }
    result.push_back(rest);
    return result;
}

inline bool validUtf8(std::string_view text)
{
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = decodeUtf8(text, at).length;
        if (length == 0)
            return false;
        at += length;
    }
    return true;
}

// Stops with a message when a property fails: libFuzzer keeps the input.
inline void require(bool holds, const char* property)
{
    if (!holds) {
        std::fprintf(stderr, "Property failed: %s\n", property);
        std::abort();
    }
}

} // namespace qs::fuzz
