/*
 * Lets the user choose a folder, a module name and an optional EDS file, and writes the hand-over
 * pack from them. setProject comes before the dialog is shown, because showEvent derives the
 * proposed folder from the stored project. handOver checks the fields, passes them to
 * writeHandoffPack and closes the dialog only on success.
 */
#include "handoff/gui/HandoverDialog.h"

#include "common/Paths.h"
#include "common/gui/Messages.h"
#include "common/gui/Text.h"
#include "common/gui/WidgetTools.h"
#include "handoff/HandoffNames.h"
#include "handoff/HandoffPack.h"
#include "ui_HandoverDialog.h"

#include <QShowEvent>

namespace qs {

HandoverDialog::HandoverDialog(QWidget* parent)
    : ui::FormDialog(parent, "FHandover")
    , m_ui(std::make_unique<Ui::HandoverDialog>())
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
}

// Defined here because the unique_ptr needs the complete Ui::HandoverDialog to delete it, and the
// header only declares that class.
HandoverDialog::~HandoverDialog() = default;

void HandoverDialog::buildForm()
{
    // Creates the widgets, so it must run before the button pointers below are used.
    m_ui->setupUi(this);
    connect(m_ui->btn_Ok, &QPushButton::clicked, this, &HandoverDialog::handOver);
    connect(m_ui->btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    ui::pressWithCtrlReturn(*m_ui->btn_Ok);
}

void HandoverDialog::setProject(const std::string& projectFolder)
{
    m_project = projectFolder;
}

void HandoverDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The window system also sends show events, for example when a minimised window is restored;
    // returning here keeps what the user has typed.
    if (event->spontaneous())
        return;
    // Every opening starts from the project's own folder and the defaults.
    m_ui->E_Folder->setText(ui::qPath(joinPath(m_project, "handoff")));
    m_ui->E_Module->setText(QString::fromLatin1(handoff::kDefaultModuleName));
    m_ui->E_GatewayEds->clear();
    m_ui->E_Folder->setFocus();
    ui::centreOnScreen(*this);
}

void HandoverDialog::handOver()
{
    handoff::HandoffRequest request;
    request.project = m_project;
    request.folder = ui::corePath(m_ui->E_Folder->text());
    request.module = ui::coreText(m_ui->E_Module->text());
    // An empty field leaves the optional unset, which asks for a pack without an EDS instead of
    // naming an empty path.
    if (!m_ui->E_GatewayEds->text().isEmpty())
        request.gatewayEds = ui::corePath(m_ui->E_GatewayEds->text());
    if (request.folder.empty()) {
        ui::showCheckMessage(QStringLiteral("Give the folder to write the pack into."));
        return;
    }
    // The name becomes part of the PLC type names: "GW" gives GW_IN and GW_OUT.
    if (!handoff::isIecIdentifier(request.module)) {
        ui::showCheckMessage(QStringLiteral("The module name must be an IEC 61131-3 identifier: letters, digits and "
                                            "single underscores, not starting with a digit, no keyword."));
        return;
    }
    const Expected<std::vector<std::string>> written = handoff::writeHandoffPack(request);
    // A failure leaves the dialog open with its fields intact, and writtenFolder() still names the
    // earlier pack.
    if (!written) {
        ui::showUnhandledError(ErrorText(written.error()));
        return;
    }
    // Set before accept(), whose signals may lead a receiver to ask for writtenFolder().
    m_written = request.folder;
    accept();
}

} // namespace qs
