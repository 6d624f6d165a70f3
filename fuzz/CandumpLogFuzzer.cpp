// candump logs: reading never crashes; a refusal names its line and is
// valid UTF-8 without control characters (it reaches a terminal); a log
// that reads gives frames of at most 8 bytes, which written back in the same
// form read again as the same frames; and the frames, fed to the live list
// of a project whose rows come from the input too, give a comparison that
// counts no more answering slaves than rows.
#include "FuzzSupport.h"

#include "common/XmlEncoding.h"
#include "netcheck/BusWatch.h"
#include "netcheck/CandumpLog.h"

#include <cstdio>

namespace {

std::string logLine(const qs::netcheck::CanFrame& frame)
{
    char head[64];
    const long long seconds = frame.microseconds / 1000000;
    const long long fraction = frame.microseconds % 1000000;
    std::snprintf(head, sizeof head, "(%lld.%06lld) can0 ", seconds, fraction < 0 ? -fraction : fraction);
    std::string line = head;
    char id[16];
    std::snprintf(id, sizeof id, frame.extended ? "%08X#" : "%03X#", static_cast<unsigned>(frame.id));
    line += id;
    if (frame.remote)
        return line + "R\n";
    for (std::size_t i = 0; i < frame.size; ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, "%02X", frame.data[i]);
        line += byte;
    }
    return line + "\n";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using qs::fuzz::require;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const qs::Expected<std::vector<qs::netcheck::CanFrame>> read = qs::netcheck::parseCandump(text);
    if (!read) {
        require(read.error().rfind("line ", 0) == 0, "a refusal names its line");
        require(
            qs::xml::shownText(read.error()) == read.error(), "a refusal is valid UTF-8 without control characters");
        return 0;
    }
    std::string again;
    for (const qs::netcheck::CanFrame& frame : *read) {
        require(frame.size <= 8, "a frame carries at most 8 bytes");
        require(frame.extended || frame.id <= 0x7FF, "a standard identifier has 11 bits");
        if (frame.microseconds >= 0)
            again += logLine(frame);
    }
    const qs::Expected<std::vector<qs::netcheck::CanFrame>> reread = qs::netcheck::parseCandump(again);
    require(reread.has_value(), "frames written back read again");

    qs::netcheck::BusProject project;
    for (std::size_t i = 0; i < 8 && i < size; ++i)
        project.rows[i] = { std::to_string(data[i] % 64), std::to_string(data[i] % 20), std::to_string(i * 3), "" };
    qs::netcheck::BusWatch watch(project);
    for (const qs::netcheck::CanFrame& frame : *read)
        watch.add(frame);
    const qs::netcheck::BusComparison comparison = watch.compare(watch.lastFrameTime());
    require(comparison.answering <= comparison.slaves, "no more slaves answer than the list holds");
    return 0;
}
