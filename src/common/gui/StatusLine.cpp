/*
 * Passes status texts to one replaceable, process-wide sink; while none is installed, a text is
 * dropped, not kept for later.
 */
#include "common/gui/StatusLine.h"

#include <utility>

namespace qs::ui {
namespace {

StatusSink& sinkSlot()
{
    static StatusSink sink;
    return sink;
}

} // namespace

StatusSink setStatusSink(StatusSink sink)
{
    return std::exchange(sinkSlot(), std::move(sink));
}

void showStatus(const QString& text)
{
    if (const StatusSink& sink = sinkSlot())
        sink(text);
}

} // namespace qs::ui
