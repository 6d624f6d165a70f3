#pragma once

#include "platform/IcmpEcho.h"
#include "platform/RunAndWait.h"
#include "update/IpAddress.h"
#include "workspace/Workspace.h"

#include <QDialog>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QColor;

namespace Ui {
class UpdateDialog;
}

namespace qs {

// The device update dialog (TFBootTCP): the user enters the gateway's
// address, proves with one echo request that a device answers there, picks
// what to update and starts the external updater with the composed image.
//
// Created once; the address fields and the option boxes keep their state
// from one showing to the next, and every showing starts on the address page
// with no device found. Next stores the confirmed address as LastIpAddress.
class UpdateDialog : public QDialog {
    Q_OBJECT

public:
    using Launcher = std::function<RunResult(const std::string& program, const std::vector<std::string>& arguments)>;

    explicit UpdateDialog(Workspace& workspace, QWidget* parent = nullptr);
    ~UpdateDialog() override;

    // For tests: a shorter wait for the echo reply, and another way to run the updater.
    void setPingTimeout(std::chrono::milliseconds timeout);
    void setLauncher(Launcher launcher);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void startOnAddressPage();
    void ping();
    void showOptions();
    void executeUpdate();
    IpAddressParts typedAddress() const;
    void showPingResult(const char* text, const QColor& colour);
    void setAddressLabelsVisible(bool visible);

    std::unique_ptr<Ui::UpdateDialog> m_ui;
    Workspace& m_workspace;
    bool m_deviceFound = false;
    std::chrono::milliseconds m_pingTimeout = kEchoTimeout;
    Launcher m_launch;
};

} // namespace qs
