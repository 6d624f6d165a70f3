#include "settings/gui/SettingsDialog.h"

#include "common/gui/Fonts.h"
#include "common/gui/Messages.h"
#include "common/gui/WidgetTools.h"
#include "ui_SettingsDialog.h"

#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShowEvent>

#include <array>
#include <string>

namespace qs {
namespace {

// The "." key of the twelve octet edits: never entered, so that an address
// can be typed as "192.168.0.5" straight through a row; it moves on to the
// next edit of the row, never past the fourth.
class OctetDotFilter : public QObject {
public:
    explicit OctetDotFilter(QObject* parent)
        : QObject(parent)
    {
    }

    void addRow(const std::array<QLineEdit*, 4>& row)
    {
        for (std::size_t i = 0; i < row.size(); ++i) {
            row[i]->installEventFilter(this);
            m_next.insert(row[i], i + 1 < row.size() ? row[i + 1] : nullptr);
        }
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->text() != QStringLiteral("."))
            return QObject::eventFilter(watched, event);
        QLineEdit* next = m_next.value(watched);
        if (next != nullptr && next->isEnabled() && next->isVisible() && next->focusPolicy() != Qt::NoFocus)
            next->setFocus(Qt::TabFocusReason); // selects its text, ready to be typed over
        return true;
    }

private:
    QHash<QObject*, QLineEdit*> m_next;
};

QString toQt(const std::string& text)
{
    return QString::fromStdString(text);
}

std::string fromQt(const QString& text)
{
    return text.toStdString();
}

} // namespace

SettingsDialog::SettingsDialog(const Workspace& workspace, QWidget* parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::SettingsDialog>())
    , m_workspace(workspace)
{
    ui::useFontFallbacks();
    m_ui->setupUi(this);
    // A tool window whose title bar has no buttons: it is left through OK,
    // Cancel or Escape.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);

    auto* dots = new OctetDotFilter(this);
    dots->addRow({ m_ui->E_IP1, m_ui->E_IP2, m_ui->E_IP3, m_ui->E_IP4 });
    dots->addRow({ m_ui->E_SM1, m_ui->E_SM2, m_ui->E_SM3, m_ui->E_SM4 });
    dots->addRow({ m_ui->E_GAT1, m_ui->E_GAT2, m_ui->E_GAT3, m_ui->E_GAT4 });

    connect(m_ui->bitbtn1, &QPushButton::clicked, this, &SettingsDialog::save);
    connect(m_ui->bitbtn2, &QPushButton::clicked, this, &QDialog::reject);
}

SettingsDialog::~SettingsDialog() = default;

void SettingsDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous()) {
        load();
        ui::centreOnScreen(*this);
    }
}

void SettingsDialog::load()
{
    const CommSettingsLoad loaded = loadCommSettings(m_workspace.ParGenFile);
    if (loaded.error)
        ui::showUnhandledError(toQt(*loaded.error));
    showSettings(loaded.settings); // the defaults after an error
    m_ui->E_DNET_ID->setFocus(Qt::TabFocusReason); // the first in the tab order
}

void SettingsDialog::showSettings(const CommSettings& settings)
{
    m_ui->E_IP1->setText(toQt(settings.Eth_IP1));
    m_ui->E_IP2->setText(toQt(settings.Eth_IP2));
    m_ui->E_IP3->setText(toQt(settings.Eth_IP3));
    m_ui->E_IP4->setText(toQt(settings.Eth_IP4));
    m_ui->E_SM1->setText(toQt(settings.Eth_SM1));
    m_ui->E_SM2->setText(toQt(settings.Eth_SM2));
    m_ui->E_SM3->setText(toQt(settings.Eth_SM3));
    m_ui->E_SM4->setText(toQt(settings.Eth_SM4));
    m_ui->CB_EN_GAT->setChecked(settings.Eth_EN_GAT);
    m_ui->E_GAT1->setText(toQt(settings.Eth_GAT1));
    m_ui->E_GAT2->setText(toQt(settings.Eth_GAT2));
    m_ui->E_GAT3->setText(toQt(settings.Eth_GAT3));
    m_ui->E_GAT4->setText(toQt(settings.Eth_GAT4));
    m_ui->E_PORT->setText(toQt(settings.Eth_PORT));
    m_ui->E_NumByte_IN->setText(toQt(settings.Eth_NumByte_IN));
    m_ui->E_NumByte_OUT->setText(toQt(settings.Eth_NumByte_OUT));
    m_ui->E_DNET_ID->setText(toQt(settings.DNET_DEV_ID));
    // 0, 1 and 2 select "125K", "250K" and "500K"; -1 selects nothing.
    const bool listed = settings.DNET_BAUD >= 0 && settings.DNET_BAUD < m_ui->CB_DNET_Baud->count();
    m_ui->CB_DNET_Baud->setCurrentIndex(listed ? settings.DNET_BAUD : -1);
}

CommSettings SettingsDialog::typedSettings() const
{
    CommSettings settings;
    settings.Eth_IP1 = fromQt(m_ui->E_IP1->text());
    settings.Eth_IP2 = fromQt(m_ui->E_IP2->text());
    settings.Eth_IP3 = fromQt(m_ui->E_IP3->text());
    settings.Eth_IP4 = fromQt(m_ui->E_IP4->text());
    settings.Eth_SM1 = fromQt(m_ui->E_SM1->text());
    settings.Eth_SM2 = fromQt(m_ui->E_SM2->text());
    settings.Eth_SM3 = fromQt(m_ui->E_SM3->text());
    settings.Eth_SM4 = fromQt(m_ui->E_SM4->text());
    settings.Eth_EN_GAT = m_ui->CB_EN_GAT->isChecked();
    settings.Eth_GAT1 = fromQt(m_ui->E_GAT1->text());
    settings.Eth_GAT2 = fromQt(m_ui->E_GAT2->text());
    settings.Eth_GAT3 = fromQt(m_ui->E_GAT3->text());
    settings.Eth_GAT4 = fromQt(m_ui->E_GAT4->text());
    settings.Eth_PORT = fromQt(m_ui->E_PORT->text());
    settings.Eth_NumByte_IN = fromQt(m_ui->E_NumByte_IN->text());
    settings.Eth_NumByte_OUT = fromQt(m_ui->E_NumByte_OUT->text());
    settings.DNET_DEV_ID = fromQt(m_ui->E_DNET_ID->text());
    settings.DNET_BAUD = m_ui->CB_DNET_Baud->currentIndex(); // -1 when nothing is selected
    return settings;
}

void SettingsDialog::save()
{
    const CommSettings settings = typedSettings();
    // A refused check or a failed write leaves every field and the focus
    // where the user had them.
    if (const ErrorText failed = validateCommSettings(settings)) {
        ui::showCheckMessage(toQt(*failed));
        return;
    }
    if (const ErrorText failed = saveCommSettings(m_workspace.ParGenFile, settings)) {
        ui::showUnhandledError(toQt(*failed));
        return;
    }
    accept();
}

} // namespace qs
