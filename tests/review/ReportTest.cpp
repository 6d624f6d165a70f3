#include "Digest.h"
#include "HeadlessBrowser.h"
#include "ImageTestSupport.h"
#include "JsonCheck.h"
#include "ProjectXml.h"

#include "image/ImageComposer.h"
#include "offsets/OffsetMap.h"
#include "offsets/SlaveColour.h"
#include "review/Configuration.h"
#include "review/ProjectReport.h"

#include <pugixml.hpp>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

using namespace qs;
using namespace qs::test;

namespace {

// Three slaves: input position 0 shared by two bytes, an input byte beyond
// the 8-byte array, output position 1 shared, unplaced bytes, and mnemonics
// that need escaping in every format.
const std::string kFixture = QS_FIXTURES_DIR "/collisions";

// EXPECT is used because ASSERT needs a function that returns void. The streamed text is evaluated
// only on failure, so the error is dereferenced only when there is one.
Configuration fixtureProject()
{
    ConfigurationLoad load = loadProjectConfiguration(kFixture);
    EXPECT_FALSE(load.error) << *load.error;
    return load.configuration;
}

// Composes the folder directly, without the configuration loader, to give the tests an independent
// value for the image and its digest.
std::string composedImage(const std::string& folder)
{
    auto composer = std::make_unique<ImageComposer>();
    EXPECT_FALSE(composer->composeImage(folder));
    return asBytes(composer->image());
}

// Gives one more piece than there are separators, so text that ends with the separator yields an
// empty last piece: "a;b;" split at ";" is "a", "b", "".
std::vector<std::string> lines(const std::string& text, const std::string& separator)
{
    std::vector<std::string> out;
    std::size_t from = 0;
    // The step moves `from` past the separator just found; after the loop it marks the start of
    // the last piece.
    for (std::size_t at; (at = text.find(separator, from)) != std::string::npos; from = at + separator.size())
        out.push_back(text.substr(from, at - from));
    out.push_back(text.substr(from));
    return out;
}

TEST(ProjectConfiguration, SaysWhatTheComposedImageHolds)
{
    const Configuration c = fixtureProject();
    EXPECT_EQ(asBytes(c.image), composedImage(kFixture));
    EXPECT_EQ(c.name, "collisions");
    EXPECT_EQ(dottedOctets(c.settings.IpAddress), "10.0.0.7");
    EXPECT_FALSE(c.gatewayInUse());
    ASSERT_EQ(c.slaves.size(), 3u);
    EXPECT_EQ(c.slaves[0].mnemonic, "Valve island, \"A\" & <co>");
    EXPECT_EQ(c.slaves[0].positions[ByteDirection::Input], (std::vector<std::int32_t> { 4, kNotPlaced, 0 }));
    EXPECT_EQ(c.slaves[1].positions[ByteDirection::Input], (std::vector<std::int32_t> { 0, 9 }));
    EXPECT_EQ(c.slaves[1].positions[ByteDirection::Output], (std::vector<std::int32_t> { 1, 3 }));
    EXPECT_EQ(c.slaves[1].inputStart, 3);
    EXPECT_EQ(c.slaves[0].byteMnemonic(ByteDirection::Input, 2), "count, low");

    // The image alone places the same bytes, without the mnemonics.
    TempDir scratch;
    writeFile(scratch / "bank.bin", asBytes(c.image));
    const ConfigurationLoad image = loadImageConfiguration(scratch / "bank.bin");
    ASSERT_FALSE(image.error) << *image.error;
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(
            image.configuration.slaves[i].positions[ByteDirection::Input], c.slaves[i].positions[ByteDirection::Input])
            << i;
        EXPECT_EQ(image.configuration.slaves[i].positions[ByteDirection::Output],
            c.slaves[i].positions[ByteDirection::Output])
            << i;
        EXPECT_EQ(image.configuration.slaves[i].mnemonic, "");
    }
}

TEST(ProjectConfiguration, ErrorsAreTheComposersAndWithoutSettingsFileTheImageDefaultsAreReported)
{
    TempDir project;
    fs::copy(kFixture, project.path());
    writeFile(project / "DefOffset.xml", "<Define_Offset><Nodo_DNET><ByteIN/></Nodo_DNET></Define_Offset>");
    auto composer = std::make_unique<ImageComposer>();
    const ErrorText composeError = composer->composeImage(project.path());
    ASSERT_TRUE(composeError);
    EXPECT_EQ(loadProjectConfiguration(project.path()).error, composeError);

    fs::remove(project / "DefOffset.xml");
    fs::remove(project / "pargen.xml");
    const ConfigurationLoad load = loadProjectConfiguration(project.path());
    ASSERT_FALSE(load.error);
    const std::vector<Problem> problems = findProblems(load.configuration);
    ASSERT_FALSE(problems.empty());
    EXPECT_EQ(problems.front().kind, Problem::Kind::Settings);
    EXPECT_EQ(load.configuration.settings.EthInputSize, 0u);
}

