/*
 * Shows the program's codes, version and logo in a modal window whose logo and address label both
 * open the web page; the constructor sets only window properties, and buildForm creates the
 * widgets and connects them.
 */
#include "shell/AboutDialog.h"

#include "AppInfo.h"
#include "common/gui/WidgetTools.h"
#include "shell/ShellResources.h"
#include "shell/WebLink.h"
#include "ui_AboutDialog.h"

#include <QShowEvent>

namespace qs {

AboutDialog::AboutDialog(QWidget* parent)
    : ui::FormDialog(parent, "FAbout")
    , m_ui(std::make_unique<Ui::AboutDialog>())
{
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
}

// Defaulted here because the unique_ptr needs the complete Ui::AboutDialog to delete it, and the
// header only declares that class.
AboutDialog::~AboutDialog() = default;

void AboutDialog::buildForm()
{
    m_ui->setupUi(this);
    m_ui->Image2->setPixmap(ui::logoPixmap());

    m_ui->Label9->setText(QString::fromLatin1(app::kSoftwareCode));
    m_ui->Label10->setText(QString::fromLatin1(app::kVersion));
    m_ui->Label12->setText(QString::fromLatin1(app::kDocumentCode));
    m_ui->Label4->setText(ui::webLinkText());
    QPalette linkColours = m_ui->Label4->palette();
    linkColours.setColor(QPalette::WindowText, Qt::blue);
    m_ui->Label4->setPalette(linkColours);
    m_ui->Label4->setToolTip(ui::webLinkUrl().toString());
    m_ui->Image2->setToolTip(ui::webLinkUrl().toString());

    ui::onClick(*m_ui->Label4, [] { ui::openWebLink(); });
    ui::onClick(*m_ui->Image2, [] { ui::openWebLink(); });
    connect(m_ui->LbButton1, &QPushButton::clicked, this, &QDialog::accept);
    ui::pressWithCtrlReturn(*m_ui->LbButton1);
}

void AboutDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as a restore after minimizing, and
    // must not move a window the user has placed.
    if (!event->spontaneous())
        ui::centreOnScreen(*this);
}

} // namespace qs
