/*
 * Asks how the bytes of the slaves are to be laid out and hands the answers over as
 * AutomapOptions. The widgets are made in buildForm, not in the constructor, so it must have run
 * before options() reads them.
 */
#include "offsets/gui/PlaceAllDialog.h"

#include "common/gui/WidgetTools.h"
#include "ui_PlaceAllDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>

#include <algorithm>

namespace qs {
namespace {

// The lists' items, in their order.
constexpr AutomapOrder kOrders[] = { AutomapOrder::Row, AutomapOrder::NodeId, AutomapOrder::Size };
constexpr std::int32_t kAlignments[] = { 1, 2, 4 };

} // namespace

PlaceAllDialog::PlaceAllDialog(QWidget* parent)
    : ui::FormDialog(parent, "FPlaceAll")
    , m_ui(std::make_unique<Ui::PlaceAllDialog>())
{
    // CustomizeWindowHint drops the default window buttons, leaving the title and the close
    // button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
}

// Defined here because the header only declares Ui::PlaceAllDialog, and deleting it needs the full
// type.
PlaceAllDialog::~PlaceAllDialog() = default;

void PlaceAllDialog::buildForm()
{
    m_ui->setupUi(this);
    connect(m_ui->btn_Place, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    ui::pressWithCtrlReturn(*m_ui->btn_Place);
    connect(m_ui->CB_Slots, &QCheckBox::toggled, this, &PlaceAllDialog::showSlotChoice);
    // toggled fires on a change only, so the initial state is applied by hand.
    showSlotChoice();
}

void PlaceAllDialog::showSlotChoice()
{
    for (QWidget* slot : { static_cast<QWidget*>(m_ui->SE_SlotIn), static_cast<QWidget*>(m_ui->SE_SlotOut),
             static_cast<QWidget*>(m_ui->L_SlotIn), static_cast<QWidget*>(m_ui->L_SlotOut) })
        slot->setEnabled(m_ui->CB_Slots->isChecked());
}

void PlaceAllDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Events from the window system, such as restoring a minimised window, must not move the
    // dialog or its focus.
    if (event->spontaneous())
        return;
    m_ui->CB_Order->setFocus();
    ui::centreOnScreen(*this);
}

AutomapOptions PlaceAllDialog::options() const
{
    AutomapOptions options;
    // The index is -1 when nothing is selected; it then counts as the first entry. The arrays must
    // keep the order of the lists' items.
    options.order = kOrders[std::max(0, m_ui->CB_Order->currentIndex())];
    options.alignment = kAlignments[std::max(0, m_ui->CB_Align->currentIndex())];
    options.start = m_ui->SE_Start->value();
    // Left unset unless ticked, even though the disabled fields still hold numbers.
    if (m_ui->CB_Slots->isChecked()) {
        PerDirection<std::int32_t> slot;
        slot[ByteDirection::Input] = m_ui->SE_SlotIn->value();
        slot[ByteDirection::Output] = m_ui->SE_SlotOut->value();
        options.slot = slot;
    }
    options.replaceAll = m_ui->CB_ReplaceAll->isChecked();
    return options;
}

} // namespace qs