// Everything a project's reading keeps, as text: the composer's error or the
// image, the slaves' positions and mnemonics and the readers' notes, and the
// offset map as loadOffsets reads it.
std::string projectReading(const std::string& folder)
{
    std::string out;
    const ConfigurationLoad load = loadProjectConfiguration(folder);
    if (load.error)
        return "error: " + *load.error;
    const Configuration& c = load.configuration;
    out += asBytes(c.image);
    for (const ConfiguredSlave& slave : c.slaves) {
        for (const ByteDirection direction : kByteDirections) {
            out += "\n" + std::string(directionName(direction)) + ":";
            for (std::size_t b = 0; b < slave.positions[direction].size(); ++b)
                out += " " + std::to_string(slave.positions[direction][b]) + "/"
                    + std::string(slave.byteMnemonic(direction, b));
        }
    }
    for (const std::string& note : c.readerNotes)
        out += "\nnote: " + note;
    const OffsetsLoad offsets = loadOffsets(folder + "/DefOffset.xml", loadSlaves(folder).map);
    out += "\nloadOffsets: " + offsets.error.value_or("");
    for (const SlaveOffsets& record : offsets.map) {
        for (const ByteDirection direction : kByteDirections) {
            for (std::size_t b = 0; b < byteCount(record, direction); ++b)
                out += " " + offsetTexts(record, direction).text(b) + "/"
                    + std::string(mnemonicTexts(record, direction)[b]);
        }
    }
    return out;
}

// Rows that repeat the row before byte for byte are read at once; they give
// what the same rows give read one by one (a line end after each).
TEST(ProjectConfiguration, RowsThatCopyTheRowBeforeReadAsRowsOneByOne)
{
    const auto rows = [](std::size_t count, const std::string& row) {
        std::string text;
        for (std::size_t i = 0; i < count; ++i)
            text += row;
        return text;
    };
    const std::string none = "<row Offset=\"None\" Mnemonic=\"\"/>";
    const struct {
        const char* what;
        std::string slaves;
        std::string map;
    } cases[] = {
        { "unplaced, placed on one position, named, and beyond the count",
            SlaveListXml({ { "3", "40", "30", "" }, { "4", "2", "2", "" } }).text(),
            OffsetMapXml()
                .raw("<Nodo_DNET><ByteIN>" + rows(5, none) + rows(4, "<row Offset=\"5\" Mnemonic=\"\"/>")
                    + rows(3, "<row Offset=\"None\" Mnemonic=\"x\"/>") + rows(30, none) + "</ByteIN><ByteOUT>"
                    + rows(3, "<row Offset=\"7\" Mnemonic=\"\"/>") + rows(40, none) + "</ByteOUT></Nodo_DNET>")
                .raw("<Nodo_DNET><ByteIN>" + rows(9, none) + "</ByteIN><ByteOUT>"
                    + rows(2, "<row Offset=\"abc\" Mnemonic=\"\"/>") + "</ByteOUT></Nodo_DNET>")
                .text() },
        { "without their mnemonic", SlaveListXml({ { "3", "6", "1", "" } }).text(),
            OffsetMapXml()
                .raw("<Nodo_DNET><ByteIN>" + none + rows(5, "<row Offset=\"None\"/>") + "</ByteIN><ByteOUT>" + none
                    + "</ByteOUT></Nodo_DNET>")
                .text() },
        { "without their offset", SlaveListXml({ { "3", "6", "1", "" } }).text(),
            OffsetMapXml()
                .raw("<Nodo_DNET><ByteIN>" + none + rows(5, "<row Mnemonic=\"\"/>") + "</ByteIN><ByteOUT>" + none
                    + "</ByteOUT></Nodo_DNET>")
                .text() },
        { "more placed bytes than the image holds", SlaveListXml({ { "3", "600", "0", "" } }).text(),
            OffsetMapXml()
                .raw("<Nodo_DNET><ByteIN>" + rows(600, "<row Offset=\"1\" Mnemonic=\"\"/>")
                    + "</ByteIN><ByteOUT/></Nodo_DNET>")
                .text() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir project;
        writeFile(project / "DNET_Net.xml", c.slaves);
        writeFile(project / "DefOffset.xml", c.map);
        const std::string copies = projectReading(project.path());
        std::string oneByOne = c.map;
        for (std::size_t at = 0; (at = oneByOne.find("/>", at)) != std::string::npos; at += 3)
            oneByOne.insert(at + 2, "\n");
        writeFile(project / "DefOffset.xml", oneByOne);
        EXPECT_EQ(copies, projectReading(project.path()));
    }
}

TEST(ProjectReport, CsvLineForLine)
{
    // Inputs come before outputs, each sorted by position and, where two bytes share one, by row:
    // slave 7 stands before slave 3 because it is in row 1. Bytes without a place are left out,
    // while position 9 beyond the array is listed. Quotes inside a field are doubled, and the
    // empty last entry proves that the final line ends with CR LF as well.
    const std::vector<std::string> expected = {
        "Direction,Position,Slave ID,Slave mnemonic,Byte,Byte mnemonic",
        "IN,0,7,\"Valve island, \"\"A\"\" & <co>\",2,\"count, low\"",
        "IN,0,3,,0,",
        "IN,4,7,\"Valve island, \"\"A\"\" & <co>\",0,status",
        "IN,9,3,,1,late",
        "OUT,0,7,\"Valve island, \"\"A\"\" & <co>\",0,open",
        "OUT,1,7,\"Valve island, \"\"A\"\" & <co>\",1,close",
        "OUT,1,3,,0,",
        "OUT,3,3,,1,",
        "",
    };
    EXPECT_EQ(lines(ioMapCsv(fixtureProject()), "\r\n"), expected);
}

// The two input bytes on position 0 are no problem: input bytes may share one.
TEST(ProjectReport, ProblemsNameEveryCollisionAndStrayByte)
{
    std::vector<std::string> found;
    for (const Problem& p : findProblems(fixtureProject()))
        found.push_back(std::string(problemKindName(p.kind)) + " " + p.text);
    const std::vector<std::string> expected = {
        "beyond-array Slave 3 (row 2) input byte 1 lies at position 9, beyond the 8-byte input array.",
        "output-collision Output collision at position 1: slave 7 (row 1) output byte 1 and slave 3 (row 2) output "
        "byte 0 share one output position.",
        "unplaced slave 7 (row 1): input byte 1 not placed",
        "unplaced slave 5 (row 3): input byte 0 not placed",
    };
    EXPECT_EQ(found, expected);
}

// A project written from a compact description: slave IDs, and per slave the
// offset texts of its input and output bytes.
struct TestSlave {
    int id = 0;
    // Texts rather than numbers, so a test can also write "None" or something that is no number.
    // The length of the list is the slave's byte count.
    std::vector<std::string> in;
    std::vector<std::string> out;
};

void writeProject(const std::string& folder, int inputSize, int outputSize, const std::vector<TestSlave>& slaves)
{
    fs::create_directories(folder);
    const std::string in = std::to_string(inputSize);
    const std::string out = std::to_string(outputSize);
    writeFile(folder + "/pargen.xml",
        SettingsXml({ { "Eth_IP1", "10" }, { "Eth_IP2", "0" }, { "Eth_IP3", "0" }, { "Eth_IP4", "7" },
                        { "Eth_SM1", "255" }, { "Eth_SM2", "255" }, { "Eth_SM3", "0" }, { "Eth_SM4", "0" },
                        { "Eth_GAT1", "10" }, { "Eth_GAT2", "0" }, { "Eth_GAT3", "0" }, { "Eth_GAT4", "1" },
                        { "Eth_EN_GAT", "1" }, { "Eth_PORT", "44818" }, { "Eth_NumByte_IN", in.c_str() },
                        { "Eth_NumByte_OUT", out.c_str() }, { "DNET_DEV_ID", "1" }, { "DNET_BAUD", "2" } })
            .text());
    SlaveListXml list;
    OffsetMapXml map;
    for (const TestSlave& s : slaves) {
        const std::string id = std::to_string(s.id);
        list.row({ id, std::to_string(s.in.size()), std::to_string(s.out.size()), "Drive " + id });
        // Each byte's mnemonic names it: "in-7-0".
        const auto mnemonics = [&id](const char* direction, std::size_t count) {
            std::vector<std::string> texts;
            for (std::size_t b = 0; b < count; ++b)
                texts.push_back(direction + id + "-" + std::to_string(b));
            return texts;
        };
        map.node(s.in, s.out, mnemonics("in-", s.in.size()), mnemonics("out-", s.out.size()));
    }
    writeFile(folder + "/DNET_Net.xml", list.text());
    writeFile(folder + "/DefOffset.xml", map.text());
}

// Consecutive offsets from `first`: offsets(3, 10) gives "10", "11", "12". A negative `first`
// gives "None" for each byte.
std::vector<std::string> offsets(std::size_t count, int first)
{
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < count; ++i)
        texts.push_back(first < 0 ? "None" : std::to_string(first + static_cast<int>(i)));
    return texts;
}

