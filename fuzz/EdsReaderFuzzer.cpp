// EDS data sheets: reading never crashes, a fault message is valid UTF-8
// without control characters (it reaches a terminal), and a document that
// parses prints to text that parses back to the same document and the same
// device.
#include "FuzzSupport.h"

#include "common/XmlEncoding.h"
#include "eds/EdsDevice.h"
#include "eds/EdsText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const qs::eds::DeviceRead device = qs::eds::readDeviceText(bytes);
    const std::string text = qs::eds::decodeEdsBytes(bytes);
    const qs::eds::DocumentRead first = qs::eds::parseDocument(text);
    const qs::eds::DocumentRead raw = qs::eds::parseDocument(bytes); // not decoded: any bytes
    for (const auto* fault : { &device.fault, &first.fault, &raw.fault }) {
        if (*fault)
            qs::fuzz::require(qs::xml::shownText((*fault)->message) == (*fault)->message,
                "a fault message is valid UTF-8 without control characters");
    }
    if (first.fault)
        return 0;
    const qs::eds::DocumentRead second = qs::eds::parseDocument(qs::eds::printDocument(first.document));
    qs::fuzz::require(!second.fault, "a printed document parses");
    qs::fuzz::require(second.document == first.document, "parse-print-parse gives the same document");
    const qs::eds::DeviceRead again = qs::eds::readDevice(second.document);
    const qs::eds::DeviceRead once = qs::eds::readDevice(first.document);
    qs::fuzz::require(again.fault.has_value() == once.fault.has_value() && again.device == once.device,
        "parse-print-parse gives the same device");
    qs::fuzz::require(once.fault.has_value() == device.fault.has_value() && once.device == device.device,
        "reading the bytes and reading their document agree");
    return 0;
}
