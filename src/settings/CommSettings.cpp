/*
 * Moves the gateway's communication settings between pargen.xml and a CommSettings value, and
 * judges their values. Two tables pair element names with text fields; loading, saving, comparing
 * and the storable-text check all loop over them, while the flag and the baud index are handled by
 * hand beside the loops. Loading goes through loadParGen and then commSettingsFrom, which overlays
 * the texts found on the defaults. Saving runs the storable-text check first and then writes the
 * elements in table order. The value checks have a table of their own and run only when a caller
 * asks for them, neither on load nor on save.
 */
#include "settings/CommSettings.h"

#include "settings/ParGenElements.h"
#include "settings/ParGenNames.h"

#include "common/StorableText.h"
#include "common/WholeNumber.h"
#include "common/Xml.h"

#include <optional>

namespace qs {
namespace {

using TextField = std::string CommSettings::*;

// One row ties an element name to a member pointer, so a loop can reach the field in whichever
// CommSettings it is given. A new text field needs a row here: without one it is not loaded,
// saved, compared or checked for storable text. Row order is also the order in the written file.
struct TextElement {
    const char* name;
    TextField field;
};

// Elements 1 to 12, written before the flag.
constexpr TextElement kAddressElements[] = {
    { pargenfile::kIpAddress[0], &CommSettings::Eth_IP1 },
    { pargenfile::kIpAddress[1], &CommSettings::Eth_IP2 },
    { pargenfile::kIpAddress[2], &CommSettings::Eth_IP3 },
    { pargenfile::kIpAddress[3], &CommSettings::Eth_IP4 },
    { pargenfile::kSubnetMask[0], &CommSettings::Eth_SM1 },
    { pargenfile::kSubnetMask[1], &CommSettings::Eth_SM2 },
    { pargenfile::kSubnetMask[2], &CommSettings::Eth_SM3 },
    { pargenfile::kSubnetMask[3], &CommSettings::Eth_SM4 },
    { pargenfile::kGateway[0], &CommSettings::Eth_GAT1 },
    { pargenfile::kGateway[1], &CommSettings::Eth_GAT2 },
    { pargenfile::kGateway[2], &CommSettings::Eth_GAT3 },
    { pargenfile::kGateway[3], &CommSettings::Eth_GAT4 },
};

// Elements 14 to 17, written after the flag.
constexpr TextElement kNetworkElements[] = {
    { pargenfile::kPort, &CommSettings::Eth_PORT },
    { pargenfile::kInputSize, &CommSettings::Eth_NumByte_IN },
    { pargenfile::kOutputSize, &CommSettings::Eth_NumByte_OUT },
    { pargenfile::kDeviceId, &CommSettings::DNET_DEV_ID },
};

// Text that does not parse counts as no answer and gives 2, the same as the field's default. A
// number that parses but names no rate gives -1 instead, so "1" becomes 1 and "7" becomes -1.
std::int32_t baudIndexFromText(const std::string& text)
{
    const auto value = parseWholeNumber(text);
    if (!value)
        return 2;
    return *value >= 0 && *value <= 2 ? *value : -1;
}

void writeTextElement(xml::XmlWriter& writer, const char* name, std::string_view text)
{
    writer.startElement(name);
    writer.text(text);
    writer.endElement();
}

enum class CheckKind { Range, NotEqual };

// One rule for one field. A field may have several rows, as the port does, and they are tried in
// table order.
struct ValueCheck {
    TextField field;
    CheckKind kind;
    std::int32_t low; // Range: lowest accepted; NotEqual: the refused value
    // Not read for NotEqual, so such a row just puts 0 here.
    std::int32_t high; // Range: highest accepted
    const char* message;
};

// In this order; each message ends with a full stop and a blank.
constexpr ValueCheck kChecks[] = {
    { &CommSettings::Eth_IP1, CheckKind::Range, 0, 255, "Error!! EtherNet/IP IP1 must be between 0 and 255. " },
    { &CommSettings::Eth_IP2, CheckKind::Range, 0, 255, "Error!! EtherNet/IP IP2 must be between 0 and 255. " },
    { &CommSettings::Eth_IP3, CheckKind::Range, 0, 255, "Error!! EtherNet/IP IP3 must be between 0 and 255. " },
    { &CommSettings::Eth_IP4, CheckKind::Range, 0, 255, "Error!! EtherNet/IP IP4 must be between 0 and 255. " },
    { &CommSettings::Eth_SM1, CheckKind::Range, 0, 255,
        "Error!! EtherNet/IP SubNet Mask 1 must be between 0 and 255. " },
    { &CommSettings::Eth_SM2, CheckKind::Range, 0, 255,
        "Error!! EtherNet/IP SubNet Mask 2 must be between 0 and 255. " },
    { &CommSettings::Eth_SM3, CheckKind::Range, 0, 255,
        "Error!! EtherNet/IP SubNet Mask 3 must be between 0 and 255. " },
    { &CommSettings::Eth_SM4, CheckKind::Range, 0, 255,
        "Error!! EtherNet/IP SubNet Mask 4 must be between 0 and 255. " },
    { &CommSettings::Eth_GAT1, CheckKind::Range, 0, 255, "Error!! EtherNet/IP Gateway 1 must be between 0 and 255. " },
    { &CommSettings::Eth_GAT2, CheckKind::Range, 0, 255, "Error!! EtherNet/IP Gateway 2 must be between 0 and 255. " },
    { &CommSettings::Eth_GAT3, CheckKind::Range, 0, 255, "Error!! EtherNet/IP Gateway 3 must be between 0 and 255. " },
    { &CommSettings::Eth_GAT4, CheckKind::Range, 0, 255, "Error!! EtherNet/IP Gateway 4 must be between 0 and 255. " },
    { &CommSettings::Eth_PORT, CheckKind::Range, 0, 65535, "Error!! EtherNet/IP Port must be between 0 and 65535. " },
    // Only reached once the port parsed and lies in range.
    { &CommSettings::Eth_PORT, CheckKind::NotEqual, 10000, 0, "Error!! EtherNet/IP Port must be different to 10000. " },
    { &CommSettings::Eth_NumByte_IN, CheckKind::Range, 0, 500,
        "Error!! EtherNet/IP Number Byte Input must be between 0 and 500. " },
    { &CommSettings::Eth_NumByte_OUT, CheckKind::Range, 0, 500,
        "Error!! EtherNet/IP Number Byte Output must be between 0 and 500. " },
    { &CommSettings::DNET_DEV_ID, CheckKind::Range, 0, 63,
        "Error!! The DeviceNet Device ID must be between 0 and 63. " },
};

bool passes(const ValueCheck& check, const std::string& text)
{
    if (check.kind == CheckKind::Range)
        return wholeNumberInRange(text, check.low, check.high);
    // Text that does not parse fails this kind too, so a NotEqual row does not depend on an
    // earlier Range row to refuse it.
    const auto value = parseWholeNumber(text);
    return value && *value != check.low;
}

} // namespace

// Compares the texts, not the numbers they stand for: "7" and "007" make two settings unequal.
bool CommSettings::operator==(const CommSettings& other) const
{
    for (const auto& element : kAddressElements) {
        if (this->*element.field != other.*element.field)
            return false;
    }
    for (const auto& element : kNetworkElements) {
        if (this->*element.field != other.*element.field)
            return false;
    }
    return Eth_EN_GAT == other.Eth_EN_GAT && DNET_BAUD == other.DNET_BAUD;
}

CommSettingsLoad loadCommSettings(const std::string& path)
{
    CommSettingsLoad result;
    pargenfile::ParGenLoad read = pargenfile::loadParGen(path);
    // The error is moved out first, so the test below must look at result.error: a moved-from
    // optional still counts as holding a value.
    result.error = std::move(read.error);
    if (!result.error)
        result.settings = commSettingsFrom(read.texts);
    return result;
}

CommSettings commSettingsFrom(const pargenfile::ElementTexts& texts)
{
    // Each element on its own: a damaged one costs only its own field.
    CommSettings settings;
    for (const auto& element : kAddressElements) {
        if (const auto& text = texts.text(element.name))
            settings.*element.field = *text;
    }
    for (const auto& element : kNetworkElements) {
        if (const auto& text = texts.text(element.name))
            settings.*element.field = *text;
    }
    // Only the exact text "1" turns the flag on; " 1", "01" or "true" do not.
    if (const auto& text = texts.text(pargenfile::kGatewayEnabled))
        settings.Eth_EN_GAT = *text == "1";
    // Without this element DNET_BAUD keeps its default; baudIndexFromText sees only text that is
    // there.
    if (const auto& text = texts.text(pargenfile::kBaudRate))
        settings.DNET_BAUD = baudIndexFromText(*text);
    return settings;
}

// The flag and the baud index need no check, since saving makes their texts itself from a bool and
// an integer.
ErrorText checkCommSettingsText(const CommSettings& settings)
{
    for (const auto& element : kAddressElements) {
        if (auto error = checkStorableText(settings.*element.field, element.name))
            return error;
    }
    for (const auto& element : kNetworkElements) {
        if (auto error = checkStorableText(settings.*element.field, element.name))
            return error;
    }
    return std::nullopt;
}

ErrorText saveCommSettings(const std::string& path, const CommSettings& settings)
{
    // Must come before saveDocument, so that a refusal leaves the file on disk as it was. Values
    // are not judged here: a port of "70000" is written as it stands.
    if (auto error = checkCommSettingsText(settings))
        return error;
    return xml::saveDocument(path, [&settings](xml::XmlWriter& writer) {
        writer.startElement(pargenfile::kRoot);
        for (const auto& element : kAddressElements)
            writeTextElement(writer, element.name, settings.*element.field);
        // The flag sits between the two tables because it is element 13. It is written as exactly
        // "1" or "0", and "1" is the one text commSettingsFrom reads as on.
        writeTextElement(writer, pargenfile::kGatewayEnabled, settings.Eth_EN_GAT ? "1" : "0");
        for (const auto& element : kNetworkElements)
            writeTextElement(writer, element.name, settings.*element.field);
        writeTextElement(writer, pargenfile::kBaudRate, std::to_string(settings.DNET_BAUD));
    });
}

// Row order decides which message the user sees. With IP1 "256" and port "10000" only the IP1
// message comes back; once IP1 is corrected, the port passes its range row and stops at the
// NotEqual row.
ErrorText validateCommSettings(const CommSettings& settings)
{
    for (const auto& check : kChecks) {
        if (!passes(check, settings.*check.field))
            return std::string(check.message);
    }
    return std::nullopt;
}

} // namespace qs