// A large installation: 60 slaves whose IDs differ from their rows, 8 input
// and 4 output bytes each, laid end to end in 500- and 250-byte arrays; the
// first slave's inputs are not placed and two output bytes share position 0.
constexpr int kLargeSlaves = 60;
// 7 and 64 have no common factor, so the 60 rows get 60 different IDs: row 1 gets 7, and row 10
// gets 70 % 64 = 6.
int largeSlaveId(int row0)
{
    return row0 * 7 % 64;
}

Configuration largeProject(const std::string& folder)
{
    std::vector<TestSlave> slaves;
    // Slave k takes inputs 8k to 8k + 7 and outputs 4k to 4k + 3. The last one ends at input 479
    // and output 239, which leaves the tails of both arrays free.
    for (int k = 0; k < kLargeSlaves; ++k)
        slaves.push_back({ largeSlaveId(k), offsets(8, k == 0 ? -1 : 8 * k), offsets(4, 4 * k) });
    // Moves the first output byte of the second row from position 4 to 0, where the first row's
    // byte already lies, so position 4 becomes free.
    slaves[1].out[0] = "0";
    writeProject(folder, 500, 250, slaves);
    ConfigurationLoad load = loadProjectConfiguration(folder);
    EXPECT_FALSE(load.error) << *load.error;
    return load.configuration;
}

