#include "shell/UStrandeleFirmWare.h"

#include "common/Messages.h"
#include "common/WidgetTools.h"
#include "image/Usavebincc.h"
#include "shell/UAbout.h"
#include "shell/WebLink.h"
#include "ui_UStrandeleFirmWare.h"
#include "workspace/ChooseFolder.h"
#include "workspace/Unewp.h"

#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QShowEvent>

#include <utility>

namespace qs {

TFStrandeleFirmWare::TFStrandeleFirmWare(const QString& appFolder, QWidget* parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::TFStrandeleFirmWare>())
    , m_composer(std::make_unique<ImageComposer>())
{
    m_ui->setupUi(this);
    // A fixed window whose title bar carries no buttons: the program is
    // closed through "X" (or the window system's close command).
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    m_ui->Label1->setText(ui::webLinkText());
    m_ui->Label1->setToolTip(ui::webLinkUrl().toString());

    m_chooseFolder = [this](const std::string& title, const std::string& root, std::string& folder) {
        return ChooseFolder(this, title, root, folder);
    };

    connect(m_ui->New, &QPushButton::clicked, this, &TFStrandeleFirmWare::NewaClick);
    connect(m_ui->open, &QPushButton::clicked, this, &TFStrandeleFirmWare::OpenaClick);
    for (const QAbstractButton* step : {m_ui->btn_Prm_Gen, m_ui->Btn_DNET, m_ui->btn_DefByte})
        connect(step, &QPushButton::clicked, this, [this, step] { btn_str_lng1aClick(step); });
    connect(m_ui->CreateBin, &QPushButton::clicked, this, &TFStrandeleFirmWare::CreateBinaClick);
    connect(m_ui->about, &QPushButton::clicked, this, &TFStrandeleFirmWare::AboutClick);
    connect(m_ui->LbButton1, &QPushButton::clicked, this, &TFStrandeleFirmWare::LbButton1Click);
    ui::onClick(*m_ui->Label1, [this] { Label1Click(); });

    FormCreate(appFolder);
    createWindows();
}

TFStrandeleFirmWare::~TFStrandeleFirmWare()
{
    // Every dialog goes while the Workspace it refers to still exists.
    qDeleteAll(findChildren<QDialog*>(Qt::FindDirectChildrenOnly));
}

void TFStrandeleFirmWare::setFolderChooser(FolderChooser chooser)
{
    m_chooseFolder = std::move(chooser);
}

void TFStrandeleFirmWare::FormCreate(const QString& appFolder)
{
    m_workspace.InitWorkspace(QDir::toNativeSeparators(appFolder).toStdString());
    // A remembered project whose folder has gone is no project: no name shows,
    // though the name is kept for the preferences.
    const bool restored = m_workspace.ProjectFolder != m_workspace.ProjectsFolder;
    setCaption(restored ? m_workspace.ProjectName : std::string());
}

// Every window is made once, here, in this order, and kept until the end.
void TFStrandeleFirmWare::createWindows()
{
    m_newProject = new TFsaveproj(m_workspace, this);
    m_about = new TFAbout(this);
    // Set Communication (TFpargen), DeviceNet Network (TFDNet), Define Offset
    // (TFDefOffset) and the device update dialog (TFBootTCP) follow here.
}

void TFStrandeleFirmWare::setCaption(const std::string& suffix)
{
    setWindowTitle(QString::fromLatin1(BaseCaption) + QStringLiteral(" : ") + QString::fromStdString(suffix));
}

void TFStrandeleFirmWare::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        ui::centreOnScreen(*this);
}

void TFStrandeleFirmWare::closeEvent(QCloseEvent* event)
{
    FormClose();
    QWidget::closeEvent(event);
}

void TFStrandeleFirmWare::NewaClick()
{
    m_newProject->setDestinationFolder(m_workspace.ProjectsFolder);
    const bool created = m_newProject->exec() == QDialog::Accepted;
    // Any other way out leaves the project as it was, yet the caption drops its name.
    setCaption(created ? m_workspace.ProjectName : std::string());
}

void TFStrandeleFirmWare::OpenaClick()
{
    m_workspace.OpenProject(m_chooseFolder);
    setCaption(m_workspace.ProjectName);
}

// Shared by the buttons of Steps 2 and 3.
void TFStrandeleFirmWare::btn_str_lng1aClick(const QAbstractButton* clicked)
{
    if (!m_workspace.passesProjectGate()) {
        ui::showPlainMessage(QString::fromLatin1(kMsgProjectNotValid));
        return;
    }
    if (clicked == m_ui->btn_Prm_Gen) {
        // Set Communication: show TFpargen modally.
    } else if (clicked == m_ui->Btn_DNET) {
        // DeviceNet Network: show TFDNet modally.
    } else if (clicked == m_ui->btn_DefByte) {
        // Define Offset: show TFDefOffset modally.
    }
}

// Update Device, open to every project state (no gate).
void TFStrandeleFirmWare::CreateBinaClick()
{
    // A composition or write error ends the sequence here, reported as an
    // unhandled error: the update dialog never opens over a stale image.
    try {
        m_composer->ComposeImage(m_workspace.ProjectFolder);
        m_composer->SaveImage(m_workspace.ProjectFolder);
    } catch (...) {
        ui::reportCurrentException();
        return;
    }
    // The device update dialog (TFBootTCP) opens here, modally.
}

void TFStrandeleFirmWare::AboutClick()
{
    m_about->exec();
}

void TFStrandeleFirmWare::LbButton1Click()
{
    close();
}

void TFStrandeleFirmWare::Label1Click()
{
    ui::openWebLink();
}

void TFStrandeleFirmWare::FormClose()
{
    // The program ends all the same: a lost preference is not worth keeping
    // the user in a window he wants to leave.
    if (const ErrorText error = m_workspace.SavePreferences())
        ui::showUnhandledError(QString::fromStdString(*error));
}

} // namespace qs
