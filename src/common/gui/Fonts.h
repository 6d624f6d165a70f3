#pragma once

namespace qs::ui {

// The forms name Verdana and Tahoma, the fonts of the gateway maker's
// desktop. Where they are missing this registers the installed fonts closest
// to them in width and height, so that every text still fits its control.
// Safe to call more than once.
void useFontFallbacks();

} // namespace qs::ui
