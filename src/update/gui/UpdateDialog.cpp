#include "update/gui/UpdateDialog.h"

#include "common/gui/Messages.h"
#include "common/gui/WidgetTools.h"
#include "ui_UpdateDialog.h"
#include "update/UpdaterCommand.h"

#include <QApplication>
#include <QColor>
#include <QKeyEvent>
#include <QShowEvent>

#include <utility>

namespace qs {
namespace {

constexpr const char* kPrompt = "Insert the IP Address of QG20418";
constexpr const char* kDeviceFound = "Device Found!";
constexpr const char* kDeviceNotFound = "Device Not Found!";
constexpr const char* kCheckAddress = "Error!!! Check the Ip Address";
constexpr const char* kNotFoundInNetwork = "Device not found in network";

const QColor kFoundColour(0, 128, 0);
const QColor kNotFoundColour(255, 0, 0);

// The wait cursor while the user interface thread blocks.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace

UpdateDialog::UpdateDialog(Workspace& workspace, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::UpdateDialog>())
    , m_workspace(workspace)
    , m_launch([](const std::string& program, const std::vector<std::string>& arguments) {
        return runAndWait(program, arguments);
    })
{
    m_ui->setupUi(this);
    // A fixed dialog border with only the close button.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
        | Qt::WindowCloseButtonHint);
    setModal(true);

    for (QLineEdit* field : { m_ui->E_IP1, m_ui->E_IP2, m_ui->E_IP3 })
        field->installEventFilter(this);

    connect(m_ui->LbButton1, &QPushButton::clicked, this, &UpdateDialog::ping);
    connect(m_ui->LbButton3, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->LbButton2, &QPushButton::clicked, this, &UpdateDialog::showOptions);
    connect(m_ui->LbButton4, &QPushButton::clicked, this, &UpdateDialog::executeUpdate);
}

UpdateDialog::~UpdateDialog() = default;

void UpdateDialog::setPingTimeout(std::chrono::milliseconds timeout)
{
    m_pingTimeout = timeout;
}

void UpdateDialog::setLauncher(Launcher launcher)
{
    m_launch = std::move(launcher);
}

void UpdateDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        startOnAddressPage();
        ui::centreOnScreen(*this);
    }
}

// A "." typed into one of the first three fields moves on to the next one
// instead of going into the text.
bool UpdateDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->text() == QStringLiteral(".")) {
        QLineEdit* next = watched == m_ui->E_IP1 ? m_ui->E_IP2
            : watched == m_ui->E_IP2             ? m_ui->E_IP3
            : watched == m_ui->E_IP3             ? m_ui->E_IP4
                                                 : nullptr;
        if (next != nullptr) {
            if (next->isEnabled() && next->isVisible() && (next->focusPolicy() & Qt::TabFocus) != 0) {
                next->setFocus(Qt::TabFocusReason);
                next->selectAll(); // ready to be typed over, as after Tab
            }
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void UpdateDialog::startOnAddressPage()
{
    if (const auto parts = splitIpAddress(m_workspace.LastIpAddress)) {
        const std::array<QLineEdit*, 4> fields = { m_ui->E_IP1, m_ui->E_IP2, m_ui->E_IP3, m_ui->E_IP4 };
        for (std::size_t i = 0; i < fields.size(); ++i)
            fields[i]->setText(QString::fromStdString((*parts)[i]));
    }
    m_ui->Label1->setText(QString::fromLatin1(kPrompt));
    m_ui->pages->setCurrentWidget(m_ui->addressPage);
    m_ui->LPing->clear();
    m_deviceFound = false;
    setAddressLabelsVisible(true);
    m_ui->E_IP1->setFocus();
}

void UpdateDialog::setAddressLabelsVisible(bool visible)
{
    for (QWidget* label : { m_ui->Label1, m_ui->Label5, m_ui->Label2, m_ui->Label3, m_ui->Label4, m_ui->LPing })
        label->setVisible(visible);
}

IpAddressParts UpdateDialog::typedAddress() const
{
    return { m_ui->E_IP1->text().toStdString(), m_ui->E_IP2->text().toStdString(), m_ui->E_IP3->text().toStdString(),
        m_ui->E_IP4->text().toStdString() };
}

void UpdateDialog::showPingResult(const char* text, const QColor& colour)
{
    QPalette colours = m_ui->LPing->palette();
    colours.setColor(QPalette::WindowText, colour);
    m_ui->LPing->setPalette(colours);
    m_ui->LPing->setText(QString::fromLatin1(text));
}

// The echo request blocks this thread until the answer or the time-out.
void UpdateDialog::ping()
{
    m_deviceFound = false;
    const std::string host = joinIpAddress(typedAddress());
    EchoResult result;
    {
        const BusyCursor busy;
        result = sendEchoRequest(host, host, { m_pingTimeout, IcmpSocketKind::Automatic });
    }
    if (result.error) {
        showPingResult(kCheckAddress, kNotFoundColour);
        return;
    }
    // Only the device itself answering counts: a router's "unreachable" or
    // "time exceeded" says that nothing answers at this address.
    m_deviceFound = result.answer == EchoAnswer::EchoReply && result.bytesReceived > 0;
    if (m_deviceFound)
        showPingResult(kDeviceFound, kFoundColour);
    else
        showPingResult(kDeviceNotFound, kNotFoundColour);
}

void UpdateDialog::showOptions()
{
    if (!m_deviceFound) {
        ui::showCheckMessage(QString::fromLatin1(kNotFoundInNetwork));
        return;
    }
    m_ui->pages->setCurrentWidget(m_ui->Panel1);
    setAddressLabelsVisible(false);
    m_workspace.LastIpAddress = joinIpAddress(typedAddress());
    m_ui->CB_Firm->setFocus();
}

// Blocks, without handling window events, until the updater ends or its
// time bound passes; nothing of its result is used.
void UpdateDialog::executeUpdate()
{
    const UpdateOptions options { m_ui->CB_Firm->isChecked(), m_ui->CB_RFirm->isChecked(), m_ui->CB_Proj->isChecked(),
        m_ui->CB_RProj->isChecked() };
    const UpdaterCommand command = updaterCommand(m_workspace, typedAddress(), options);
    RunResult result;
    {
        const BusyCursor busy;
        result = m_launch(command.program, command.arguments);
    }
    if (result.outcome == RunOutcome::NotStarted)
        ui::showUnhandledError(
            QString::fromStdString(result.error.value_or("Cannot start " + quoted(command.program))));
}

} // namespace qs
