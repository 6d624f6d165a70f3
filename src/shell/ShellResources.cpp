#include "shell/ShellResources.h"

#include <QtGlobal>

// The pictures are compiled into a static library, where nothing refers to
// them; they have to be registered by name, and only outside any namespace.
static void registerShellResources()
{
    Q_INIT_RESOURCE(shell);
}

namespace qs::ui {

void loadShellResources()
{
    static const bool loaded = (registerShellResources(), true);
    static_cast<void>(loaded);
}

} // namespace qs::ui
