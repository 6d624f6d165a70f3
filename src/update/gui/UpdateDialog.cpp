#include "update/gui/UpdateDialog.h"

#include "common/gui/AddressFields.h"
#include "common/gui/BusyCursor.h"
#include "common/gui/Messages.h"
#include "common/gui/Text.h"
#include "common/gui/WidgetTools.h"
#include "ui_UpdateDialog.h"
#include "update/UpdaterCommand.h"

#include <QColor>
#include <QShowEvent>
#include <QTime>

#include <utility>

namespace qs {
namespace {

constexpr const char* kPrompt = "Insert the IP Address of QG20418";
constexpr const char* kDeviceFound = "Device Found!";
constexpr const char* kDeviceNotFound = "Device Not Found!";
constexpr const char* kCheckAddress = "Error!!! Check the Ip Address";
constexpr const char* kNotFoundInNetwork = "Device not found in network";
constexpr const char* kImageAddress = "After the update the gateway answers at ";

const QColor kFoundColour(0, 128, 0);
const QColor kNotFoundColour(255, 0, 0);

} // namespace

UpdateDialog::UpdateDialog(Workspace& workspace, QWidget* parent)
    : ui::FormDialog(parent, "FBootTCP")
    , m_ui(std::make_unique<Ui::UpdateDialog>())
    , m_workspace(workspace)
    , m_launch([](const std::string& program, const std::vector<std::string>& arguments,
                   std::chrono::milliseconds bound) { return runAndWait(program, arguments, bound); })
{
    // A fixed dialog border with only the close button.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint
        | Qt::WindowCloseButtonHint);
    setModal(true);
}

UpdateDialog::~UpdateDialog() = default;

void UpdateDialog::buildForm()
{
    m_ui->setupUi(this);

    // A "." in the fourth field is typed like any other character.
    ui::useDotToAdvance({ m_ui->E_IP1, m_ui->E_IP2, m_ui->E_IP3, m_ui->E_IP4 }, ui::LastFieldDot::Typed);
    // A Ping proves only the address it went to.
    for (QLineEdit* field : { m_ui->E_IP1, m_ui->E_IP2, m_ui->E_IP3, m_ui->E_IP4 })
        connect(field, &QLineEdit::textChanged, this, &UpdateDialog::forgetPing);

    connect(m_ui->LbButton1, &QPushButton::clicked, this, &UpdateDialog::ping);
    connect(m_ui->LbButton3, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->LbButton2, &QPushButton::clicked, this, &UpdateDialog::showOptions);
    connect(m_ui->LbButton4, &QPushButton::clicked, this, &UpdateDialog::executeUpdate);
    // Ctrl+Return goes on: Next on the address page, Execute on the options page.
    ui::pressWithCtrlReturn(*m_ui->LbButton2);
    ui::pressWithCtrlReturn(*m_ui->LbButton4);
}

void UpdateDialog::setPingTimeout(std::chrono::milliseconds timeout)
{
    m_pingTimeout = timeout;
}

void UpdateDialog::setLauncher(UpdaterLauncher launcher)
{
    m_launch = std::move(launcher);
}

void UpdateDialog::setUpdaterBound(std::chrono::milliseconds bound)
{
    m_updaterBound = bound;
}

void UpdateDialog::setSearchPath(std::string searchPath)
{
    m_searchPath = std::move(searchPath);
}

void UpdateDialog::setImageAddress(const std::string& address)
{
    ensureForm();
    m_ui->LImageAddress->setText(QString::fromLatin1(kImageAddress) + ui::qText(address));
}

void UpdateDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        startOnAddressPage();
        ui::centreOnScreen(*this);
    }
}

void UpdateDialog::startOnAddressPage()
{
    if (const auto parts = splitIpAddress(m_workspace.LastIpAddress)) {
        const std::array<QLineEdit*, 4> fields = { m_ui->E_IP1, m_ui->E_IP2, m_ui->E_IP3, m_ui->E_IP4 };
        for (std::size_t i = 0; i < fields.size(); ++i)
            fields[i]->setText(ui::qText((*parts)[i]));
    }
    m_ui->Label1->setText(QString::fromLatin1(kPrompt));
    m_ui->pages->setCurrentWidget(m_ui->addressPage);
    m_ui->LPing->clear();
    m_ui->LOutcome->clear();
    m_deviceFound = false;
    setAddressLabelsVisible(true);
    m_ui->E_IP1->setFocus();
}

void UpdateDialog::setAddressLabelsVisible(bool visible)
{
    for (QWidget* label : { m_ui->Label1, m_ui->Label5, m_ui->Label2, m_ui->Label3, m_ui->Label4, m_ui->LPing })
        label->setVisible(visible);
}

// An edited address has not answered yet: its Ping result goes with the
// found device, and Next refuses until a new Ping.
void UpdateDialog::forgetPing()
{
    m_deviceFound = false;
    m_ui->LPing->clear();
}

IpAddressParts UpdateDialog::typedAddress() const
{
    return { ui::coreText(m_ui->E_IP1->text()), ui::coreText(m_ui->E_IP2->text()), ui::coreText(m_ui->E_IP3->text()),
        ui::coreText(m_ui->E_IP4->text()) };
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
        const ui::BusyCursor busy;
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

// Says since when the updater runs, then blocks, without handling window
// events, until it ends or its time bound passes; then shows what became of
// it. Every Execute is logged in the project, also one that launched nothing.
void UpdateDialog::executeUpdate()
{
    const UpdateOptions options { m_ui->CB_Firm->isChecked(), m_ui->CB_RFirm->isChecked(), m_ui->CB_Proj->isChecked(),
        m_ui->CB_RProj->isChecked() };
    // The wait holds up every paint: the line is painted now, or the last
    // run's outcome would stand until the updater ends.
    m_ui->LOutcome->setText(QStringLiteral("Updater running since %1 \u2026")
                                .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss"))));
    m_ui->LOutcome->repaint();
    UpdateReport report;
    {
        const ui::BusyCursor busy;
        report = runUpdate(
            m_workspace, typedAddress(), options, m_searchPath.value_or(currentSearchPath()), m_launch, m_updaterBound);
    }
    m_ui->LOutcome->setText(ui::qText(report.outcome));
    ui::showUnhandledError(report.notStarted);
    ui::showUnhandledError(report.logError);
}

} // namespace qs