TEST(ProjectReport, UnplacedAndStrayBytesAreOneLinePerSlaveAndDirectionAsRuns)
{
    TempDir scratch;
    // Nothing placed (120 input bytes), gaps in runs, and a slave placed in
    // full, partly beyond the 202-byte input array.
    std::vector<std::string> gaps = offsets(7, 10);
    gaps[1] = gaps[3] = gaps[4] = gaps[5] = "None";
    writeProject(scratch.path(), 202, 500,
        { { 5, offsets(120, -1), offsets(2, -1) }, { 9, gaps, { "x" } }, { 12, offsets(4, 200), offsets(1, 300) } });
    const ConfigurationLoad load = loadProjectConfiguration(scratch.path());
    ASSERT_FALSE(load.error) << *load.error;

    std::vector<std::string> found;
    for (const Problem& p : findProblems(load.configuration))
        found.push_back(p.text);
    const std::vector<std::string> expected = {
        "Slave 12 (row 3) input bytes 2\u20133 lie at positions 202 to 203, beyond the 202-byte input array.",
        "slave 5 (row 1): input bytes 0\u2013119 not placed",
        "slave 5 (row 1): output bytes 0\u20131 not placed",
        "slave 9 (row 2): input bytes 1, 3\u20135 not placed",
        "slave 9 (row 2): output byte 0 not placed",
    };
    EXPECT_EQ(found, expected);

    // The same runs, by number, for machines.
    const Json report = parseJson(reportJson(load.configuration));
    const Json& gapsProblem = report["problems"].items[3];
    EXPECT_EQ(gapsProblem["slaveId"].number, 9);
    EXPECT_EQ(gapsProblem["slaveRow"].number, 2);
    ASSERT_EQ(gapsProblem["bytes"].items.size(), 2u);
    EXPECT_EQ(gapsProblem["bytes"].items[1]["first"].number, 3);
    EXPECT_EQ(gapsProblem["bytes"].items[1]["last"].number, 5);
}

// The DeviceNet bus at the rate the image gives the gateway: the frames of
// each slave, the warnings, and a scan too slow for the connections among
// the problems.
TEST(ProjectReport, TheBusSectionGivesFramesWarningsAndCableLimits)
{
    TempDir scratch;
    std::vector<TestSlave> slaves;
    for (int k = 0; k < 64; ++k)
        slaves.push_back({ k, offsets(49, -1), offsets(49, -1) });
    writeProject(scratch.path(), 500, 500, slaves);
    // 125 kbit/s: 64 slaves of 7 fragments each way, up to 968 ms a scan.
    std::string settings = readFile(scratch / "pargen.xml");
    settings.replace(settings.find("<DNET_BAUD>2<"), 13, "<DNET_BAUD>0<");
    writeFile(scratch / "pargen.xml", settings);
    const ConfigurationLoad load = loadProjectConfiguration(scratch.path());
    ASSERT_FALSE(load.error) << *load.error;

    const Json report = parseJson(reportJson(load.configuration));
    const Json& bus = report["bus"];
    EXPECT_EQ(bus["baudRate"].number, 125000);
    EXPECT_EQ(bus["frames"].number, 64 * 14);
    EXPECT_EQ(bus["slaves"].items[63]["outputFrames"].items.size(), 7u);
    EXPECT_EQ(bus["warnings"].items.size(), 129u); // two fragmented messages a slave, and the scan
    EXPECT_TRUE(bus["warnings"].items.back()["problem"].boolean);
    bool busProblem = false;
    for (const Json& problem : report["problems"].items)
        busProblem = busProblem || problem["kind"].text == "bus";
    EXPECT_TRUE(busProblem);

    const std::string html = reportHtml(load.configuration);
    EXPECT_NE(html.find("<h2>DeviceNet bus</h2>"), std::string::npos);
    EXPECT_NE(html.find("Problem: Bus time per scan up to 967.7 ms at 125 kbit/s"), std::string::npos);
    EXPECT_NE(html.find("Cable limits at 125 kbit/s: thick trunk 500 m"), std::string::npos);
    EXPECT_NE(html.find("49 in 7 frames (8, 8, 8, 8, 8, 8, 8 bytes)"), std::string::npos);
}

// What a cell of the picture shows, read from the SVG alone.
struct Cell {
    std::string kind; // free, used, shared
    std::string fill;
    std::string stroke;
    std::string label; // the text drawn in the cell
    // Stays -1 when the cell carries no slave ID, as a free cell does.
    int slaveId = -1;
};

