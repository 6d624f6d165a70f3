#pragma once

#include "common/Error.h"

#include <pugixml.hpp>
#include <string>

// The conventions shared by the three project files, over pugixml.
namespace qs::xml {

// Parses the file into `doc`. UTF-8 with or without a byte-order mark;
// whitespace-only text between elements is dropped; comments and processing
// instructions are kept as nodes, because readers that go by position count
// every child of the root. On failure `doc` is empty and the error is either
// the file's read error or parseErrorText(...).
ErrorText loadFile(const std::string& path, pugi::xml_document& doc);

// loadFile for readers to whom a missing file is no error: true when `doc`
// holds the file; false when there is nothing to read, because the file is
// missing (`error` stays empty) or did not load (`error` says why).
bool loadExistingFile(const std::string& path, pugi::xml_document& doc, ErrorText& error);

// The root element, whatever precedes it (declaration, comments, processing
// instructions). Its name is never compared with an expected name.
pugi::xml_node rootElement(const pugi::xml_document& doc);

// The first child element of that exact, case-sensitive name. Comments and
// processing instructions never match, even when they carry that name.
pugi::xml_node firstChildElement(const pugi::xml_node& parent, const char* name);

// The text of a parse error as the user sees it: the reason, a line break,
// "Line: " and the line number, a line break, and the first 40 characters of
// the offending line.
std::string parseErrorText(const std::string& reason, std::size_t line, const std::string& lineText);

// The document written raw: no declaration, no indentation, UTF-8.
std::string serializeRaw(const pugi::xml_document& doc);

// serializeRaw, then an atomic replacement of the project file at `path`,
// which lies directly in its project folder (replaceProjectFile: a link that
// leads out of the folder is replaced, not followed).
ErrorText saveFile(const std::string& path, const pugi::xml_document& doc);

// The value of the attribute, or nullptr when the element has none of that name.
const char* findAttribute(const pugi::xml_node& node, const char* name);

} // namespace qs::xml
