#pragma once

#include <QString>

#include <functional>

namespace qs::ui {

// The main window's status line: a few words on what the last action did
// ("Saved DNET_Net.xml: 7 slaves"), left for the user to read at leisure.
// Any window may say them; the main window shows them.
using StatusSink = std::function<void(const QString& text)>;

// Installs `sink` (an empty one drops the words) and returns the one it
// replaces.
StatusSink setStatusSink(StatusSink sink);

// Says `text` (plain text) on the status line.
void showStatus(const QString& text);

} // namespace qs::ui
