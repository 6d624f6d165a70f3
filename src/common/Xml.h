#pragma once

#include "common/Error.h"
#include "common/XmlWriter.h"

#include <functional>
#include <string>

// The conventions shared by the three project files.
namespace qs::xml {

// The text of a parse error as the user sees it: the reason, a line break,
// "Line: " and the line number, a line break, and the first 40 characters of
// the offending line.
std::string parseErrorText(const std::string& reason, std::size_t line, const std::string& lineText);

// Replaces the project file at `path`, which lies directly in its project
// folder, with the document `write` writes (replaceProjectFile: a link that
// leads out of the folder is replaced, not followed). The document is
// written straight into the file: a map of 64 slaves with 65535 bytes each
// is hundreds of megabytes, too much to hold a second time.
ErrorText saveDocument(const std::string& path, const std::function<void(XmlWriter& writer)>& write);

} // namespace qs::xml
