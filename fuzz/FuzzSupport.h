#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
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

// Stops with a message when a property fails: libFuzzer keeps the input.
inline void require(bool holds, const char* property)
{
    if (!holds) {
        std::fprintf(stderr, "Property failed: %s\n", property);
        std::abort();
    }
}

} // namespace qs::fuzz
