#pragma once

#include "TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace qs::test {

// A test with its own scratch folder and short ways to put files in it.
class FolderTest : public ::testing::Test {
protected:
    std::string folder() const { return m_dir.path(); }
    std::string path(const std::string& name) const { return m_dir / name; }
    // Writes `content` to the file `name` in the folder and returns its path.
    std::string write(const std::string& name, const std::string& content) const
    {
        const std::string target = path(name);
        writeFile(target, content);
        return target;
    }
    static std::string read(const std::string& file) { return readFile(file); }

    TempDir m_dir;
};

} // namespace qs::test
