#include "settings/gui/SettingsDialog.h"

#include "common/ProjectFiles.h"
#include "common/gui/AddressFields.h"
#include "common/gui/Messages.h"
#include "common/gui/Text.h"
#include "common/gui/WidgetTools.h"
#include "ui_SettingsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <string>

namespace qs {
namespace {

// Each text field of the settings and the edit that shows it. The twelve
// address octets come first, row by row: IP address, mask, gateway.
struct TextField {
    QLineEdit* Ui::SettingsDialog::*edit;
    std::string CommSettings::*field;
    const char* stepName; // the undo step of an edit, "Edit <name>"
};

constexpr std::size_t kOctetRows = 3;
constexpr TextField kTextFields[] = {
    { &Ui::SettingsDialog::E_IP1, &CommSettings::Eth_IP1, "IP address" },
    { &Ui::SettingsDialog::E_IP2, &CommSettings::Eth_IP2, "IP address" },
    { &Ui::SettingsDialog::E_IP3, &CommSettings::Eth_IP3, "IP address" },
    { &Ui::SettingsDialog::E_IP4, &CommSettings::Eth_IP4, "IP address" },
    { &Ui::SettingsDialog::E_SM1, &CommSettings::Eth_SM1, "subnet mask" },
    { &Ui::SettingsDialog::E_SM2, &CommSettings::Eth_SM2, "subnet mask" },
    { &Ui::SettingsDialog::E_SM3, &CommSettings::Eth_SM3, "subnet mask" },
    { &Ui::SettingsDialog::E_SM4, &CommSettings::Eth_SM4, "subnet mask" },
    { &Ui::SettingsDialog::E_GAT1, &CommSettings::Eth_GAT1, "gateway" },
    { &Ui::SettingsDialog::E_GAT2, &CommSettings::Eth_GAT2, "gateway" },
    { &Ui::SettingsDialog::E_GAT3, &CommSettings::Eth_GAT3, "gateway" },
    { &Ui::SettingsDialog::E_GAT4, &CommSettings::Eth_GAT4, "gateway" },
    { &Ui::SettingsDialog::E_PORT, &CommSettings::Eth_PORT, "port" },
    { &Ui::SettingsDialog::E_NumByte_IN, &CommSettings::Eth_NumByte_IN, "number of input bytes" },
    { &Ui::SettingsDialog::E_NumByte_OUT, &CommSettings::Eth_NumByte_OUT, "number of output bytes" },
    { &Ui::SettingsDialog::E_DNET_ID, &CommSettings::DNET_DEV_ID, "DeviceNet ID" },
};

} // namespace

SettingsDialog::SettingsDialog(const Workspace& workspace, QWidget* parent)
    : ui::EditDialog(parent, "Fpargen")
    , m_ui(std::make_unique<Ui::SettingsDialog>())
    , m_workspace(workspace)
    , m_history(
          undoStack(), [this] { return typedSettings(); }, [this](const CommSettings& shown) { showSettings(shown); })
{
    // A tool window whose title bar has no buttons: it is left through OK,
    // Cancel or Escape.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
}

SettingsDialog::~SettingsDialog() = default;

void SettingsDialog::buildForm()
{
    m_ui->setupUi(this);

    // An octet row is complete after its fourth field: a "." there goes nowhere.
    const auto octet = [this](std::size_t index) { return m_ui.get()->*kTextFields[index].edit; };
    for (std::size_t first = 0; first < kOctetRows * 4; first += 4) {
        ui::useDotToAdvance(
            { octet(first), octet(first + 1), octet(first + 2), octet(first + 3) }, ui::LastFieldDot::Swallowed);
    }

    setUpEditing(*m_ui->bitbtn1, *m_ui->bitbtn2);
    // A field is a step once the user leaves it; the others at each change.
    for (const TextField& text : kTextFields)
        connect(m_ui.get()->*text.edit, &QLineEdit::editingFinished, this, &SettingsDialog::recordEdit);
    connect(m_ui->CB_EN_GAT, &QCheckBox::toggled, this, &SettingsDialog::recordEdit);
    connect(m_ui->CB_DNET_Baud, &QComboBox::currentIndexChanged, this, &SettingsDialog::recordEdit);
}

// The step is named after the one field it changed.
void SettingsDialog::recordEdit()
{
    if (m_history.showing())
        return;
    const CommSettings now = typedSettings();
    const CommSettings& before = m_history.recorded();
    const char* changed = now.DNET_BAUD != before.DNET_BAUD ? "baud rate"
        : now.Eth_EN_GAT != before.Eth_EN_GAT               ? "gateway use"
                                                            : "settings";
    for (const TextField& text : kTextFields) {
        if ((now.*text.field) != (before.*text.field))
            changed = text.stepName;
    }
    m_history.record(QStringLiteral("Edit %1").arg(QLatin1String(changed)));
}

void SettingsDialog::commitTyping()
{
    recordEdit();
}

bool SettingsDialog::hasEdits() const
{
    return typedSettings() != m_loaded;
}

void SettingsDialog::load()
{
    const CommSettingsLoad loaded = loadCommSettings(m_workspace.ParGenFile);
    ui::showUnhandledError(loaded.error);
    showSettings(loaded.settings); // the defaults after an error
    m_loaded = typedSettings();
    m_readCompletely = loaded.readCompletely();
    m_history.reset();
    showBaudRateTip();
    m_ui->E_DNET_ID->setFocus(Qt::TabFocusReason); // the first in the tab order
}

// What each rate means for the saved slave list: its bus time per scan, and
// the warning of that time.
void SettingsDialog::showBaudRateTip()
{
    if (!m_savedSlaves)
        return;
    const std::vector<bus::BusSlave> slaves = m_savedSlaves();
    QString tip = QStringLiteral("Bus time per scan of the saved slave list (%1 slaves):")
                      .arg(static_cast<qulonglong>(slaves.size()));
    const bus::BusPlan plan = bus::planBus(slaves, bus::BaudRate::Rate500k);
    for (const bus::BaudRate rate : bus::kBaudRates) {
        tip += QStringLiteral("\n") + ui::qText(bus::rateName(rate) + ": " + plan.timeAt(rate));
        if (const std::optional<bus::BusNote> note = bus::busTimeNote(plan.bits, rate))
            tip += QStringLiteral(", ") + ui::qText(note->text);
    }
    m_ui->CB_DNET_Baud->setToolTip(tip);
}

void SettingsDialog::showSettings(const CommSettings& settings)
{
    for (const TextField& text : kTextFields)
        (m_ui.get()->*text.edit)->setText(ui::qText(settings.*text.field));
    m_ui->CB_EN_GAT->setChecked(settings.Eth_EN_GAT);
    // 0, 1 and 2 select "125K", "250K" and "500K"; -1 selects nothing.
    const bool listed = settings.DNET_BAUD >= 0 && settings.DNET_BAUD < m_ui->CB_DNET_Baud->count();
    m_ui->CB_DNET_Baud->setCurrentIndex(listed ? settings.DNET_BAUD : -1);
}

CommSettings SettingsDialog::typedSettings() const
{
    CommSettings settings;
    for (const TextField& text : kTextFields)
        settings.*text.field = ui::coreText((m_ui.get()->*text.edit)->text());
    settings.Eth_EN_GAT = m_ui->CB_EN_GAT->isChecked();
    settings.DNET_BAUD = m_ui->CB_DNET_Baud->currentIndex(); // -1 when nothing is selected
    return settings;
}

std::optional<QString> SettingsDialog::save()
{
    const CommSettings settings = typedSettings();
    // A refused check or a failed write leaves every field and the focus
    // where the user had them.
    if (ui::showCheckMessage(validateCommSettings(settings)))
        return std::nullopt;
    const std::string& path = m_workspace.ParGenFile;
    if (!saveFile(path, m_readCompletely, [&] { return saveCommSettings(path, settings); }))
        return std::nullopt;
    return QStringLiteral("Saved %1").arg(QLatin1String(kParGenFileName));
}

} // namespace qs
