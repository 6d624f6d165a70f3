#include "shell/MainWindow.h"

#include "common/Paths.h"
#include "common/ProjectFiles.h"
#include "common/gui/Messages.h"
#include "common/gui/Prompts.h"
#include "common/gui/StatusLine.h"
#include "common/gui/Text.h"
#include "common/gui/WidgetTools.h"
#include "dnet/SlaveBus.h"
#include "dnet/gui/SlaveListDialog.h"
#include "handoff/gui/HandoverDialog.h"
#include "image/ImageComposer.h"
#include "netcheck/gui/NetworkCheckModule.h"
#include "offsets/gui/OffsetMapDialog.h"
#include "settings/gui/SettingsDialog.h"
#include "shell/AboutDialog.h"
#include "shell/CommandLine.h"
#include "shell/WebLink.h"
#include "ui_MainWindow.h"
#include "update/gui/UpdateDialog.h"
#include "workspace/gui/NewProjectDialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLibrary>
#include <QShowEvent>
#include <QUrl>

namespace qs {

namespace {

constexpr const char* kNoCommSettingsQuestion
    = "This project has no communication settings (pargen.xml). The image would give the gateway the address "
      "0.0.0.0. Open Set Communication first, or update anyway?";
constexpr const char* kNoPlacedByteQuestion
    = "No byte of this project is placed in the EtherNet/IP input or output array (every byte is \"None\"): the "
      "gateway would pass no data. Open Define Offset first, or update anyway?";
constexpr const char* kUpdateAnyway = "Update anyway";

WorkspaceFolderChoice programFolderWorkspace(const QString& appFolder)
{
    WorkspaceFolderChoice folders;
    folders.source = WorkspaceFolderChoice::Source::ProgramFolder;
    folders.appFolder = ui::corePath(QDir::toNativeSeparators(appFolder));
    folders.programFolder = folders.appFolder;
    return folders;
}

} // namespace

MainWindow::MainWindow(const QString& appFolder, QWidget* parent)
    : MainWindow(programFolderWorkspace(appFolder), parent)
{
}

MainWindow::MainWindow(const WorkspaceFolderChoice& folders, QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::MainWindow>())
{
    m_ui->setupUi(this);
    // A fixed window whose title bar carries no buttons: the program is
    // closed through "X" (or the window system's close command).
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    m_ui->Label1->setText(ui::webLinkText());
    m_ui->Label1->setToolTip(ui::webLinkUrl().toString());

    connect(m_ui->New, &QPushButton::clicked, this, &MainWindow::newProject);
    connect(m_ui->open, &QPushButton::clicked, this, &MainWindow::openProject);
    for (const QAbstractButton* step : { m_ui->btn_Prm_Gen, m_ui->Btn_DNET, m_ui->btn_DefByte })
        connect(step, &QPushButton::clicked, this, [this, step] { openStepDialog(step); });
    connect(m_ui->CreateBin, &QPushButton::clicked, this, &MainWindow::updateDevice);
    connect(m_ui->btn_Handover, &QPushButton::clicked, this, &MainWindow::handOver);
    connect(m_ui->btn_NetworkCheck, &QPushButton::clicked, this, &MainWindow::checkNetwork);
    connect(m_ui->about, &QPushButton::clicked, this, &MainWindow::showAbout);
    connect(m_ui->LbButton1, &QPushButton::clicked, this, &QWidget::close);
    ui::onClick(*m_ui->Label1, [] { ui::openWebLink(); });
    // The status line's links name folders the user may open.
    connect(m_ui->LStatus, &QLabel::linkActivated, this,
        [](const QString& link) { QDesktopServices::openUrl(QUrl(link)); });
    // Every window's word on what its last action did shows here.
    m_previousStatusSink
        = ui::setStatusSink([label = m_ui->LStatus](const QString& text) { label->setText(text.toHtmlEscaped()); });

    loadWorkspace(folders);
    createWindows();
}

MainWindow::~MainWindow()
{
    // Every dialog goes while the Workspace it refers to still exists.
    qDeleteAll(findChildren<QDialog*>(Qt::FindDirectChildrenOnly));
    ui::setStatusSink(std::move(m_previousStatusSink));
}

void MainWindow::loadWorkspace(const WorkspaceFolderChoice& folders)
{
    m_workspace.initialize(folders.appFolder, folders.programFolder);
    m_workspaceDescription = describeWorkspaceFolder(folders);
    // A remembered project whose folder has gone is no project: no name shows,
    // though the name is kept for the preferences.
    const bool restored = m_workspace.ProjectFolder != m_workspace.ProjectsFolder;
    setCaption(restored ? m_workspace.ProjectName : std::string());
}

// Every window is made once, here, in this order, and kept until the end.
// Each builds its form only when first shown (ui::FormDialog): a start pays
// for the main window alone.
void MainWindow::createWindows()
{
    m_newProject = new NewProjectDialog(m_workspace, this);
    m_about = new AboutDialog(this);
    m_settings = new SettingsDialog(m_workspace, this);
    m_settings->setSavedSlaves([this] { return busSlaves(loadSlaveList(m_workspace.DNetFile).rows).slaves; });
    m_slaveList = new SlaveListDialog(m_workspace, this);
    m_defineOffset = new OffsetMapDialog(m_workspace, this);
    m_update = new UpdateDialog(m_workspace, this);
    m_handover = new HandoverDialog(this);
}

void MainWindow::setCaption(const std::string& suffix)
{
    setWindowTitle(QString::fromLatin1(kBaseCaption) + QStringLiteral(" : ") + ui::qPath(suffix));
    // The caption is too narrow for a long name: the whole name stands at the
    // top left, elided in the middle only when even that space is too small.
    ui::setElidedText(*m_ui->ProjectNameLabel, suffix.empty() ? QStringLiteral("No project") : ui::qPath(suffix));
}

void MainWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        ui::centreOnScreen(*this);
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    savePreferences();
    QWidget::closeEvent(event);
}

