#include "ImageTestSupport.h"
#include "JsonCheck.h"

#include "image/ImageComposer.h"
#include "offsets/SlaveColour.h"
#include "review/Configuration.h"
#include "review/ProjectReport.h"
#include "review/Sha256.h"

#include <pugixml.hpp>

#include <cstring>
#include <memory>

using namespace qs;
using namespace qs::test;

namespace {

// Three slaves: input position 0 shared by two bytes, an input byte beyond
// the 8-byte array, output position 1 shared, unplaced bytes, and mnemonics
// that need escaping in every format.
const std::string kFixture = QS_FIXTURES_DIR "/collisions";

Configuration fixtureProject()
{
    ConfigurationLoad load = loadProjectConfiguration(kFixture);
    EXPECT_FALSE(load.error) << *load.error;
    return load.configuration;
}

std::string composedImage(const std::string& folder)
{
    auto composer = std::make_unique<ImageComposer>();
    EXPECT_FALSE(composer->composeImage(folder));
    return asBytes(composer->image());
}

std::vector<std::string> lines(const std::string& text, const std::string& separator)
{
    std::vector<std::string> out;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(separator, from)) != std::string::npos; from = at + separator.size())
        out.push_back(text.substr(from, at - from));
    out.push_back(text.substr(from));
    return out;
}

