#pragma once

#include "common/Error.h"

#include <string>
#include <string_view>

namespace qs {

// Project files are XML 1.0, which cannot carry every character: control
// characters other than tab, line feed and carriage return, U+FFFE and
// U+FFFF, and bytes that are not UTF-8. A writer that escapes text would still
// write them ("&#01;" or the raw byte), giving a file that no XML reader accepts, this
// program included. Nothing in a project file needs them, so what the user
// typed is checked before a save.
//
// The message naming `field` and the first such character, or nothing.
// `field` reads as the user knows it: "Eth_IP1", "Mnemonic of row 3".
ErrorText checkStorableText(std::string_view text, const std::string& field);

} // namespace qs