void MainWindow::newProject()
{
    m_newProject->setDestinationFolder(m_workspace.ProjectsFolder);
    // Any other way out leaves the project as it was, and the caption with it.
    if (m_newProject->exec() == QDialog::Accepted)
        setCaption(m_workspace.ProjectName);
}

void MainWindow::openProject()
{
    const ErrorText refused = m_workspace.openProject(
        [this](const std::string& title, const std::string& root, const std::string& offered) {
            return ui::askFolder(this, ui::qText(title), root, offered);
        });
    if (refused)
        ui::showPlainMessage(ui::qText(*refused));
    setCaption(m_workspace.ProjectName);
}

// Shared by the buttons of Steps 2 and 3.
void MainWindow::openStepDialog(const QAbstractButton* clicked)
{
    if (!m_workspace.passesProjectGate()) {
        ui::showPlainMessage(QString::fromLatin1(kMsgProjectNotValid));
        return;
    }
    if (clicked == m_ui->btn_Prm_Gen) {
        m_settings->exec();
    } else if (clicked == m_ui->Btn_DNET) {
        m_slaveList->exec();
    } else if (clicked == m_ui->btn_DefByte) {
        m_defineOffset->exec();
    }
}

// Hand over…: the PLC programmer's pack of the open project; the status
// line says where it went, the folder a link to open.
void MainWindow::handOver()
{
    if (!m_workspace.isProjectOpen()) {
        ui::showPlainMessage(QString::fromLatin1(kMsgProjectNotValid));
        return;
    }
    m_handover->setProject(m_workspace.ProjectFolder);
    if (m_handover->exec() != QDialog::Accepted)
        return;
    const QString folder = ui::qPath(m_handover->writtenFolder());
    m_ui->LStatus->setText(
        QStringLiteral("Handed over to <a href=\"%1\">%2</a>")
            .arg(QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded).toHtmlEscaped(), folder.toHtmlEscaped()));
}

// The network check's module, loaded at its first use: beside the program
// in the build, in the package's library folder when installed.
QDialog* MainWindow::networkCheck()
{
    if (m_networkCheck)
        return m_networkCheck;
    const QString programFolder = QCoreApplication::applicationDirPath();
    QString failed;
    const QString folders[]
        = { programFolder, programFolder + QLatin1Char('/') + QStringLiteral(QS_MODULE_FOLDER_FROM_PROGRAM) };
    for (const QString& folder : folders) {
        QLibrary module(folder + QStringLiteral("/qs20418-netcheck.so"));
        if (!module.load()) {
            failed += QLatin1Char('\n') + module.errorString();
            continue;
        }
        if (const auto create = reinterpret_cast<NetworkCheckFactory>(module.resolve(kNetworkCheckEntryPoint))) {
            m_networkCheck = create(m_workspace, this);
            return m_networkCheck;
        }
        failed += QLatin1Char('\n') + module.errorString();
    }
    ui::showUnhandledError(QStringLiteral("The network check cannot be loaded:") + failed);
    return nullptr;
}

// The bus against the project's saved rows: refused without a project, like
// the steps.
void MainWindow::checkNetwork()
{
    if (!m_workspace.isProjectOpen()) {
        ui::showPlainMessage(QString::fromLatin1(kMsgProjectNotValid));
        return;
    }
    if (QDialog* check = networkCheck())
        check->exec();
}

// Update Device. With no project open it is refused like Steps 2 and 3,
// before anything is written; a project that places no byte, or that has no
// communication settings (its image would give the gateway the address
// 0.0.0.0), is asked about.
void MainWindow::updateDevice()
{
    if (!m_workspace.isProjectOpen()) {
        ui::showPlainMessage(QString::fromLatin1(kMsgProjectNotValid));
        return;
    }
    // A composition or write error ends the sequence here, reported as an
    // unhandled error: the update dialog never opens over a stale image.
    if (!m_composer)
        m_composer = std::make_unique<ImageComposer>();
    if (ui::showUnhandledError(m_composer->composeImage(m_workspace.ProjectFolder)))
        return;
    // An image that passes no byte is an unfinished Define Offset more often
    // than a wish: asked before the image on disk is replaced.
    const ImageSettings& composed = m_composer->settings();
    if (entryCount(composed, ByteDirection::Input) == 0 && entryCount(composed, ByteDirection::Output) == 0
        && ui::askToConfirm(QString::fromLatin1(kNoPlacedByteQuestion), QString::fromLatin1(kUpdateAnyway))
            != ui::Answer::Confirm)
        return;
    if (ui::showUnhandledError(m_composer->saveImage(m_workspace.ProjectFolder)))
        return;
    ui::showStatus(QStringLiteral("Image written: ") + ui::qPath(joinPath(kImageFolderName, kImageFileName)));
    if (!fileExists(m_workspace.ParGenFile)
        && ui::askToConfirm(QString::fromLatin1(kNoCommSettingsQuestion), QString::fromLatin1(kUpdateAnyway))
            != ui::Answer::Confirm)
        return;
    m_update->setImageAddress(dottedAddress(m_composer->settings().IpAddress));
    m_update->exec();
}

void MainWindow::showAbout()
{
    m_about->setToolTip(m_workspaceDescription);
    m_about->exec();
}

void MainWindow::savePreferences()
{
    // The program ends all the same: a lost preference is not worth keeping
    // the user in a window he wants to leave.
    ui::showUnhandledError(m_workspace.savePreferences());
}

} // namespace qs