TEST(Sha256, KnownDigests)
{
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256Hex(std::string(1000000, 'a')), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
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
    TempFolder scratch;
    writeText(scratch / "bank.bin", asBytes(c.image));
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
    TempFolder project;
    fs::copy(kFixture, project.path());
    writeText(project / "DefOffset.xml", "<Define_Offset><Nodo_DNET><ByteIN/></Nodo_DNET></Define_Offset>");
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

TEST(ProjectReport, CsvLineForLine)
{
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

TEST(ProjectReport, ProblemsNameEveryCollisionOverlapAndStrayByte)
{
    std::vector<std::string> found;
    for (const Problem& p : findProblems(fixtureProject()))
        found.push_back(std::string(problemKindName(p.kind)) + " " + p.text);
    const std::vector<std::string> expected = {
        "input-overlap Input overlap at position 0: slave 7 (row 1) input byte 2 and slave 3 (row 2) input byte 0 "
        "share one input position.",
        "beyond-array Slave 3 (row 2) input byte 1 lies at position 9, beyond the 8-byte input array.",
        "output-collision Output collision at position 1: slave 7 (row 1) output byte 1 and slave 3 (row 2) output "
        "byte 0 share one output position.",
        "unplaced Slave 7 (row 1): 1 of 3 input bytes not placed (byte 1).",
        "unplaced Slave 5 (row 3): 1 of 1 input byte not placed (byte 0).",
    };
    EXPECT_EQ(found, expected);
}

// What a cell of the picture shows.
struct Cell {
    std::string kind; // free, used, shared
    std::string fill;
    std::string stroke;
    int slaveRow = 0;
};

std::vector<Cell> cells(const pugi::xml_document& page, const char* id)
{
    const pugi::xml_node svg = page.find_node([&](const pugi::xml_node& n) {
        return std::strcmp(n.name(), "svg") == 0 && std::strcmp(n.attribute("id").value(), id) == 0;
    });
    EXPECT_TRUE(svg) << id;
    EXPECT_STREQ(svg.attribute("xmlns").value(), "http://www.w3.org/2000/svg");
    std::vector<Cell> out;
    for (const pugi::xml_node& rect : svg.children("rect")) {
        const std::string cls = rect.attribute("class").value();
        if (cls.rfind("cell ", 0) != 0)
            continue;
        EXPECT_EQ(rect.attribute("data-position").as_int(), static_cast<int>(out.size()));
        out.push_back({ cls.substr(5), rect.attribute("fill").value(), rect.attribute("stroke").value(),
            rect.attribute("data-slave-row").as_int() });
    }
    return out;
}

TEST(ProjectReport, HtmlIsWellFormedSelfContainedXhtmlWithBothArraysDrawn)
{
    const Configuration c = fixtureProject();
    const std::string html = reportHtml(c);
    pugi::xml_document page;
    const pugi::xml_parse_result parsed = page.load_string(html.c_str(), pugi::parse_default | pugi::parse_doctype);
    ASSERT_TRUE(parsed) << parsed.description() << " at " << parsed.offset;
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
    const auto expectCell = [](const Cell& cell, const char* kind, int slaveRow) {
        EXPECT_EQ(cell.kind, kind);
        EXPECT_EQ(cell.slaveRow, slaveRow);
        // A slave's cells have the colour of its ID, as on the Map page: rows 1 to 3 hold IDs 7, 3 and 5.
        const unsigned idOfRow[] = { 0, 7, 3, 5 };
        EXPECT_EQ(cell.fill, slaveRow ? colourText(slaveColour(idOfRow[slaveRow])) : "#ffffff");
        EXPECT_EQ(cell.stroke == "#c00000", std::string(kind) == "shared");
    };
    expectCell(inputs[0], "shared", 1);
    expectCell(inputs[1], "free", 0);
    expectCell(inputs[4], "used", 1);
    expectCell(inputs[7], "free", 0);
    expectCell(outputs[0], "used", 1);
    expectCell(outputs[1], "shared", 1);
    expectCell(outputs[3], "used", 2);
    EXPECT_NE(colourText(slaveColour(7)), colourText(slaveColour(3)));
    EXPECT_NE(colourText(slaveColour(3)), colourText(slaveColour(5)));

    // The settings, the escaped mnemonic, the problems and the image's digest.
    EXPECT_NE(html.find("<td>10.0.0.7</td>"), std::string::npos);
    EXPECT_NE(html.find("<td>not in use</td>"), std::string::npos);
    EXPECT_NE(html.find("<td>250 kbit/s</td>"), std::string::npos);
    EXPECT_NE(html.find("Valve island, &quot;A&quot; &amp; &lt;co&gt;"), std::string::npos);
    const pugi::xml_node problems = page.find_node(
        [](const pugi::xml_node& n) { return std::strcmp(n.attribute("class").value(), "problems") == 0; });
    EXPECT_EQ(std::distance(problems.children("li").begin(), problems.children("li").end()), 5);
    EXPECT_NE(html.find(sha256Hex(composedImage(kFixture))), std::string::npos);
    EXPECT_NE(html.find("<td>2508 (0x000009CC)</td>"), std::string::npos);
}

TEST(ProjectReport, HtmlInAHeadlessBrowser)
{
    const char* browsers[] = { "chromium", "chromium-browser", "google-chrome" };
    std::string browser;
    for (const char* name : browsers) {
        if (std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0)
            browser = name;
    }
    if (browser.empty())
        GTEST_SKIP() << "no headless browser engine installed; the page is checked as XHTML above";

    TempFolder scratch;
    writeText(scratch / "report.html", reportHtml(fixtureProject()));
    const std::string command = browser + " --headless --disable-gpu --no-sandbox --dump-dom 'file://"
        + scratch / "report.html" + "' >'" + scratch / "dom.html" + "' 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string dom = readBytes(scratch / "dom.html");
    std::size_t count = 0;
    for (std::size_t at = 0; (at = dom.find("class=\"cell ", at)) != std::string::npos; ++at)
        ++count;
    EXPECT_EQ(count, 14u);
}

TEST(ProjectReport, JsonFitsItsSchema)
{
    const Json schema = parseJson(readBytes(QS_REVIEW_SCHEMA_DIR "/report.schema.json"));
    const Json report = parseJson(reportJson(fixtureProject()));
    EXPECT_EQ(SchemaCheck(schema).check(report), std::vector<std::string>());

    EXPECT_EQ(report["schemaVersion"].number, kReportSchemaVersion);
    EXPECT_EQ(report["settings"]["port"].text, "44818");
    EXPECT_EQ(report["slaves"].items.size(), 3u);
    EXPECT_EQ(report["slaves"].items[0]["mnemonic"].text, "Valve island, \"A\" & <co>");
    EXPECT_EQ(report["inputMap"].items.size(), 4u);
    EXPECT_EQ(report["outputMap"].items[2]["slaveId"].number, 3);
    EXPECT_EQ(report["problems"].items[2]["kind"].text, "output-collision");
    EXPECT_EQ(report["image"]["sha256"].text, sha256Hex(composedImage(kFixture)));

    // The checker itself catches a missing field and a wrong type.
    Json broken = report;
    broken.members.erase(broken.members.begin() + 2);
    broken.members[2].second.members[0].second.type = Json::Type::Number;
    EXPECT_EQ(SchemaCheck(schema).check(broken).size(), 2u);
}

} // namespace