// Reads one array's cells back in order, so that the index in the result is the position in the
// array. Without the wanted div the expectation fails and the list comes back empty.
std::vector<Cell> cells(const pugi::xml_document& page, const char* id)
{
    const pugi::xml_node array = page.find_node([&](const pugi::xml_node& n) {
        return std::strcmp(n.name(), "div") == 0 && std::strcmp(n.attribute("id").value(), id) == 0;
    });
    EXPECT_TRUE(array) << id;
    std::vector<Cell> out;
    // The array may be drawn as several svg elements; their cells are counted on from one to the
    // next.
    for (const pugi::xml_node& svg : array.children("svg")) {
        EXPECT_STREQ(svg.attribute("xmlns").value(), "http://www.w3.org/2000/svg");
        for (const pugi::xml_node& g : svg.children("g")) {
            const std::string cls = g.attribute("class").value();
            // Other groups in the drawing are passed over; only a class that starts with "cell"
            // and a blank marks a position.
            if (cls.rfind("cell ", 0) != 0)
                continue;
            // The number written in the page must equal the count so far, which shows that no
            // position is left out, repeated or out of order.
            EXPECT_EQ(g.attribute("data-position").as_int(), static_cast<int>(out.size()));
            const pugi::xml_node rect = g.child("rect");
            // Dropping the first five characters turns "cell used" into "used".
            out.push_back({ cls.substr(5), rect.attribute("fill").value(), rect.attribute("stroke").value(),
                g.child("text").text().get(), g.attribute("data-slave-id").as_int(-1) });
        }
    }
    return out;
}

// An XML parser is stricter than a browser here: a tag left open makes the parse fail, and the
// offset in the message leads to the place.
pugi::xml_document parsedPage(const std::string& html)
{
    pugi::xml_document page;
    const pugi::xml_parse_result parsed = page.load_string(html.c_str(), pugi::parse_default | pugi::parse_doctype);
    EXPECT_TRUE(parsed) << parsed.description() << " at " << parsed.offset;
    return page;
}

TEST(ProjectReport, HtmlIsWellFormedSelfContainedXhtmlWithBothArraysDrawn)
{
    const Configuration c = fixtureProject();
    const std::string html = reportHtml(c);
    const pugi::xml_document page = parsedPage(html);
    EXPECT_STREQ(page.document_element().attribute("xmlns").value(), "http://www.w3.org/1999/xhtml");

    // Nothing is fetched and nothing runs.
    EXPECT_FALSE(page.find_node([](const pugi::xml_node& n) {
        return std::strcmp(n.name(), "script") == 0 || std::strcmp(n.name(), "link") == 0 || n.attribute("src")
            || n.attribute("href");
    }));

    const std::vector<Cell> inputs = cells(page, "input-array");
    const std::vector<Cell> outputs = cells(page, "output-array");
    ASSERT_EQ(inputs.size(), 8u); // one cell per position of the 8-byte array: position 9 is not drawn
    ASSERT_EQ(outputs.size(), 6u);
    // Cells carry the slave's ID (7 is row 1, 3 is row 2), shared ones a red frame and cross.
    const auto expectCell = [](const Cell& cell, const char* kind, int slaveId) {
        EXPECT_EQ(cell.kind, kind);
        EXPECT_EQ(cell.slaveId, slaveId);
        EXPECT_EQ(cell.fill, slaveId >= 0 ? colourText(slaveColour(static_cast<unsigned>(slaveId))) : "#ffffff");
        EXPECT_EQ(cell.stroke == "#c00000", std::string(kind) == "shared");
        EXPECT_EQ(cell.label,
            std::string(kind) == "shared" ? "\u00d7"
                : slaveId >= 0            ? std::to_string(slaveId)
                                          : std::string());
    };
    expectCell(inputs[0], "shared", 7);
    expectCell(inputs[1], "free", -1);
    expectCell(inputs[4], "used", 7);
    expectCell(inputs[7], "free", -1);
    expectCell(outputs[0], "used", 7);
    expectCell(outputs[1], "shared", 7);
    expectCell(outputs[3], "used", 3);
    EXPECT_NE(colourText(slaveColour(7)), colourText(slaveColour(3)));
    EXPECT_NE(colourText(slaveColour(3)), colourText(slaveColour(5)));

    // The settings, the escaped mnemonic, the problems and the image's digest.
    EXPECT_NE(html.find("<td>10.0.0.7</td>"), std::string::npos);
    EXPECT_NE(html.find("<td>not in use</td>"), std::string::npos);
    EXPECT_NE(html.find("<td>250 kbit/s</td>"), std::string::npos);
    EXPECT_NE(html.find("Valve island, &quot;A&quot; &amp; &lt;co&gt;"), std::string::npos);
    const pugi::xml_node problems = page.find_node(
        [](const pugi::xml_node& n) { return std::strcmp(n.attribute("class").value(), "problems") == 0; });
    EXPECT_EQ(std::distance(problems.children("li").begin(), problems.children("li").end()), 4);
    EXPECT_NE(html.find(sha256Of(composedImage(kFixture))), std::string::npos);
    EXPECT_NE(html.find("<td>2508 (0x000009CC)</td>"), std::string::npos);

    // The browser refuses any load and any script, should one slip in.
    EXPECT_NE(html.find("content=\"default-src 'none'; style-src 'unsafe-inline'\""), std::string::npos);
}

