#include "ImageTestSupport.h"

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
