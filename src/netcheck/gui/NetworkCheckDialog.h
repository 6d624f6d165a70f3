#pragma once

#include "common/gui/FormDialog.h"
#include "eds/Catalogue.h"
#include "netcheck/BusWatch.h"

#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <memory>
#include <optional>

class QCanBusDevice;

namespace Ui {
class NetworkCheckDialog;
}

namespace qs {

struct Workspace;
class NodeListModel;

// "Network check" (FNetworkCheck): the DeviceNet bus as a listener hears it,
// from a CAN interface or a candump log, beside the project's slave rows. It
// never writes a frame; the interface should be listen-only, and the window
// says how.
class NetworkCheckDialog : public ui::FormDialog {
    Q_OBJECT

public:
    // `plugin` is the Qt CAN bus plugin whose interfaces are offered:
    // socketcan on a real machine, virtualcan in the tests.
    explicit NetworkCheckDialog(
        Workspace& workspace, QWidget* parent = nullptr, QString plugin = QStringLiteral("socketcan"));
    ~NetworkCheckDialog() override;

protected:
    void buildForm() override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void start();
    void stop();
    void openLog();
    void setListening(bool listening);
    void readFrames();
    void refresh();
    void showSource();
    // The project as saved, afresh; false (and a message) when it does not read.
    bool loadProject();
    std::int64_t now() const;

    Workspace& m_workspace;
    QString m_plugin;
    std::unique_ptr<Ui::NetworkCheckDialog> m_ui;
    NodeListModel* m_model = nullptr;
    netcheck::BusProject m_project;
    std::optional<eds::Catalogue> m_catalogue;
    std::unique_ptr<netcheck::BusWatch> m_watch;
    std::unique_ptr<QCanBusDevice> m_device;
    QElapsedTimer m_clock; // the receive time of a live frame
    QTimer m_refresh;
    bool m_fromLog = false;
};

} // namespace qs
