/*
 * Compares the slave rows with the device catalogue and shows the differences on a tab page.
 * catalogueHints gathers one hint per differing row, and showCatalogueHints puts them into the tab
 * title, its tooltip and a label. The second can be called again with new hints, as it finds its
 * label by object name.
 */
#include "dnet/gui/CatalogueHints.h"

#include "common/gui/Text.h"
#include "dnet/CatalogueCheck.h"
#include "eds/Catalogue.h"

#include <QBoxLayout>
#include <QLabel>
#include <QTabWidget>

namespace qs {
namespace {

// Up to three rows are listed by number; from four on the title gives only how many there are.
constexpr int kRowsNamedInTitle = 3;

} // namespace

std::vector<RowHint> catalogueHints(const std::vector<SlaveRow>& rows, const std::string& catalogueFolder)
{
    std::vector<RowHint> lines;
    bool any = false;
    // Without a mnemonic in the rows there is nothing to look up, so the catalogue is not opened
    // at all.
    for (const SlaveRow& row : rows)
        any |= !row.Mnemonic.empty();
    if (!any)
        return lines;
    const eds::CatalogueOpen opened = eds::openCatalogue(catalogueFolder);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (const auto hint = catalogueHint(rows[i], opened.catalogue))
            lines.push_back({ static_cast<int>(i) + 1, ui::qText(*hint) });
    }
    return lines;
}

void showCatalogueHints(QTabWidget& pages, QWidget& page, const QString& title, const std::vector<RowHint>& hints)
{
    QStringList lines;
    QStringList rows;
    for (const RowHint& hint : hints) {
        // The text is filled in last, so a "%1" inside it is not taken for a place marker.
        lines << QStringLiteral("Row %1: %2").arg(hint.row).arg(hint.text);
        rows << QString::number(hint.row);
    }
    const int tab = pages.indexOf(&page);
    // The label of an earlier call is reused; without this lookup each call would add another.
    auto* label = page.findChild<QLabel*>(QStringLiteral("CatalogueHint"), Qt::FindDirectChildrenOnly);
    if (label == nullptr && !hints.empty()) {
        label = new QLabel(&page);
        label->setObjectName(QStringLiteral("CatalogueHint"));
        // Plain text keeps characters such as "<" in a hint from being read as markup.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        if (auto* layout = qobject_cast<QBoxLayout*>(page.layout()))
            layout->insertWidget(0, label);
    }
    // Without hints an existing label is emptied and hidden but kept for the next call.
    if (label != nullptr) {
        label->setText(lines.join(QLatin1Char('\n')));
        label->setVisible(!hints.empty());
    }
    if (hints.empty()) {
        pages.setTabText(tab, title);
        pages.setTabToolTip(tab, QString());
        return;
    }
    const auto count = static_cast<int>(hints.size());
    // Row 3 alone gives "row 3 differs", rows 3 and 5 give "rows 3, 5 differ", five rows give "5
    // rows differ".
    const QString which = count == 1 ? QStringLiteral("row %1 differs").arg(rows.front())
        : count <= kRowsNamedInTitle ? QStringLiteral("rows %1 differ").arg(rows.join(QStringLiteral(", ")))
                                     : QStringLiteral("%1 rows differ").arg(count);
    pages.setTabText(tab, QStringLiteral("%1 \u2013 %2 from the catalogue").arg(title, which));
    pages.setTabToolTip(tab, lines.join(QLatin1Char('\n')));
}

} // namespace qs
