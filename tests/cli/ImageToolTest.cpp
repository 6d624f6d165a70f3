#include "ImageTestSupport.h"
#include "JsonCheck.h"

#include "cli/ImageTool.h"
#include "image/ImageComposer.h"

#include <sys/wait.h>

#include <memory>

using namespace qs;
using namespace qs::test;

namespace {

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

std::string shellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs the built program, as a batch job would.
ToolRun runTool(const std::vector<std::string>& args)
{
    TempFolder capture;
    std::string command = shellQuoted(QS_IMAGE_TOOL);
    for (const std::string& arg : args)
        command += " " + shellQuoted(arg);
    command += " >" + shellQuoted(capture / "out") + " 2>" + shellQuoted(capture / "err") + " </dev/null";
    const int raw = std::system(command.c_str());
    ToolRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = readBytes(capture / "out");
    run.err = readBytes(capture / "err");
    return run;
}

class ImageToolTest : public ::testing::Test {
protected:
    void SetUp() override { fs::copy(QS_IMAGE_FIXTURES_DIR "/example", m_project.path()); }

    TempFolder m_project;
};

TEST_F(ImageToolTest, ComposeWritesWhatUpdateDeviceWrites)
{
    TempFolder viaApi;
    fs::copy(QS_IMAGE_FIXTURES_DIR "/example", viaApi.path());
    auto composer = std::make_unique<ImageComposer>();
    composer->composeImage(viaApi.path());
    composer->saveImage(viaApi.path());
    const std::string expected = readBytes(viaApi / "bin/bank.bin");
    ASSERT_EQ(expected.size(), kImageSize);

    const ToolRun byDefault = runTool({"compose", m_project.path() + "/"});
    EXPECT_EQ(byDefault.status, kToolSuccess) << byDefault.err;
    EXPECT_EQ(readBytes(m_project / "bin/bank.bin"), expected);

    const ToolRun toFile = runTool({"compose", m_project.path(), "-o", m_project / "copy.bin"});
    EXPECT_EQ(toFile.status, kToolSuccess) << toFile.err;
    EXPECT_EQ(readBytes(m_project / "copy.bin"), expected);
}

TEST_F(ImageToolTest, ComposeErrorWritesNothing)
{
    writeText(m_project / "bin/bank.bin", "previous image");
    writeText(m_project / "DefOffset.xml", "<Define_Offset><Nodo_DNET><ByteIN/></Nodo_DNET></Define_Offset>");

    const ToolRun run = runTool({"compose", m_project.path()});
    EXPECT_EQ(run.status, kToolFailure);
    EXPECT_EQ(run.err, "qs20418-image: " + (m_project / "DefOffset.xml")
                           + ": Nodo_DNET 1 has no \"ByteOUT\" element.\n");
    EXPECT_EQ(readBytes(m_project / "bin/bank.bin"), "previous image");

    EXPECT_EQ(runTool({"compose", m_project.path(), "-o", m_project / "copy.bin"}).status, kToolFailure);
    EXPECT_FALSE(fs::exists(m_project / "copy.bin"));
}

TEST_F(ImageToolTest, InspectFindsAChangedSettingsByte)
{
    ASSERT_EQ(runTool({"compose", m_project.path()}).status, kToolSuccess);
    const ToolRun sound = runTool({"inspect", m_project / "bin/bank.bin"});
    EXPECT_EQ(sound.status, kToolSuccess) << sound.out;
    EXPECT_NE(sound.out.find("The image is sound."), std::string::npos);

    std::string bytes = readBytes(m_project / "bin/bank.bin");
    bytes[6272] = 34; // the device ID
    writeText(m_project / "bad.bin", bytes);
    const ToolRun bad = runTool({"inspect", m_project / "bad.bin"});
    EXPECT_EQ(bad.status, kToolFailure);
    EXPECT_NE(bad.out.find("Checksum mismatch"), std::string::npos) << bad.out;
    EXPECT_NE(bad.err.find("is not a sound configuration image: Checksum mismatch"), std::string::npos) << bad.err;

    const ToolRun json = runTool({"inspect", "--json", m_project / "bad.bin"});
    EXPECT_EQ(json.status, kToolFailure);
    EXPECT_EQ(json.out.rfind("{\n  \"sound\": false,", 0), 0u) << json.out;
}

TEST_F(ImageToolTest, ReportGoesToStandardOutputOrReplacesTheFile)
{
    const ToolRun html = runTool({"report", m_project.path()});
    EXPECT_EQ(html.status, kToolSuccess) << html.err;
    EXPECT_EQ(html.out.rfind("<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"", 0), 0u);
    EXPECT_NE(html.out.find("<h1>Project report: "), std::string::npos);

    const ToolRun csv = runTool({"report", "--format", "csv", m_project.path()});
    EXPECT_EQ(csv.status, kToolSuccess) << csv.err;
    EXPECT_EQ(csv.out.rfind("Direction,Position,Slave ID,Slave mnemonic,Byte,Byte mnemonic\r\nIN,0,7,", 0), 0u)
        << csv.out;

    writeText(m_project / "map.csv", "an older export");
    const ToolRun toFile = runTool({"report", m_project.path(), "--format=csv", "-o", m_project / "map.csv"});
    EXPECT_EQ(toFile.status, kToolSuccess) << toFile.err;
    EXPECT_EQ(toFile.out, "");
    EXPECT_EQ(readBytes(m_project / "map.csv"), csv.out);
    EXPECT_FALSE(fs::exists(m_project / "bin")) << "a report composes in memory only";
}

TEST_F(ImageToolTest, BrokenProjectGivesComposesMessageAndNothingIsWritten)
{
    writeText(m_project / "DefOffset.xml", "<Define_Offset><Nodo_DNET><ByteIN/></Nodo_DNET></Define_Offset>");
    writeText(m_project / "report.html", "previous report");
    const ToolRun compose = runTool({"compose", m_project.path()});
    ASSERT_EQ(compose.status, kToolFailure);

    for (const char* format : {"html", "csv", "json"}) {
        const ToolRun report = runTool({"report", m_project.path(), "--format", format, "-o", m_project / "report.html"});
        EXPECT_EQ(report.status, kToolFailure) << format;
        EXPECT_EQ(report.err, compose.err) << format;
        EXPECT_EQ(readBytes(m_project / "report.html"), "previous report") << format;
        EXPECT_EQ(runTool({"report", m_project.path(), "--format", format}).out, "") << format;
    }

    TempFolder good;
    fs::copy(QS_IMAGE_FIXTURES_DIR "/example", good.path());
    const ToolRun diff = runTool({"diff", good.path(), m_project.path()});
    EXPECT_EQ(diff.status, kDiffTrouble);
    EXPECT_EQ(diff.err, compose.err);
    EXPECT_EQ(diff.out, "");
    EXPECT_EQ(runTool({"diff", m_project / "nothing.bin", good.path()}).status, kDiffTrouble);
    EXPECT_EQ(runTool({"diff", m_project / "report.html", good.path()}).err,
              "qs20418-image: \"" + m_project / "report.html"
                  + "\" is not a configuration image: The image holds 15 bytes; a configuration image holds "
                    "exactly 8192.\n");

    const ToolRun unwritable = runTool({"report", good.path(), "-o", m_project / "no/such/folder/report.html"});
    EXPECT_EQ(unwritable.status, kToolFailure);
    EXPECT_NE(unwritable.err.find("no/such/folder/report.html"), std::string::npos) << unwritable.err;
}

TEST_F(ImageToolTest, DiffExitsLikeDiffAndItsJsonFitsItsSchema)
{
    ASSERT_EQ(runTool({"compose", m_project.path()}).status, kToolSuccess);
    const ToolRun same = runTool({"diff", m_project.path(), m_project / "bin/bank.bin"});
    EXPECT_EQ(same.status, kDiffEqual) << same.out << same.err;
    EXPECT_EQ(same.out, "");

    TempFolder changed;
    fs::copy(QS_IMAGE_FIXTURES_DIR "/example", changed.path());
    writeText(changed / "DNET_Net.xml",
              "<DNET_Net><row ID=\"7\" NB_IN=\"3\" NB_OUT=\"2\" Mnemonic=\"Valve island\"/>"
              "<row ID=\"5\" NB_IN=\"1\" NB_OUT=\"0\" Mnemonic=\"Sensor\"/></DNET_Net>");
    const ToolRun text = runTool({"diff", m_project.path(), changed.path()});
    EXPECT_EQ(text.status, kDiffDiffer) << text.err;
    EXPECT_NE(text.out.find("Slaves\n  slave 3 removed from row 2"), std::string::npos) << text.out;

    const ToolRun json = runTool({"diff", "--json", m_project / "bin/bank.bin", changed.path()});
    EXPECT_EQ(json.status, kDiffDiffer) << json.err;
    const Json schema = parseJson(readBytes(QS_REVIEW_SCHEMA_DIR "/diff.schema.json"));
    const Json document = parseJson(json.out);
    EXPECT_EQ(SchemaCheck(schema).check(document), std::vector<std::string>());
    EXPECT_FALSE(document["equal"].boolean);
    EXPECT_EQ(document["a"]["kind"].text, "image");
    const Json& moved = document["changes"].items.back();
    EXPECT_EQ(moved["slaveId"].number, 5);
    EXPECT_EQ(moved["positionA"].type, Json::Type::Null);
    EXPECT_EQ(moved["positionB"].number, 1);

    const ToolRun equalJson = runTool({"diff", "--json", m_project.path(), m_project.path()});
    EXPECT_EQ(equalJson.status, kDiffEqual);
    EXPECT_EQ(SchemaCheck(schema).check(parseJson(equalJson.out)), std::vector<std::string>());
}

TEST(ImageToolUsage, HelpAndUsageErrors)
{
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* inOut;
        const char* inErr;
    };
    const Case cases[] = {
        {{"--help"}, kToolSuccess, "compose PROJECT_DIR [-o FILE]", ""},
        {{"compose", "--help"}, kToolSuccess, "Exit status: 0 when the image is written", ""},
        {{"inspect", "-h"}, kToolSuccess, "--json", ""},
        {{"--version"}, kToolSuccess, "qs20418-image 1.004\n", ""},
        {{}, kToolUsage, "", "no command given"},
        {{"build"}, kToolUsage, "", "unknown command build"},
        {{"compose"}, kToolUsage, "", "no project folder given"},
        {{"compose", "a", "b"}, kToolUsage, "", "only one project folder"},
        {{"compose", "a", "-o"}, kToolUsage, "", "option -o needs a file name"},
        {{"inspect", "x.bin", "--yaml"}, kToolUsage, "", "unknown option --yaml"},
        {{"inspect"}, kToolUsage, "", "no image file given"},
        {{"--help"}, kToolSuccess, "report PROJECT_DIR [--format html|csv|json] [-o FILE]", ""},
        {{"--help"}, kToolSuccess, "diff A B [--json]", ""},
        {{"report", "--help"}, kToolSuccess, "--format csv", ""},
        {{"diff", "-h"}, kToolSuccess, "Exit status: 0 when A and B", ""},
        {{"report"}, kToolUsage, "", "no project folder given"},
        {{"report", "a", "--format", "pdf"}, kToolUsage, "", "unknown format pdf"},
        {{"report", "a", "--format"}, kToolUsage, "", "option --format needs a format"},
        {{"report", "a", "-o", ""}, kToolUsage, "", "the output file name is empty"},
        {{"report", "/nonexistent/project"}, kToolFailure, "", "\"/nonexistent/project\" is not a folder"},
        {{"diff", "a"}, kDiffTrouble, "", "two projects or images are needed"},
        {{"diff", "a", "b", "c"}, kDiffTrouble, "", "two projects or images are needed"},
        {{"diff", "a", "b", "--yaml"}, kDiffTrouble, "", "unknown option --yaml"},
        {{"diff", "/nonexistent/a", "/nonexistent/b"}, kDiffTrouble, "", "neither a project folder nor an image"},
        {{"compose", "/nonexistent/project"}, kToolFailure, "", "\"/nonexistent/project\" is not a folder"},
        {{"inspect", "/nonexistent/bank.bin"}, kToolFailure, "", "Cannot open file \"/nonexistent/bank.bin\""},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(runImageTool(c.args, out, err), c.status) << err.str();
        EXPECT_NE(out.str().find(c.inOut), std::string::npos) << out.str();
        EXPECT_NE(err.str().find(c.inErr), std::string::npos) << err.str();
    }
    EXPECT_EQ(runTool({"inspect"}).status, kToolUsage);
}

} // namespace