TEST(ProjectReport, PictureLabelsAndColoursFollowTheSlaveIdInEveryCell)
{
    TempDir scratch;
    const Configuration c = largeProject(scratch / "large");
    const pugi::xml_document page = parsedPage(reportHtml(c));
    const std::vector<Cell> inputs = cells(page, "input-array");
    const std::vector<Cell> outputs = cells(page, "output-array");
    ASSERT_EQ(inputs.size(), 500u);
    ASSERT_EQ(outputs.size(), 250u);
    for (std::size_t position = 0; position < inputs.size(); ++position) {
        const std::size_t row0 = position / 8;
        const bool used = row0 > 0 && row0 < kLargeSlaves;
        const int id = used ? largeSlaveId(static_cast<int>(row0)) : -1;
        const Cell& cell = inputs[position];
        EXPECT_EQ(cell.kind, used ? "used" : "free") << position;
        EXPECT_EQ(cell.label, used ? std::to_string(id) : "") << position;
        EXPECT_EQ(cell.fill, used ? colourText(slaveColour(static_cast<unsigned>(id))) : "#ffffff") << position;
    }
    for (std::size_t position = 1; position < outputs.size(); ++position) {
        const bool used = position < 4 * kLargeSlaves && position != 4; // slave 7's first byte lies at 0
        const int id = used ? largeSlaveId(static_cast<int>(position / 4)) : -1;
        EXPECT_EQ(outputs[position].label, used ? std::to_string(id) : "") << position;
        EXPECT_EQ(outputs[position].fill, used ? colourText(slaveColour(static_cast<unsigned>(id))) : "#ffffff")
            << position;
    }
    EXPECT_EQ(outputs[0].kind, "shared");
    EXPECT_EQ(outputs[0].stroke, "#c00000");
    EXPECT_EQ(outputs[0].label, "\u00d7");

    // Neighbouring IDs differ in colour; an ID keeps its colour whatever its row.
    for (unsigned id = 0; id + 1 < 64; ++id)
        EXPECT_NE(colourText(slaveColour(id)), colourText(slaveColour(id + 1))) << id;
}

TEST(ProjectReport, NamesEachProjectFileByDigestAndSameFilesGiveTheSameBytes)
{
    TempDir scratch;
    fs::copy(kFixture, scratch / "collisions");
    const std::string folder = scratch / "collisions";
    const Configuration c = loadProjectConfiguration(folder).configuration;
    const std::string html = reportHtml(c);
    const Json report = parseJson(reportJson(c));
    const char* names[] = { "pargen.xml", "DNET_Net.xml", "DefOffset.xml" };
    ASSERT_EQ(report["projectFiles"].items.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string bytes = readFile(folder + "/" + names[i]);
        const Json& file = report["projectFiles"].items[i];
        EXPECT_EQ(file["name"].text, names[i]);
        EXPECT_EQ(file["size"].number, static_cast<double>(bytes.size()));
        EXPECT_EQ(file["sha256"].text, sha256Of(bytes));
        EXPECT_NE(html.find("<tr><td>" + std::string(names[i]) + "</td><td class=\"number\">"
                      + std::to_string(bytes.size()) + " bytes</td><td><code>" + sha256Of(bytes) + "</code>"),
            std::string::npos)
            << names[i];
    }

    // No date or time: touched files read again give the same report.
    fs::last_write_time(folder + "/pargen.xml", fs::last_write_time(folder + "/pargen.xml") + std::chrono::hours(1));
    const Configuration again = loadProjectConfiguration(folder).configuration;
    EXPECT_EQ(reportHtml(again), html);
    EXPECT_EQ(reportJson(again), reportJson(c));

    // A missing file is named as such, and an image has none.
    fs::remove(folder + "/pargen.xml");
    const Json without = parseJson(reportJson(loadProjectConfiguration(folder).configuration));
    EXPECT_FALSE(without["projectFiles"].items[0]["present"].boolean);
    EXPECT_EQ(without["projectFiles"].items[0]["sha256"].type, Json::Type::Null);
    EXPECT_NE(reportHtml(loadProjectConfiguration(folder).configuration)
                  .find("<tr><td>pargen.xml</td><td colspan=\"2\">not present</td></tr>"),
        std::string::npos);
    writeFile(scratch / "bank.bin", asBytes(c.image));
    EXPECT_TRUE(loadImageConfiguration(scratch / "bank.bin").configuration.projectFiles.empty());
}

// The texts of the h2 and h3 headings, used to recognise a heading that is the last line of a
// printed page. Only the first piece of text in a heading is taken.
std::vector<std::string> headingsOf(const std::string& html)
{
    const pugi::xml_document page = parsedPage(html);
    std::vector<std::string> headings;
    for (const pugi::xpath_node& h : page.select_nodes("//*[local-name()='h2' or local-name()='h3']"))
        headings.push_back(h.node().text().get());
    return headings;
}

// The page with a size of paper chosen, as in the print dialog.
std::string onPaper(const std::string& html, const char* size)
{
    std::string printed = html;
    // Put at the very end of the head, after the page's own styles, because a later rule wins over
    // an earlier one of the same weight. The page must contain a closing head tag, or the insert
    // throws.
    printed.insert(printed.find("</head>"), std::string("<style>@page { size: ") + size + "; }</style>\n");
    return printed;
}

