#include "netcheck/gui/NetworkCheckModule.h"

#include "netcheck/gui/NetworkCheckDialog.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT QDialog* qs20418_createNetworkCheck(qs::Workspace& workspace, QWidget* parent)
{
    return new qs::NetworkCheckDialog(workspace, parent);
}
