/*
 * Fills the About form once from the program's constants, sends clicks on the address and the
 * picture to the same web page, and closes through accept().
 */
#include "shell/UAbout.h"

#include "common/WidgetTools.h"
#include "shell/ShellResources.h"
#include "shell/UStrandeleFirmWare.h"
#include "shell/WebLink.h"
#include "ui_UAbout.h"

#include <QShowEvent>

namespace qs {

TFAbout::TFAbout(QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::TFAbout>())
{
    // The pictures are registered before the form is set up, because a form may load them while it
    // is built.
    ui::loadShellResources();
    m_ui->setupUi(this);
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);

    m_ui->Label9->setText(QString::fromLatin1(TFStrandeleFirmWare::SoftwareCode));
    m_ui->Label4->setText(ui::webLinkText());
    // palette() gives read-only access, so a copy is changed and set back, which leaves the
    // label's other colours alone.
    QPalette linkColours = m_ui->Label4->palette();
    linkColours.setColor(QPalette::WindowText, Qt::blue);
    m_ui->Label4->setPalette(linkColours);
    m_ui->Label4->setToolTip(ui::webLinkUrl().toString());
    m_ui->Image2->setToolTip(ui::webLinkUrl().toString());

    ui::onClick(*m_ui->Label4, [this] { Label4Click(); });
    ui::onClick(*m_ui->Image2, [this] { Image2Click(); });
    connect(m_ui->LbButton1, &QPushButton::clicked, this, &TFAbout::LbButton1Click);
}

TFAbout::~TFAbout() = default;

void TFAbout::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, as on restoring a minimised window;
    // centring then would undo the user's placement.
    if (!event->spontaneous())
        ui::centreOnScreen(*this);
}

void TFAbout::Label4Click()
{
    ui::openWebLink();
}

void TFAbout::Image2Click()
{
    ui::openWebLink();
}

void TFAbout::LbButton1Click()
{
    accept();
}

} // namespace qs
