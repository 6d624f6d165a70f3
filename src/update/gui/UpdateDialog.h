#pragma once

#include "common/gui/FormDialog.h"
#include "platform/IcmpEcho.h"
#include "platform/RunAndWait.h"
#include "update/IpAddress.h"
#include "update/UpdateRun.h"
#include "workspace/Workspace.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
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
// Execute shows what became of the updater and logs it in the project.
class UpdateDialog : public ui::FormDialog {
    Q_OBJECT

public:
    explicit UpdateDialog(Workspace& workspace, QWidget* parent = nullptr);
    ~UpdateDialog() override;

    // The address the composed image gives the gateway, shown on the address page.
    void setImageAddress(const std::string& address);

    // For tests: a shorter wait for the echo reply, another way to run the
    // updater, a shorter bound on its wait, and the folders wine is looked
    // for in (else $PATH).
    void setPingTimeout(std::chrono::milliseconds timeout);
    void setLauncher(UpdaterLauncher launcher);
    void setUpdaterBound(std::chrono::milliseconds bound);
    void setSearchPath(std::string searchPath);

protected:
    void buildForm() override;
    void showEvent(QShowEvent* event) override;

private:
    void startOnAddressPage();
    void ping();
    void showOptions();
    void executeUpdate();
    IpAddressParts typedAddress() const;
    void showPingResult(const char* text, const QColor& colour);
    void setAddressLabelsVisible(bool visible);
    void forgetPing();

    std::unique_ptr<Ui::UpdateDialog> m_ui;
    Workspace& m_workspace;
    bool m_deviceFound = false;
    std::chrono::milliseconds m_pingTimeout = kEchoTimeout;
    UpdaterLauncher m_launch;
    std::chrono::milliseconds m_updaterBound = kRunAndWaitBound;
    std::optional<std::string> m_searchPath;
};

} // namespace qs
