#pragma once

#include "dnet/SlaveList.h"

#include <QString>

#include <string>
#include <vector>

class QTabWidget;
class QWidget;

namespace qs {

// A row whose byte counts differ from the catalogue entry named by its
// Mnemonic (catalogueHint, dnet/CatalogueCheck.h).
struct RowHint {
    int row = 0; // from 1, as the grids number the rows
    QString text;
};
std::vector<RowHint> catalogueHints(const std::vector<SlaveRow>& rows, const std::string& catalogueFolder);

// Shows those hints on a page of `pages`: its title says which rows differ
// ("Map – row 3 differs from the catalogue"), and a label at the top of the
// page (objectName "CatalogueHint") and the title's tooltip give the
// details, "Row 3: …" each. Without a hint the page keeps `title` and no label shows. A hint,
// never an error: nothing stops the user.
void showCatalogueHints(QTabWidget& pages, QWidget& page, const QString& title, const std::vector<RowHint>& hints);

} // namespace qs