// A line of a printed picture: its first position, then the labels of its
// cells (IDs or the cross), one blank apart; its first position, or -1.
long pictureLineStart(const std::string& line)
{
    // Counts the digits from `at` on; 0 means there are none, also at the end of the line.
    const auto digitsAt = [&](std::size_t at) {
        std::size_t end = at;
        while (end < line.size() && line[end] >= '0' && line[end] <= '9')
            ++end;
        return end - at;
    };
    // The multiplication sign in UTF-8, two bytes that are measured as one label.
    const std::string cross = "\xC3\x97";
    const std::size_t first = digitsAt(0);
    if (first == 0)
        return -1;
    for (std::size_t at = first; at < line.size();) {
        if (line[at] != ' ')
            return -1;
        ++at;
        std::size_t label = digitsAt(at);
        if (label == 0 && line.compare(at, cross.size(), cross) == 0)
            label = cross.size();
        if (label == 0)
            return -1;
        at += label;
    }
    return std::stol(line.substr(0, first));
}

// The lines of the printed array pictures, each with its page: a line is
// its first position (a multiple of kPictureColumns) followed by the labels
// of its cells, IDs or the cross. Returns the pages of each block of
// kPictureBlockPositions positions, input blocks first.
std::vector<std::vector<std::size_t>> pictureBlockPages(const std::vector<std::string>& pages)
{
    std::vector<std::vector<std::size_t>> blocks;
    long previous = -1;
    for (std::size_t page = 0; page < pages.size(); ++page) {
        for (const std::string& line : pageLines(pages[page])) {
            // Table rows hold words and are turned away here; a stray number such as 7 falls to
            // the test for a multiple of the column count.
            const long first = pictureLineStart(line);
            if (first < 0 || first % static_cast<long>(kPictureColumns) != 0)
                continue;
            if (first % static_cast<long>(kPictureBlockPositions) == 0 || first < previous)
                blocks.emplace_back();
            blocks.back().push_back(page);
            previous = first;
        }
    }
    return blocks;
}

// The printed report's pages, checked against its headings; the fixture of
// the real browser for the tests below.
class ReportInABrowser : public ::testing::Test {
protected:
    // Skipping here keeps the body of the test from running, so the tests may use m_browser
    // without checking it for null. The probe at the end tells a browser that cannot start on this
    // machine from a report that is at fault.
    void SetUp() override
    {
        const std::string executable = findOnPath({ "chromium", "chromium-browser" });
        if (executable.empty())
            GTEST_SKIP() << "chromium is not installed (scripts/test installs it when run as root)";
        if (findOnPath({ "pdftotext" }).empty() || findOnPath({ "pdfinfo" }).empty())
            GTEST_SKIP() << "poppler-utils is not installed (scripts/test installs it when run as root)";
        m_browser = std::make_unique<HeadlessChromium>(executable, m_scratch / "profile");
        const std::string failure = m_browser->startFailure(m_scratch.path());
        if (!failure.empty())
            GTEST_SKIP() << failure;
    }

    std::string write(const std::string& name, const std::string& html)
    {
        writeFile(m_scratch / name, html);
        return "file://" + m_scratch / name;
    }

    // The pages of the page printed; nothing may have been refused or logged.
    std::vector<std::string> print(const std::string& name, const std::string& html)
    {
        // The name serves both the HTML and the PDF, so two prints within one test need different
        // names.
        const std::string pdf = m_scratch / (name + ".pdf");
        const ProgramRun run = m_browser->printToPdf(write(name + ".html", html), pdf);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(consoleMessages(run.err), std::vector<std::string>()) << name;
        return pdfPageTexts(pdf);
    }

    TempDir m_scratch;
    std::unique_ptr<HeadlessChromium> m_browser;
};

TEST_F(ReportInABrowser, LoadsWithNothingRefusedAndNoScript)
{
    const std::string html = reportHtml(fixtureProject());
    const ProgramRun run = m_browser->dumpDom(write("report.html", html));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(consoleMessages(run.err), std::vector<std::string>());
    std::size_t count = 0;
    // Moving on by one character is enough to get past the match just counted. The blank after
    // "cell" in the pattern keeps other class names out.
    for (std::size_t at = 0; (at = run.out.find("class=\"cell ", at)) != std::string::npos; ++at)
        ++count;
    // Eight input cells and six output cells, the same as in the test that parses the HTML.
    EXPECT_EQ(count, 14u);
    EXPECT_NE(run.out.find("<title>Project report: collisions</title>"), std::string::npos);

    // The check itself: a stray image and a script are each refused, and the browser says so.
    std::string planted = html;
    // The report's own policy allows no image source and no script, so adding both at the end of
    // the body must give two messages.
    planted.insert(planted.find("</body>"), "<img src=\"logo.png\"/><script>document.title = \"ran\";</script>\n");
    const ProgramRun bad = m_browser->dumpDom(write("planted.html", planted));
    const std::vector<std::string> refused = consoleMessages(bad.err);
    // An ASSERT, because the next lines index both entries.
    ASSERT_EQ(refused.size(), 2u) << bad.err;
    EXPECT_NE(refused[0].find("logo.png"), std::string::npos);
    EXPECT_NE(refused[1].find("script"), std::string::npos);
    // The planted script would have set the title to "ran"; the unchanged title shows that it did
    // not run, beyond the log saying so.
    EXPECT_NE(bad.out.find("<title>Project report: collisions</title>"), std::string::npos);
}

