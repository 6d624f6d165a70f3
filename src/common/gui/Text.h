#pragma once

#include <QString>

#include <string>
#include <string_view>

// The one crossing between the core's strings and Qt's. The core keeps texts
// as UTF-8 and paths as the bytes the file system has: a folder name that is
// not valid UTF-8 is a real folder, and it must reach the core unchanged.
namespace qs::ui {

// A text of the core (a value, a message) for a widget.
QString qText(std::string_view text);
// A widget's text for the core.
std::string coreText(const QString& text);

// A path of the core for showing it, or for a Qt file API: bytes that are
// not UTF-8 cannot be shown exactly, so never turn the result back into a
// path the core uses (see pathSurvivesQt).
QString qPath(const std::string& path);
// A path that Qt gives (a chosen folder or file, a command-line argument) as
// the file system's bytes.
std::string corePath(const QString& path);
std::string corePath(const QByteArray& path);

// True when `path` comes back from qPath and corePath byte for byte, so that
// Qt's file APIs reach the same file.
bool pathSurvivesQt(const std::string& path);

} // namespace qs::ui
