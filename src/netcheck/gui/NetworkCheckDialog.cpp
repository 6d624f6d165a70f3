#include "netcheck/gui/NetworkCheckDialog.h"

#include "common/Paths.h"
#include "common/gui/Messages.h"
#include "common/gui/Prompts.h"
#include "common/gui/Text.h"
#include "netcheck/CandumpLog.h"
#include "netcheck/gui/NodeListModel.h"
#include "ui_NetworkCheckDialog.h"
#include "workspace/Workspace.h"

#include <QCanBus>
#include <QCanBusDevice>
#include <QHeaderView>
#include <QPushButton>
#include <QShowEvent>

namespace qs {
namespace {

// How often a live list is compared again, so that a slave that falls
// silent shows within the window.
constexpr int kRefreshMs = 250;

// A received frame as the core takes it; error frames and CAN FD frames are
// none of DeviceNet's and are left out.
std::optional<netcheck::CanFrame> coreFrame(const QCanBusFrame& frame, std::int64_t microseconds)
{
    const bool remote = frame.frameType() == QCanBusFrame::RemoteRequestFrame;
    if ((frame.frameType() != QCanBusFrame::DataFrame && !remote) || frame.hasFlexibleDataRateFormat()
        || frame.payload().size() > 8)
        return std::nullopt;
    netcheck::CanFrame core;
    core.microseconds = microseconds;
    core.id = frame.frameId();
    core.extended = frame.hasExtendedFrameFormat();
    core.remote = remote;
    const QByteArray payload = frame.payload();
    core.size = static_cast<std::uint8_t>(payload.size());
    for (int i = 0; i < payload.size(); ++i)
        core.data[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(payload[i]);
    return core;
}

} // namespace

NetworkCheckDialog::NetworkCheckDialog(Workspace& workspace, QWidget* parent, QString plugin)
    : ui::FormDialog(parent, "FNetworkCheck")
    , m_workspace(workspace)
    , m_plugin(std::move(plugin))
    , m_ui(std::make_unique<Ui::NetworkCheckDialog>())
{
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
    setModal(true);
    m_refresh.setInterval(kRefreshMs);
    connect(&m_refresh, &QTimer::timeout, this, &NetworkCheckDialog::refresh);
}

NetworkCheckDialog::~NetworkCheckDialog() = default;

void NetworkCheckDialog::buildForm()
{
    m_ui->setupUi(this);
    m_model = new NodeListModel(this);
    m_ui->TV_Nodes->setModel(m_model);
    m_ui->TV_Nodes->verticalHeader()->hide();
    m_ui->TV_Nodes->horizontalHeader()->setStretchLastSection(true);
    connect(m_ui->btn_Start, &QPushButton::clicked, this, &NetworkCheckDialog::start);
    connect(m_ui->btn_Stop, &QPushButton::clicked, this, &NetworkCheckDialog::stop);
    connect(m_ui->btn_OpenLog, &QPushButton::clicked, this, &NetworkCheckDialog::openLog);
    connect(m_ui->CB_Source, &QComboBox::currentIndexChanged, this, &NetworkCheckDialog::showSource);
    connect(m_ui->buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void NetworkCheckDialog::showEvent(QShowEvent* event)
{
    ui::FormDialog::showEvent(event);
    if (event->spontaneous())
        return;
    m_ui->CB_Source->clear();
    for (const QCanBusDeviceInfo& info : QCanBus::instance()->availableDevices(m_plugin))
        m_ui->CB_Source->addItem(info.name());
    m_ui->btn_Start->setEnabled(m_ui->CB_Source->count() > 0);
    m_ui->btn_Stop->setEnabled(false);
    if (loadProject()) {
        m_watch = std::make_unique<netcheck::BusWatch>(m_project);
        m_fromLog = false;
        refresh();
    }
    showSource();
    m_ui->LSummary->setText(m_ui->CB_Source->count() > 0
            ? QStringLiteral("Choose the interface and Start, or open a candump log.")
            : QStringLiteral("No CAN interface found; open a candump log."));
    m_ui->CB_Source->setFocus();
}

void NetworkCheckDialog::hideEvent(QHideEvent* event)
{
    stop();
    ui::FormDialog::hideEvent(event);
}

bool NetworkCheckDialog::loadProject()
{
    Expected<netcheck::BusProject> project = netcheck::loadBusProject(m_workspace.ProjectFolder);
    if (!project) {
        ui::showUnhandledError(project.error());
        return false;
    }
    m_project = std::move(*project);
    m_catalogue.reset();
    if (!m_workspace.EdsFolder.empty())
        m_catalogue = eds::openCatalogue(m_workspace.EdsFolder).catalogue;
    return true;
}

// What the chosen interface needs: listen-only at the project's rate.
void NetworkCheckDialog::showSource()
{
    const QString name = m_ui->CB_Source->count() > 0 ? m_ui->CB_Source->currentText() : QStringLiteral("can0");
    m_ui->LListenOnly->setText(
        QStringLiteral("This check only listens and never sends a frame. Put the interface in listen-only mode at "
                       "the project's bit rate first, so that it does not even acknowledge one:  ")
        + ui::qText(netcheck::listenOnlyCommand(ui::coreText(name), m_project.rate)));
    m_ui->LBitRate->clear();
}

void NetworkCheckDialog::start()
{
    stop();
    if (m_ui->CB_Source->count() == 0 || !loadProject())
        return;
    const QString name = m_ui->CB_Source->currentText();
    QString error;
    m_device.reset(QCanBus::instance()->createDevice(m_plugin, name, &error));
    if (!m_device) {
        ui::showUnhandledError(QStringLiteral("Cannot open %1: %2").arg(name, error));
        return;
    }
    // Frames of this program would be its own; it sends none, and wants none back.
    m_device->setConfigurationParameter(QCanBusDevice::ReceiveOwnKey, false);
    connect(m_device.get(), &QCanBusDevice::framesReceived, this, &NetworkCheckDialog::readFrames);
    if (!m_device->connectDevice()) {
        const QString reason = m_device->errorString();
        m_device.reset();
        ui::showUnhandledError(QStringLiteral("Cannot listen on %1: %2").arg(name, reason));
        return;
    }
    m_watch = std::make_unique<netcheck::BusWatch>(m_project);
    m_fromLog = false;
    m_clock.start();
    m_refresh.start();
    setListening(true);
    const QVariant rate = m_device->configurationParameter(QCanBusDevice::BitRateKey);
    if (rate.isValid() && rate.toUInt() > 0) {
        const std::optional<std::string> mismatch
            = netcheck::bitRateMismatch(ui::coreText(name), rate.toUInt(), m_project.rate);
        m_ui->LBitRate->setText(mismatch ? ui::qText(*mismatch) : QString());
    } else {
        m_ui->LBitRate->setText(QStringLiteral("The bit rate of %1 is not known here; the project's is %2.")
                                    .arg(name, ui::qText(bus::rateName(m_project.rate))));
    }
    refresh();
}

void NetworkCheckDialog::stop()
{
    m_refresh.stop();
    if (m_device) {
        refresh(); // the list as it stood when the listening ended
        m_device->disconnect(this);
        m_device->disconnectDevice();
        m_device.reset();
    }
    if (hasForm())
        setListening(false);
}

// Start and Stop take turns; the focus goes from the one pressed to the
// other, so that the next Space undoes it.
void NetworkCheckDialog::setListening(bool listening)
{
    QPushButton* const on = listening ? m_ui->btn_Stop : m_ui->btn_Start;
    QPushButton* const off = listening ? m_ui->btn_Start : m_ui->btn_Stop;
    on->setEnabled(listening || m_ui->CB_Source->count() > 0);
    if (off->hasFocus() && on->isEnabled())
        on->setFocus();
    off->setEnabled(false);
}

void NetworkCheckDialog::readFrames()
{
    if (!m_device || !m_watch)
        return;
    const std::int64_t received = now();
    for (const QCanBusFrame& frame : m_device->readAllFrames()) {
        if (const std::optional<netcheck::CanFrame> core = coreFrame(frame, received))
            m_watch->add(*core);
    }
}

void NetworkCheckDialog::openLog()
{
    const std::optional<std::string> path = ui::askOpenFile(this, QStringLiteral("Open candump log"),
        m_workspace.ProjectFolder, QStringLiteral("candump logs (*.log);;All files (*)"));
    if (!path)
        return;
    stop();
    if (!loadProject())
        return;
    const Expected<std::vector<netcheck::CanFrame>> frames = netcheck::readCandumpFile(*path);
    if (!frames) {
        ui::showUnhandledError(frames.error());
        return;
    }
    m_watch = std::make_unique<netcheck::BusWatch>(m_project);
    for (const netcheck::CanFrame& frame : *frames)
        m_watch->add(frame);
    m_fromLog = true;
    m_ui->LBitRate->setText(QStringLiteral("Log: ") + ui::qPath(lastName(*path)));
    refresh();
}

std::int64_t NetworkCheckDialog::now() const
{
    if (m_fromLog || !m_clock.isValid())
        return m_watch ? m_watch->lastFrameTime() : 0;
    return m_clock.nsecsElapsed() / 1000;
}

void NetworkCheckDialog::refresh()
{
    if (!m_watch)
        return;
    const std::int64_t at = now();
    const netcheck::BusComparison comparison
        = m_watch->compare(at, netcheck::kDefaultWindowMicroseconds, m_catalogue ? &*m_catalogue : nullptr);
    m_model->show(*m_watch, comparison, at);
    m_ui->LSummary->setText(ui::qText(comparison.summary()));
}

} // namespace qs
