// pargen.xml: loading never crashes, and what loads saves and loads back the
// same (a whitespace-only text excepted: XML drops it between elements, so it
// comes back empty).
#include "FuzzSupport.h"

#include "settings/CommSettings.h"

namespace {

bool blankOnly(const std::string& text)
{
    return text.find_first_not_of(" \t\r\n") == std::string::npos;
}

qs::CommSettings withoutBlankOnlyTexts(qs::CommSettings s)
{
    for (std::string* field : { &s.Eth_IP1, &s.Eth_IP2, &s.Eth_IP3, &s.Eth_IP4, &s.Eth_SM1, &s.Eth_SM2, &s.Eth_SM3,
             &s.Eth_SM4, &s.Eth_GAT1, &s.Eth_GAT2, &s.Eth_GAT3, &s.Eth_GAT4, &s.Eth_PORT, &s.Eth_NumByte_IN,
             &s.Eth_NumByte_OUT, &s.DNET_DEV_ID }) {
        if (blankOnly(*field))
            field->clear();
    }
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string path = qs::fuzz::scratchFolder() + "/pargen.xml";
    qs::fuzz::writeBytes(path, std::string_view(reinterpret_cast<const char*>(data), size));
    const qs::CommSettingsLoad first = qs::loadCommSettings(path);
    if (first.error)
        return 0;
    qs::fuzz::require(!qs::saveCommSettings(path, first.settings), "what loads can be saved");
    const qs::CommSettingsLoad second = qs::loadCommSettings(path);
    qs::fuzz::require(!second.error, "a saved file loads");
    qs::fuzz::require(
        second.settings == withoutBlankOnlyTexts(first.settings), "load-save-load gives the same settings");
    return 0;
}