TEST_F(ReportInABrowser, PrintsOnA4AndLetterWithHeadingsKeptAndHeadersRepeated)
{
    // The folder's name becomes the title in the footer, and its blank shows that such names get
    // through.
    const Configuration c = largeProject(m_scratch / "Plant 4");
    const std::string html = reportHtml(c);
    const std::vector<std::string> headings = headingsOf(html);
    ASSERT_GE(headings.size(), 8u);
    for (const char* paper : { "A4", "letter" }) {
        SCOPED_TRACE(paper);
        // The paper's name also names the files, so the second round does not write over the
        // first.
        const std::vector<std::string> pages = print(paper, onPaper(html, paper));
        // 720 placed bytes at some 50 table rows a page, the pictures of 750
        // positions, the slaves and the files: 18 pages of A4, 19 of Letter
        // here; not a page per section, nor half-empty pages.
        ASSERT_GE(pages.size(), 14u);
        // The two bounds guard against opposite faults: too few pages would mean lost content, too
        // many would mean needless page breaks.
        EXPECT_LE(pages.size(), 22u);
        EXPECT_EQ(printLayoutFaults(pages, headings, "Project report: Plant 4"), std::vector<std::string>());

        // Page 1 is full: settings and the start of the slave list.
        const std::string first = pages.front();
        EXPECT_NE(first.find("Gateway settings"), std::string::npos);
        // Drive 7 is in the second row of the slave list, so finding it shows that the list starts
        // on the first page instead of being pushed to the next.
        EXPECT_NE(first.find("Drive 7"), std::string::npos) << first;

        // Each picture block (five lines of 20 cells) whole on one page: the
        // 500 input positions in 5 blocks, the 250 output positions in 3.
        const std::vector<std::vector<std::size_t>> blocks = pictureBlockPages(pages);
        ASSERT_EQ(blocks.size(), 8u);
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            // The last block holds only output positions 200 to 249, which makes three lines: 200,
            // 220 and 240.
            EXPECT_EQ(blocks[b].size(), b == 7 ? 3u : 5u) << "block " << b;
            // All lines lie on one page exactly when the page of the first line occurs as often as
            // there are lines.
            EXPECT_EQ(std::count(blocks[b].begin(), blocks[b].end(), blocks[b].front()),
                static_cast<std::ptrdiff_t>(blocks[b].size()))
                << "block " << b << " is split across pages";
        }

        // Every page with rows of a map repeats the map's header row.
        for (std::size_t i = 0; i < pages.size(); ++i) {
            // These are the prefixes of the mnemonics writeProject gives to the bytes; the blank
            // before them is the gap between two columns.
            if (pages[i].find(" in-") != std::string::npos || pages[i].find(" out-") != std::string::npos) {
                EXPECT_NE(pages[i].find("Byte mnemonic"), std::string::npos) << "page " << i + 1;
            }
        }
        // The digests of the three files and the image.
        const std::string last = pages.back();
        for (const char* name : { "pargen.xml", "DNET_Net.xml", "DefOffset.xml" })
            EXPECT_NE(last.find(name), std::string::npos) << name;
    }
}

TEST_F(ReportInABrowser, LayoutCheckRejectsAHeadingLeftAtTheFootOfAPage)
{
    // A deliberately bad layout: a page break after every section heading.
    const Configuration c = fixtureProject();
    std::string bad = reportHtml(c);
    bad.insert(bad.find("</style>"), "h2 { break-after: page !important; }\n");
    const std::vector<std::string> pages = print("orphans", onPaper(bad, "A4"));
    const std::vector<std::string> faults = printLayoutFaults(pages, headingsOf(bad), "Project report: collisions");
    ASSERT_EQ(faults.size(), 8u) << ::testing::PrintToString(faults); // one per section
    EXPECT_EQ(faults.front(), "page 1 ends with the heading \"Gateway settings\"");
}

TEST(ProjectReport, JsonFitsItsSchema)
{
    const Json schema = parseJson(readFile(QS_REVIEW_SCHEMA_DIR "/report.schema.json"));
    const Json report = parseJson(reportJson(fixtureProject()));
    EXPECT_EQ(SchemaCheck(schema).check(report), std::vector<std::string>());

    EXPECT_EQ(report["schemaVersion"].number, kReportSchemaVersion);
    EXPECT_EQ(report["settings"]["port"].text, "44818");
    EXPECT_EQ(report["slaves"].items.size(), 3u);
    EXPECT_EQ(report["slaves"].items[0]["mnemonic"].text, "Valve island, \"A\" & <co>");
    EXPECT_EQ(report["inputMap"].items.size(), 4u);
    EXPECT_EQ(report["outputMap"].items[2]["slaveId"].number, 3);
    EXPECT_EQ(report["problems"].items[1]["kind"].text, "output-collision");
    EXPECT_EQ(report["image"]["sha256"].text, sha256Of(composedImage(kFixture)));

    // The checker itself catches a missing field and a wrong type.
    Json broken = report;
    broken.members.erase(broken.members.begin() + 2);
    broken.members[2].second.members[0].second.type = Json::Type::Number;
    EXPECT_EQ(SchemaCheck(schema).check(broken).size(), 2u);
}

} // namespace
