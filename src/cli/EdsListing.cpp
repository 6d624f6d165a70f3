/*
 * Reads device data sheets one at a time and renders the collected results as text or as JSON.
 * listEdsFile turns a path into a listing that holds either a device or a fault; edsText and
 * edsJson then work from the finished list alone and open no file. Both renderers take the
 * connection kinds from connectionRows and look up sizes through ioData, so they agree on the
 * order and on the 0 printed where no data entry exists. The text form passes over listings with a
 * fault, while the JSON form keeps them with their error.
 */
#include "cli/EdsListing.h"

#include "common/Error.h"
#include "common/Files.h"
#include "common/JsonText.h"
#include "common/XmlEncoding.h"

#include <cstdint>

namespace qs {
namespace {

// Names come from the device maker's file: a control character in one must
// not reach the terminal as such.
std::string shown(const std::string& text)
{
    // The quotes go round the text that shownText returns, so the order of the two calls matters.
    // edsJson does not come through here: it hands the names as read to json::quote.
    return quoted(xml::shownText(text));
}

// One connection kind with a pointer to its optional inside the IoInfo, not a copy. The pointer is
// set for each row; whether the file describes that connection is told by the optional, hence the
// test `!*row.info` in both renderers.
struct ConnectionRow {
    eds::Connection connection;
    const std::optional<eds::ConnectionInfo>* info;
};

// The order here is the order of printing. It does not decide which connection supplies the byte
// counts, since those come ready in the device's `counts`. The rows point into `io`, so it has to
// outlive them; a temporary must not be passed.
std::vector<ConnectionRow> connectionRows(const eds::IoInfo& io)
{
    return { { eds::Connection::Poll, &io.poll }, { eds::Connection::Strobe, &io.strobe },
        { eds::Connection::ChangeOfState, &io.changeOfState }, { eds::Connection::Cyclic, &io.cyclic } };
}

// Gives nullptr when the file has no entry under this number, and callers then print 0 bytes or a
// null name. The pointer leads into the map and holds as long as the listing does.
const eds::IoData* ioData(const std::map<std::uint32_t, eds::IoData>& data, std::uint32_t number)
{
    const auto found = data.find(number);
    return found == data.end() ? nullptr : &found->second;
}

// One connection supplies both counts, so the input and the output line of a block end in the same
// words.
std::string countsText(const eds::ByteCounts& counts)
{
    return counts.connection == eds::Connection::None
        ? std::string("no I/O connection")
        : std::string(eds::connectionName(counts.connection)) + " connection";
}

} // namespace

// The checks run from the file to its content: a path without a readable size returns early with a
// default device, and only then is the data sheet parsed.
EdsListing listEdsFile(const std::string& path)
{
    EdsListing listing;
    listing.path = path;
    // A file that cannot be opened is named by the message itself.
    if (const Expected<std::size_t> size = regularFileSize(path); !size) {
        listing.fault = eds::Fault { 0, size.error() };
        listing.faultText = size.error();
        return listing;
    }
    eds::DeviceRead read = eds::readDeviceFile(path);
    listing.device = std::move(read.device);
    if (read.fault) {
        // The text is made before the fault is moved into the listing. The other way round it
        // would be built from a moved-from object.
        listing.faultText = eds::faultText(*read.fault, path);
        listing.fault = std::move(read.fault);
    }
    return listing;
}

std::string edsText(const std::vector<EdsListing>& listings)
{
    std::string out;
    for (const EdsListing& listing : listings) {
        // A listing with a fault has no device worth printing; edsCommand has already put its text
        // on standard error.
        if (listing.fault)
            continue;
        const eds::Identity& id = listing.device.identity;
        const eds::ByteCounts& counts = listing.device.counts;
        // The blank line depends on what has been written, not on the index, so a broken first
        // file leaves no empty line at the top.
        if (!out.empty())
            out += '\n';
        out += "File: " + xml::shownText(listing.path) + "\n";
        out += "  Vendor:       " + std::to_string(id.VendCode) + " " + shown(id.VendName) + "\n";
        out += "  Product:      " + shown(id.ProdName) + "\n";
        out += "  Product code: " + std::to_string(id.ProdCode) + "\n";
        out += "  Product type: " + std::to_string(id.ProdType) + " " + shown(id.ProdTypeStr) + "\n";
        out += "  Revision:     " + std::to_string(id.MajRev) + "." + std::to_string(id.MinRev) + "\n";
        out += "  Catalog:      " + shown(id.Catalog) + "\n";
        out += "  Input bytes:  " + std::to_string(counts.input) + " (" + countsText(counts) + ")\n";
        out += "  Output bytes: " + std::to_string(counts.output) + " (" + countsText(counts) + ")\n";
        std::string connections;
        for (const ConnectionRow& row : connectionRows(listing.device.io)) {
            if (!*row.info)
                continue;
            const eds::IoData* input = ioData(listing.device.io.inputs, (*row.info)->input);
            const eds::IoData* output = ioData(listing.device.io.outputs, (*row.info)->output);
            // Joins the connections present with "; ". An input of 8 bytes and no output entry
            // reads "8 in, 0 out" after the connection's name.
            connections += std::string(connections.empty() ? "" : "; ") + eds::connectionName(row.connection) + " "
                + std::to_string(input ? input->size : 0) + " in, " + std::to_string(output ? output->size : 0)
                + " out";
        }
        out += "  Connections:  " + (connections.empty() ? std::string("none") : connections) + "\n";
    }
    return out;
}

std::string edsJson(const std::vector<EdsListing>& listings)
{
    std::string out = "{\n  \"schema\": \"qs20418-eds\",\n  \"schemaVersion\": " + std::to_string(kEdsSchemaVersion)
        + ",\n  \"files\": [";
    for (std::size_t i = 0; i < listings.size(); ++i) {
        const EdsListing& listing = listings[i];
        // The comma goes before each entry but the first, so a faulty listing that ends its turn
        // early cannot leave a stray one.
        out += i ? ",\n    " : "\n    ";
        out += "{" + json::pathMember("file", listing.path);
        if (listing.fault) {
            out += ", \"sound\": false, \"error\": {\"line\": "
                + (listing.fault->line ? std::to_string(listing.fault->line) : std::string("null")) + ", \"message\": "
                + json::quote(listing.fault->message) + ", \"text\": " + json::quote(listing.faultText) + "}}";
            continue;
        }
        const eds::Identity& id = listing.device.identity;
        const eds::ByteCounts& counts = listing.device.counts;
        out += ", \"sound\": true,\n     \"identity\": {\"VendCode\": " + std::to_string(id.VendCode)
            + ", \"VendName\": " + json::quote(id.VendName) + ", \"ProdType\": " + std::to_string(id.ProdType)
            + ", \"ProdTypeStr\": " + json::quote(id.ProdTypeStr) + ", \"ProdCode\": " + std::to_string(id.ProdCode)
            + ", \"MajRev\": " + std::to_string(id.MajRev) + ", \"MinRev\": " + std::to_string(id.MinRev)
            + ", \"ProdName\": " + json::quote(id.ProdName) + ", \"Catalog\": " + json::quote(id.Catalog) + "},\n"
            + "     \"inputBytes\": " + std::to_string(counts.input)
            + ", \"outputBytes\": " + std::to_string(counts.output) + ", \"connection\": \""
            + eds::connectionName(counts.connection) + "\",\n" + "     \"connections\": [";
        // A flag and not the row index decides the comma, because absent connections are skipped:
        // with no poll connection, the second row is the first one written.
        bool first = true;
        for (const ConnectionRow& row : connectionRows(listing.device.io)) {
            if (!*row.info)
                continue;
            const eds::ConnectionInfo& info = **row.info;
            const eds::IoData* input = ioData(listing.device.io.inputs, info.input);
            const eds::IoData* output = ioData(listing.device.io.outputs, info.output);
            out += std::string(first ? "" : ", ") + "{\"connection\": \"" + eds::connectionName(row.connection)
                + "\", \"mask\": " + std::to_string(info.mask)
                + ", \"inputBytes\": " + std::to_string(input ? input->size : 0)
                + ", \"inputName\": " + (input ? json::quote(input->name) : std::string("null"))
                + ", \"outputBytes\": " + std::to_string(output ? output->size : 0)
                + ", \"outputName\": " + (output ? json::quote(output->name) : std::string("null")) + "}";
            first = false;
        }
        out += "]}";
    }
    // An empty list closes at once as `"files": []`; otherwise the bracket gets a line of its own.
    return out + (listings.empty() ? "]" : "\n  ]") + "\n}\n";
}

} // namespace qs
