#pragma once

class QDialog;
class QWidget;

namespace qs {
struct Workspace;
}

// The one entry point of the network check's module (qs20418-netcheck),
// found by name when the module is loaded.
inline constexpr const char* kNetworkCheckEntryPoint = "qs20418_createNetworkCheck";
using NetworkCheckFactory = QDialog* (*)(qs::Workspace& workspace, QWidget* parent);

extern "C" QDialog* qs20418_createNetworkCheck(qs::Workspace& workspace, QWidget* parent);
