/*
 * Tests the qs20418-image program command by command: compose, inspect, report, diff, eds, plan,
 * handoff and place. Tests either go through runTool, which starts the built program in a shell
 * and captures its output in files, or call runImageTool in process, as the tables of usage errors
 * and place cases do. Each ImageToolTest works on its own copy of the example project, so it may
 * damage files freely. Many tests compose first, since bin/bank.bin exists only after that, and
 * then compare statuses, output and the bytes left on disk.
 */
#include "ImageTestSupport.h"
#include "JsonCheck.h"
#include "ProjectBuilder.h"
#include "ProjectXml.h"
#include "TextCheck.h"

#include "cli/ImageTool.h"
#include "common/Error.h"
#include "image/ImageComposer.h"
#include "offsets/Automap.h"
#include "offsets/OffsetProject.h"
#include "workspace/Workspace.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <thread>

#include <functional>
#include <memory>
#include <stdexcept>

using namespace qs;
using namespace qs::test;

namespace {

// The status stays -1 for a run that did not end by a normal exit, so it equals none of the
// statuses the tests expect.
struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

// Quotes an argument for the shell, unlike qs::quoted, which forms names as the tool's messages
// show them. A quote inside the text closes the string, adds an escaped quote and reopens it, so
// it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs the built program, as a batch job would; `output` redirects its
// standard output elsewhere (">/dev/full", ">&-") instead of capturing it,
// and `environment` ("NAME=value") goes before the command.
ToolRun runTool(const std::vector<std::string>& args, const std::string& output = std::string(),
    const std::string& environment = std::string())
{
    // A new folder for each run keeps the captures of different runs apart, also where a test
    // holds several results and compares them.
    TempDir capture;
    // The environment text goes in front unquoted, because the shell must read it as an
    // assignment; a caller quotes the value itself. When it is empty only a leading space remains,
    // which the shell skips.
    std::string command = environment + " " + shellQuoted(QS_IMAGE_TOOL);
    for (const std::string& arg : args)
        command += " " + shellQuoted(arg);
    // A given redirection is pasted as it stands, for the shell has to act on it, and it takes the
    // place of the capture file. Standard error is captured in either case, so a test can still
    // read why writing failed.
    command += (output.empty() ? " >" + shellQuoted(capture / "out") : " " + output) + " 2>"
        + shellQuoted(capture / "err") + " </dev/null";
    const int raw = std::system(command.c_str());
    ToolRun run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = readFile(capture / "out");
    run.err = readFile(capture / "err");
    return run;
}

// Gives each test a fresh copy of the example project. fs::copy without the recursive option takes
// the files directly in the example folder and not the folders below it, so a test starts without
// a bin folder.
class ImageToolTest : public ::testing::Test {
protected:
    void SetUp() override { fs::copy(QS_IMAGE_FIXTURES_DIR "/example", m_project.path()); }

    TempDir m_project;
};

TEST_F(ImageToolTest, ComposeWritesWhatUpdateDeviceWrites)
{
    TempDir viaApi;
    fs::copy(QS_IMAGE_FIXTURES_DIR "/example", viaApi.path());
    // The expected image comes from the composer classes called directly, on a second copy of the
    // project, so the command line tool is compared with the code it shares with other callers and
    // not with a stored file.
    auto composer = std::make_unique<ImageComposer>();
    composer->composeImage(viaApi.path());
    composer->saveImage(viaApi.path());
    const std::string expected = readFile(viaApi / "bin/bank.bin");
    // Checked before the comparisons: were this file missing or cut short, two equally wrong
    // results could otherwise pass as equal.
    ASSERT_EQ(expected.size(), kImageSize);

    // The trailing slash is deliberate: a project folder may be named with one, and the image
    // still lands in its bin folder.
    const ToolRun byDefault = runTool({ "compose", m_project.path() + "/" });
    EXPECT_EQ(byDefault.status, kToolSuccess) << byDefault.err;
    EXPECT_EQ(readFile(m_project / "bin/bank.bin"), expected);

    const ToolRun toFile = runTool({ "compose", m_project.path(), "-o", m_project / "copy.bin" });
    EXPECT_EQ(toFile.status, kToolSuccess) << toFile.err;
    EXPECT_EQ(readFile(m_project / "copy.bin"), expected);
}

TEST_F(ImageToolTest, ComposeErrorWritesNothing)
{
    writeFile(m_project / "bin/bank.bin", "previous image");
    // The node has a ByteIN element but no ByteOUT, which the composer refuses. The message counts
    // nodes from 1, so this first one is Nodo_DNET 1.
    writeFile(m_project / "DefOffset.xml", "<Define_Offset><Nodo_DNET><ByteIN/></Nodo_DNET></Define_Offset>");

    const ToolRun run = runTool({ "compose", m_project.path() });
    EXPECT_EQ(run.status, kToolFailure);
    EXPECT_EQ(
        run.err, "qs20418-image: " + (m_project / "DefOffset.xml") + ": Nodo_DNET 1 has no \"ByteOUT\" element.\n");
    // An error found while composing must come before the output file is touched; the earlier
    // image is still there byte for byte.
    EXPECT_EQ(readFile(m_project / "bin/bank.bin"), "previous image");

    // With -o the same rule shows differently: there was no file before, so none may exist
    // afterwards, not even an empty one.
    EXPECT_EQ(runTool({ "compose", m_project.path(), "-o", m_project / "copy.bin" }).status, kToolFailure);
    EXPECT_FALSE(fs::exists(m_project / "copy.bin"));
}

TEST_F(ImageToolTest, InspectFindsAChangedSettingsByte)
{
    ASSERT_EQ(runTool({ "compose", m_project.path() }).status, kToolSuccess);
    const ToolRun sound = runTool({ "inspect", m_project / "bin/bank.bin" });
    EXPECT_EQ(sound.status, kToolSuccess) << sound.out;
    EXPECT_NE(sound.out.find("The image is sound."), std::string::npos);

    // One byte is changed behind the composer's back, without renewing the checksum that covers
    // it. The size stays right, so it is the checksum that inspect has to trip over.
    std::string bytes = readFile(m_project / "bin/bank.bin");
    bytes[6272] = 34; // the device ID
    writeFile(m_project / "bad.bin", bytes);
    const ToolRun bad = runTool({ "inspect", m_project / "bad.bin" });
    EXPECT_EQ(bad.status, kToolFailure);
    // The finding is part of the description on standard output, and the verdict with the same
    // reason goes to standard error, so a batch job that discards one of them still sees the
    // other.
    EXPECT_NE(bad.out.find("Checksum mismatch"), std::string::npos) << bad.out;
    EXPECT_NE(bad.err.find("is not a sound configuration image: Checksum mismatch"), std::string::npos) << bad.err;

    const ToolRun json = runTool({ "inspect", "--json", m_project / "bad.bin" });
    EXPECT_EQ(json.status, kToolFailure);
    // Searching backwards from position 0 can only match at the very start, so this says that the
    // output begins with the text. An unsound image still yields a json document, with the bad
    // news in its first member.
    EXPECT_EQ(json.out.rfind("{\n  \"sound\": false,", 0), 0u) << json.out;
}

TEST_F(ImageToolTest, ReportGoesToStandardOutputOrReplacesTheFile)
{
    const ToolRun html = runTool({ "report", m_project.path() });
    EXPECT_EQ(html.status, kToolSuccess) << html.err;
    EXPECT_EQ(html.out.rfind("<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"", 0), 0u);
    EXPECT_NE(html.out.find("<h1>Project report: "), std::string::npos);

    const ToolRun csv = runTool({ "report", "--format", "csv", m_project.path() });
    EXPECT_EQ(csv.status, kToolSuccess) << csv.err;
    // The table is checked by its beginning: the header line, the CRLF line ends and the first
    // input position, which slave 7 holds.
    EXPECT_EQ(csv.out.rfind("Direction,Position,Slave ID,Slave mnemonic,Byte,Byte mnemonic\r\nIN,0,7,", 0), 0u)
        << csv.out;

    // The file exists already and is to be replaced as a whole; text left over from the older
    // export would break the comparison with the run that wrote to standard output.
    writeFile(m_project / "map.csv", "an older export");
    const ToolRun toFile = runTool({ "report", m_project.path(), "--format=csv", "-o", m_project / "map.csv" });
    EXPECT_EQ(toFile.status, kToolSuccess) << toFile.err;
    EXPECT_EQ(toFile.out, "");
    EXPECT_EQ(readFile(m_project / "map.csv"), csv.out);
    EXPECT_FALSE(fs::exists(m_project / "bin")) << "a report composes in memory only";
}

// libcrypto is opened only when a digest is taken: where the library found
// is not the real one, everything but the digests still works, and the
// report that states them fails naming the library.
TEST_F(ImageToolTest, OnlyDigestsNeedLibcrypto)
{
    const std::string absent = "LD_LIBRARY_PATH=" + shellQuoted(QS_ABSENT_CRYPTO_DIR);
    const ToolRun composed = runTool({ "compose", m_project.path() }, std::string(), absent);
    EXPECT_EQ(composed.status, kToolSuccess) << composed.err;
    const ToolRun csv = runTool({ "report", "--format", "csv", m_project.path() }, std::string(), absent);
    EXPECT_EQ(csv.status, kToolSuccess) << csv.err;
    // Also uses the image the first run composed, so a diff has to read a project and an image
    // without taking a digest.
    const ToolRun diff = runTool({ "diff", m_project.path(), m_project / "bin/bank.bin" }, std::string(), absent);
    EXPECT_EQ(diff.status, kDiffEqual) << diff.err;

    // The html report states a SHA-256, so here the library is needed. Nothing may reach standard
    // output: half a page would look like a report.
    const ToolRun html = runTool({ "report", m_project.path() }, std::string(), absent);
    EXPECT_EQ(html.status, kToolFailure);
    EXPECT_EQ(html.out, "");
    // Only the beginning is compared, since the loader's own reason follows after the colon and
    // its words are not the tool's.
    EXPECT_EQ(html.err.rfind("qs20418-image: SHA-256 digests need OpenSSL's library libcrypto.so.3, which cannot be "
                             "loaded: ",
                  0),
        0u)
        << html.err;
}

// Formula mnemonics reach the PLC programmer's spreadsheet as text.
TEST_F(ImageToolTest, ReportCsvNeutralisesFormulaMnemonics)
{
    // Replaces the first occurrence of a text in one project file. A failed assertion leaves only
    // this lambda and not the test, and the file then stays as it was.
    const auto edit = [&](const char* file, const std::string& from, const std::string& to) {
        std::string text = readFile(m_project / file);
        ASSERT_NE(text.find(from), std::string::npos) << from;
        writeFile(m_project / file, text.replace(text.find(from), from.size(), to));
    };
    // The old text is written as the XML file holds it, with the ampersand as an entity. The three
    // new mnemonics begin with an equals sign, an at sign and a minus, characters with which a
    // spreadsheet starts a formula.
    edit("DNET_Net.xml", "Mnemonic=\"Valve island &amp; co\"", "Mnemonic=\"=cmd|' /C calc'!A0\"");
    edit("DefOffset.xml", "Mnemonic=\"status\"", "Mnemonic=\"@SUM(1+1)\"");
    edit("DefOffset.xml", "Mnemonic=\"count\"", "Mnemonic=\"-2+3\"");

    const ToolRun csv = runTool({ "report", m_project.path(), "--format", "csv" });
    ASSERT_EQ(csv.status, kToolSuccess) << csv.err;
    // An apostrophe in front makes each such mnemonic plain text, for the slave's name and for the
    // byte's. The fields hold neither a comma nor a double quote, so they stand without quotes
    // around them.
    EXPECT_NE(csv.out.find("\r\nIN,0,7,'=cmd|' /C calc'!A0,2,'-2+3\r\n"), std::string::npos) << csv.out;
    EXPECT_NE(csv.out.find("\r\nIN,4,7,'=cmd|' /C calc'!A0,0,'@SUM(1+1)\r\n"), std::string::npos) << csv.out;
}

TEST_F(ImageToolTest, BrokenProjectGivesComposesMessageAndNothingIsWritten)
{
    writeFile(m_project / "DefOffset.xml", "<Define_Offset><Nodo_DNET><ByteIN/></Nodo_DNET></Define_Offset>");
    writeFile(m_project / "report.html", "previous report");
    const ToolRun compose = runTool({ "compose", m_project.path() });
    ASSERT_EQ(compose.status, kToolFailure);

    // The format must make no difference: the project is composed before anything is written, so
    // each format ends with the message compose gave and leaves the older report alone.
    for (const char* format : { "html", "csv", "json" }) {
        const ToolRun report
            = runTool({ "report", m_project.path(), "--format", format, "-o", m_project / "report.html" });
        EXPECT_EQ(report.status, kToolFailure) << format;
        EXPECT_EQ(report.err, compose.err) << format;
        EXPECT_EQ(readFile(m_project / "report.html"), "previous report") << format;
        EXPECT_EQ(runTool({ "report", m_project.path(), "--format", format }).out, "") << format;
    }

    TempDir good;
    fs::copy(QS_IMAGE_FIXTURES_DIR "/example", good.path());
    // The sound project comes first, so the diff gets past one side before it fails on the other.
    // It still prints nothing and answers trouble, not a difference.
    const ToolRun diff = runTool({ "diff", good.path(), m_project.path() });
    EXPECT_EQ(diff.status, kDiffTrouble);
    EXPECT_EQ(diff.err, compose.err);
    EXPECT_EQ(diff.out, "");
    EXPECT_EQ(runTool({ "diff", m_project / "nothing.bin", good.path() }).status, kDiffTrouble);
    // The file still holds the words "previous report", which are 15 bytes: eight letters, a space
    // and six letters. A regular file is taken for an image, and its size is the first thing that
    // rules it out.
    EXPECT_EQ(runTool({ "diff", m_project / "report.html", good.path() }).err,
        "qs20418-image: \"" + m_project / "report.html"
            + "\" is not a configuration image: The image holds 15 bytes; a configuration image holds "
              "exactly 8192.\n");

    const ToolRun unwritable = runTool({ "report", good.path(), "-o", m_project / "no/such/folder/report.html" });
    EXPECT_EQ(unwritable.status, kToolFailure);
    EXPECT_NE(unwritable.err.find("no/such/folder/report.html"), std::string::npos) << unwritable.err;
}

TEST_F(ImageToolTest, DiffExitsLikeDiffAndItsJsonFitsItsSchema)
{
    ASSERT_EQ(runTool({ "compose", m_project.path() }).status, kToolSuccess);
    // A project is composed in memory for the comparison, so it can be held against its own image
    // file; equal sides print nothing, as with the diff program.
    const ToolRun same = runTool({ "diff", m_project.path(), m_project / "bin/bank.bin" });
    EXPECT_EQ(same.status, kDiffEqual) << same.out << same.err;
    EXPECT_EQ(same.out, "");

    TempDir changed;
    fs::copy(QS_IMAGE_FIXTURES_DIR "/example", changed.path());
    // Only the slave list is replaced; DefOffset.xml stays. Slave 3 is gone from row 2 and slave 5
    // moves up into that row, so the diff has both a removed slave and bytes that changed place.
    writeFile(changed / "DNET_Net.xml",
        SlaveListXml({ { "7", "3", "2", "Valve island" }, { "5", "1", "0", "Sensor" } }).text());
    const ToolRun text = runTool({ "diff", m_project.path(), changed.path() });
    EXPECT_EQ(text.status, kDiffDiffer) << text.err;
    EXPECT_NE(text.out.find("Slaves\n  slave 3 removed from row 2"), std::string::npos) << text.out;

    const ToolRun json = runTool({ "diff", "--json", m_project / "bin/bank.bin", changed.path() });
    EXPECT_EQ(json.status, kDiffDiffer) << json.err;
    const Json schema = parseJson(readFile(QS_REVIEW_SCHEMA_DIR "/diff.schema.json"));
    const Json document = parseJson(json.out);
    // The check returns the list of violations, so an empty list means that the document fits, and
    // a failing test prints what does not.
    EXPECT_EQ(SchemaCheck(schema).check(document), std::vector<std::string>());
    EXPECT_FALSE(document["equal"].boolean);
    EXPECT_EQ(document["a"]["kind"].text, "image");
    // The last change concerns slave 5. A byte without a position on one side has json null there,
    // not 0, because 0 is a valid position.
    const Json& moved = document["changes"].items.back();
    EXPECT_EQ(moved["slaveId"].number, 5);
    EXPECT_EQ(moved["positionA"].type, Json::Type::Null);
    EXPECT_EQ(moved["positionB"].number, 1);

    // Unlike the text form, json prints a document for equal sides too, and that document has to
    // fit the same schema.
    const ToolRun equalJson = runTool({ "diff", "--json", m_project.path(), m_project.path() });
    EXPECT_EQ(equalJson.status, kDiffEqual);
    EXPECT_EQ(SchemaCheck(schema).check(parseJson(equalJson.out)), std::vector<std::string>());
}

// Between two projects a mnemonic or the typed port is a difference (exit 1)
// even where both give the same image, and the help says so.
TEST_F(ImageToolTest, DiffCountsMnemonicsAndPortBetweenProjects)
{
    struct Case {
        const char* file;
        std::string from;
        std::string to;
        const char* shown;
    };
    // Each case edits something that the image does not carry, in one of the three project files,
    // and names the text by which the diff must show the old value.
    const Case cases[] = {
        { "DNET_Net.xml", "Mnemonic=\"Sensor\"", "Mnemonic=\"Level sensor\"", "mnemonic \"Sensor\"" },
        { "DefOffset.xml", "Mnemonic=\"status\"", "Mnemonic=\"state\"", "mnemonic \"status\"" },
        { "pargen.xml", "<Eth_PORT>2222</Eth_PORT>", "<Eth_PORT>44818</Eth_PORT>", "EtherNet/IP port 2222" },
    };
    ASSERT_EQ(runTool({ "compose", m_project.path() }).status, kToolSuccess);
    for (const Case& c : cases) {
        TempDir changed;
        fs::copy(QS_IMAGE_FIXTURES_DIR "/example", changed.path());
        std::string text = readFile(changed / c.file);
        ASSERT_NE(text.find(c.from), std::string::npos) << c.from;
        writeFile(changed / c.file, text.replace(text.find(c.from), c.from.size(), c.to));
        // Both images have to be equal before the diff is tried. Otherwise an exit status of 1
        // could come from the image and would prove nothing about mnemonics or the port.
        ASSERT_EQ(runTool({ "compose", changed.path() }).status, kToolSuccess);
        ASSERT_EQ(readFile(changed / "bin/bank.bin"), readFile(m_project / "bin/bank.bin")) << c.file;

        const ToolRun run = runTool({ "diff", m_project.path(), changed.path() });
        EXPECT_EQ(run.status, kDiffDiffer) << c.file << run.err;
        EXPECT_NE(run.out.find(c.shown), std::string::npos) << run.out;
        // Against the image alone there is nothing of the kind to compare.
        EXPECT_EQ(runTool({ "diff", m_project / "bin/bank.bin", changed.path() }).status, kDiffEqual) << c.file;
    }
    EXPECT_NE(
        runTool({ "diff", "--help" }).out.find("a mnemonic or the typed port is a difference too"), std::string::npos);
}

// A folder that holds none of the three project files is refused, named in
// the message; a `bin` folder or a system folder used to read as an empty
// project (two `bin` folders with different images compared equal). A new
// project, whose empty `bin` folder New project made, still composes.
TEST_F(ImageToolTest, AFolderThatIsNoProjectIsRefused)
{
    TempDir other;
    fs::copy(QS_IMAGE_FIXTURES_DIR "/example", other.path());
    // The other project gets settings with a single value, which makes its image a different one,
    // so comparing the two bin folders as equal would be plainly wrong.
    writeFile(other / "pargen.xml", SettingsXml({ { "Eth_IP4", "9" } }).text());
    ASSERT_EQ(runTool({ "compose", m_project.path() }).status, kToolSuccess);
    ASSERT_EQ(runTool({ "compose", other.path() }).status, kToolSuccess);
    TempDir scratch;
    fs::create_directory(scratch / "empty");
    // These two folders each hold nothing but a composed bank.bin, which does not make them
    // projects.
    const std::string binA = m_project / "bin";
    const std::string binB = other / "bin";
    const std::string empty = scratch / "empty";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string refused;
    };
    // Where both sides are no projects, the message names the first of them. The path appears as
    // it was typed: the case with a slash at the end expects that slash in the message.
    const Case cases[] = {
        { { "diff", binA, binB }, kDiffTrouble, binA },
        { { "diff", m_project.path(), binB + "/" }, kDiffTrouble, binB + "/" },
        { { "diff", "/etc", "/usr" }, kDiffTrouble, "/etc" },
        { { "diff", "--json", empty, m_project.path() }, kDiffTrouble, empty },
        { { "report", binA }, kToolFailure, binA },
        { { "report", empty, "--format", "csv" }, kToolFailure, empty },
        { { "compose", binA }, kToolFailure, binA },
        { { "compose", empty, "-o", scratch / "out.bin" }, kToolFailure, empty },
    };
    for (const Case& c : cases) {
        const ToolRun run = runTool(c.args);
        EXPECT_EQ(run.status, c.status) << ::testing::PrintToString(c.args);
        // Compares the beginning of the message only, so the tool may add advice after the list of
        // file names.
        EXPECT_EQ(run.err.rfind("qs20418-image: " + qs::quoted(c.refused)
                          + " is not a project folder: it holds none of "
                            "pargen.xml, DNET_Net.xml and DefOffset.xml",
                      0),
            0u)
            << run.err;
        EXPECT_EQ(run.out, "");
    }
    // A refused compose must not leave traces: no bin folder inside the bin folder, and no file at
    // the name given with -o.
    EXPECT_FALSE(fs::exists(binA + "/bin"));
    EXPECT_FALSE(fs::exists(scratch / "out.bin"));

    // New project's folder: nothing saved yet, an empty bin folder.
    Workspace workspace;
    // The folder is made by the workspace code and not by hand, so this part follows along if a
    // new project's layout changes. The assertion after it states what the rest depends on: a bin
    // folder with nothing in it.
    ASSERT_TRUE(workspace.createProject(scratch.path(), "Fresh").mayClose);
    const std::string fresh = scratch / "Fresh";
    ASSERT_TRUE(fs::is_empty(fresh + "/bin"));
    // With no settings, slaves or offsets saved, the project still reads as an empty one: it
    // equals itself, can be reported, and composes into an image of full size.
    EXPECT_EQ(runTool({ "diff", fresh, fresh }).status, kDiffEqual);
    EXPECT_EQ(runTool({ "report", fresh, "--format", "json" }).status, kToolSuccess);
    const ToolRun composed = runTool({ "compose", fresh });
    EXPECT_EQ(composed.status, kToolSuccess) << composed.err;
    EXPECT_EQ(readFile(fresh + "/bin/bank.bin").size(), kImageSize);
    // Composed once, its bin folder holds bank.bin: still a project.
    EXPECT_EQ(runTool({ "diff", fresh, fresh + "/bin/bank.bin" }).status, kDiffEqual);
}

// -o onto what is not a regular file: a pipe or a character device is
// written into and stays what it was; anything else is refused. Never is the
// node replaced by a file (as root, /dev/null would be the system's).
TEST_F(ImageToolTest, ComposeWritesIntoAPipeOrDeviceAndNeverReplacesIt)
{
    ASSERT_EQ(runTool({ "compose", m_project.path() }).status, kToolSuccess);
    const std::string expected = readFile(m_project / "bin/bank.bin");

    const std::string fifo = m_project / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string received;
    // The reader has to be a thread of its own: opening a pipe for writing waits until someone
    // opens it for reading, and the other way round. Without it runTool would not return.
    std::thread reader([&] { received = readFile(fifo); });
    const ToolRun toPipe = runTool({ "compose", m_project.path(), "-o", fifo });
    // Join before looking at the received bytes, as the thread writes that string until it ends.
    // Reading ends when the tool closes its side of the pipe.
    reader.join();
    EXPECT_EQ(toPipe.status, kToolSuccess) << toPipe.err;
    EXPECT_EQ(received, expected);
    EXPECT_TRUE(fs::is_fifo(fifo));

    // The written bytes vanish, so what matters is the status and that the name still leads to a
    // character device afterwards.
    const ToolRun toNull = runTool({ "compose", m_project.path(), "-o", "/dev/null" });
    EXPECT_EQ(toNull.status, kToolSuccess) << toNull.err;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    // Piped on: the image is the tool's standard output.
    const std::string piped = m_project / "piped.bin";
    // In a pipeline the shell reports the status of its last command, here cat. A failing compose
    // would therefore show only in the comparison of the piped file below.
    const std::string command
        = std::string(QS_IMAGE_TOOL) + " compose '" + m_project.path() + "' -o /dev/stdout | cat > '" + piped + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(readFile(piped), expected);

    // A folder cannot take the bytes, nor may it be replaced by a file; it has to be there
    // unchanged after the refusal.
    fs::create_directory(m_project / "folder.bin");
    const ToolRun toFolder = runTool({ "compose", m_project.path(), "-o", m_project / "folder.bin" });
    EXPECT_EQ(toFolder.status, kToolFailure);
    EXPECT_TRUE(fs::is_directory(m_project / "folder.bin"));
}

// One output rule for every command that takes -o: `report -o /dev/stdout`
// used to be refused while `compose -o /dev/stdout` wrote into it.
TEST_F(ImageToolTest, EveryCommandWritesIntoAPipeOrDeviceAlike)
{
    ASSERT_EQ(runTool({ "compose", m_project.path() }).status, kToolSuccess);
    const std::string fifo = m_project / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(m_project / "folder.out");
    struct Case {
        std::vector<std::string> command;
        std::string expected;
    };
    // The expected bytes are taken first, from a plain compose and from reports to standard
    // output. They can be compared with later runs because the same project gives the same bytes
    // each time.
    const Case cases[] = {
        { { "compose", m_project.path() }, readFile(m_project / "bin/bank.bin") },
        { { "report", m_project.path() }, runTool({ "report", m_project.path() }).out },
        { { "report", m_project.path(), "--format", "csv" },
            runTool({ "report", m_project.path(), "--format", "csv" }).out },
    };
    for (const Case& c : cases) {
        const std::string name = ::testing::PrintToString(c.command);
        // Adds an output to a copy of the command, so the case itself stays as it is for the next
        // kind of output.
        const auto with = [&](const std::string& output) {
            std::vector<std::string> args = c.command;
            args.insert(args.end(), { "-o", output });
            return args;
        };
        // Declared inside the loop, so each case starts with an empty string. The pipe itself
        // serves all cases in turn, which works only as long as no command replaces it.
        std::string received;
        std::thread reader([&] { received = readFile(fifo); });
        const ToolRun toPipe = runTool(with(fifo));
        reader.join();
        EXPECT_EQ(toPipe.status, kToolSuccess) << name << toPipe.err;
        EXPECT_EQ(received, c.expected) << name;
        EXPECT_TRUE(fs::is_fifo(fifo)) << name;

        // runTool redirects standard output to its capture file, so here /dev/stdout leads to a
        // regular file and not to a pipe. The bytes must still arrive there, where the shell looks
        // for them.
        const ToolRun toStdout = runTool(with("/dev/stdout"));
        EXPECT_EQ(toStdout.status, kToolSuccess) << name << toStdout.err;
        EXPECT_EQ(toStdout.out, c.expected) << name;

        EXPECT_EQ(runTool(with("/dev/null")).status, kToolSuccess) << name;
        EXPECT_TRUE(fs::is_character_file("/dev/null"));
        EXPECT_EQ(runTool(with(m_project / "folder.out")).status, kToolFailure) << name;
        EXPECT_TRUE(fs::is_directory(m_project / "folder.out")) << name;
    }
}

// Projects travel between people: a link at the default bin/bank.bin that
// leads out of the project is replaced, not followed; one inside is followed.
TEST_F(ImageToolTest, ALinkAtTheDefaultImageIsFollowedOnlyInsideTheProject)
{
    TempDir outside;
    writeFile(outside / "victim", "not an image");
    fs::create_directories(m_project / "bin");
    // The link's target is an absolute path outside the project, as it might be in a project
    // folder received from someone else.
    fs::create_symlink(outside / "victim", m_project / "bin/bank.bin");
    ASSERT_EQ(runTool({ "compose", m_project.path() }).status, kToolSuccess);
    EXPECT_EQ(readFile(outside / "victim"), "not an image");
    // Looks at the link itself. Had the tool written through it, the link would still be here and
    // the file outside would hold the image.
    EXPECT_FALSE(fs::is_symlink(m_project / "bin/bank.bin"));
    EXPECT_EQ(readFile(m_project / "bin/bank.bin").size(), kImageSize);

    fs::remove(m_project / "bin/bank.bin");
    writeFile(m_project / "bin/kept.bin", "old");
    // A relative target counts from the folder the link is in, so this one stays inside bin. Such
    // a link is kept, and the image goes into the file it names.
    fs::create_symlink("kept.bin", m_project / "bin/bank.bin");
    ASSERT_EQ(runTool({ "compose", m_project.path() }).status, kToolSuccess);
    EXPECT_TRUE(fs::is_symlink(m_project / "bin/bank.bin"));
    EXPECT_EQ(readFile(m_project / "bin/kept.bin").size(), kImageSize);

    // -o into a project keeps the project's rule: a link out of it is replaced.
    fs::create_symlink(outside / "victim", m_project / "out.bin");
    ASSERT_EQ(runTool({ "compose", m_project.path(), "-o", m_project / "out.bin" }).status, kToolSuccess);
    EXPECT_EQ(readFile(outside / "victim"), "not an image");
    EXPECT_FALSE(fs::is_symlink(m_project / "out.bin"));

    // Anywhere else -o follows what the user names, and its messages name the path as given.
    TempDir elsewhere;
    fs::create_symlink(outside / "victim", elsewhere / "out.bin");
    ASSERT_EQ(runTool({ "compose", m_project.path(), "-o", elsewhere / "out.bin" }).status, kToolSuccess);
    // The same outside file that the default image and -o into the project had to spare is now
    // overwritten, because the user named a place that belongs to no project.
    EXPECT_EQ(readFile(outside / "victim").size(), kImageSize);
    // Takes away the right to write, so that the next run has to fail and there is a message to
    // look at.
    fs::permissions(outside / "victim", fs::perms::owner_read);
    const ToolRun refused = runTool({ "compose", m_project.path(), "-o", elsewhere / "out.bin" });
    EXPECT_EQ(refused.status, kToolFailure);
    EXPECT_NE(refused.err.find(qs::quoted(elsewhere / "out.bin")), std::string::npos) << refused.err;
    // The message shows the link as the user gave it and not where it leads; a path the user never
    // typed would only confuse.
    EXPECT_EQ(refused.err.find(outside.path()), std::string::npos) << refused.err;
}

// A bin folder that is a link leading out of the project is refused with a
// message naming it; nothing in the folder it points to changes.
TEST_F(ImageToolTest, ComposeRefusesABinFolderLeadingOutOfTheProject)
{
    TempDir outside;
    writeFile(outside / "bank.bin", "not an image");
    // The name looks like a temporary file for bank.bin, so a cleanup that follows the link and
    // goes by the name alone would remove it.
    writeFile(outside / "bank.bin.tmp-aB3xY9", "someone's");
    // Does nothing when the folder is absent; either way the name is free for the link that takes
    // its place.
    fs::remove_all(m_project / "bin");
    fs::create_directory_symlink(outside.path(), m_project / "bin");
    const ToolRun refused = runTool({ "compose", m_project.path() });
    EXPECT_EQ(refused.status, kToolFailure);
    EXPECT_NE(refused.err.find("Cannot write into folder " + qs::quoted(m_project / "bin")), std::string::npos)
        << refused.err;
    EXPECT_EQ(readFile(outside / "bank.bin"), "not an image");
    EXPECT_EQ(readFile(outside / "bank.bin.tmp-aB3xY9"), "someone's");
    // Two entries were put there and two must remain. This also finds a new temporary file that
    // the comparisons of the two known files would miss.
    EXPECT_EQ(std::distance(fs::directory_iterator(outside.path()), fs::directory_iterator()), 2);
}

// The size is checked before anything is read: a sparse file of 64 GiB
// would otherwise be read whole (or exhaust memory) before being refused.
TEST_F(ImageToolTest, InspectRefusesAHugeFileWithoutReadingIt)
{
    const std::string huge = m_project / "huge.bin";
    writeFile(huge, "");
    std::error_code error;
    // The constant needs the wide type: 64 shifted by 30 is 68719476736, beyond a 32-bit int. The
    // form with an error code does not throw, so a file system that refuses the size leads to the
    // skip below.
    fs::resize_file(huge, std::uintmax_t { 64 } << 30, error);
    if (error)
        GTEST_SKIP() << "this file system holds no sparse file of 64 GiB: " << error.message();
    const ToolRun run = runTool({ "inspect", huge });
    EXPECT_EQ(run.status, kToolFailure);
    // The number in the message is the file's size as the file system gives it, so it can be
    // stated without reading a byte.
    EXPECT_NE(
        run.err.find("The image holds 68719476736 bytes; a configuration image holds exactly 8192."), std::string::npos)
        << run.err;
}

// A sparse file of 1 TiB, as `truncate -s 1T` makes it, is refused at once by
// its size with the reason inspect gives; it used to be read whole and end
// in std::bad_alloc (exit 134).
TEST_F(ImageToolTest, DiffRefusesAHugeFileAtOnce)
{
    const std::string huge = m_project / "huge.bin";
    // Also skips where there is no truncate command, since the shell's status is then not 0
    // either.
    if (std::system(("truncate -s 1T " + shellQuoted(huge) + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "this file system holds no sparse file of 1 TiB";
    // 1 TiB is 2 to the power of 40, which is 1099511627776 bytes.
    const std::string reason = "The image holds 1099511627776 bytes; a configuration image holds exactly 8192.";
    EXPECT_NE(runTool({ "inspect", huge }).err.find(reason), std::string::npos);
    const std::vector<std::vector<std::string>> cases = {
        { "diff", huge, m_project.path() },
        { "diff", m_project.path(), huge },
        { "diff", "--json", huge, huge },
    };
    for (const std::vector<std::string>& args : cases) {
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.status, kDiffTrouble) << ::testing::PrintToString(args);
        // Compares the whole of standard error, so exactly one message may appear. In the last
        // case both sides are the huge file, and still it is named once: the first side that fails
        // ends the run.
        EXPECT_EQ(run.err, "qs20418-image: " + qs::quoted(huge) + " is not a configuration image: " + reason + "\n");
        EXPECT_EQ(run.out, "");
    }
}

// Output that does not reach standard output is a failure with a message,
// never a success; for diff it is trouble (2), not "differ".
TEST_F(ImageToolTest, AFailedWriteToStandardOutputIsAnError)
{
    ASSERT_EQ(runTool({ "compose", m_project.path() }).status, kToolSuccess);
    const std::string image = m_project / "bin/bank.bin";
    TempDir other;
    fs::copy(QS_IMAGE_FIXTURES_DIR "/example", other.path());
    // Gives the second project other settings, so that a diff against it has something to print
    // and thus something that can fail.
    writeFile(other / "pargen.xml", SettingsXml({ { "Eth_IP4", "9" } }).text());
    // A write to /dev/full fails for want of space, whereas with standard output closed there is
    // no descriptor to write to. The two reasons show that the message carries the system's own
    // error.
    const std::string full = "No space left on device.";
    const std::string closed = "Bad file descriptor.";
    struct Case {
        std::vector<std::string> args;
        std::string output;
        int status;
        std::string reason;
    };
    // Covers help and version texts as well as the real output. The json diff of a project with
    // itself would be equal, but its document never arrives, so it has to end as trouble. Compose
    // with /dev/stdout as its file goes through the file writer, and its reason is looked for
    // without the full stop.
    const Case cases[] = {
        { { "report", m_project.path() }, ">/dev/full", kToolFailure, full },
        { { "report", m_project.path(), "--format", "json" }, ">/dev/full", kToolFailure, full },
        { { "report", m_project.path(), "--format", "csv" }, ">/dev/full", kToolFailure, full },
        { { "inspect", "--json", image }, ">/dev/full", kToolFailure, full },
        { { "inspect", image }, ">/dev/full", kToolFailure, full },
        { { "--help" }, ">/dev/full", kToolFailure, full },
        { { "--version" }, ">/dev/full", kToolFailure, full },
        { { "diff", "--help" }, ">/dev/full", kDiffTrouble, full },
        { { "diff", m_project.path(), other.path() }, ">/dev/full", kDiffTrouble, full },
        { { "diff", "--json", m_project.path(), m_project.path() }, ">/dev/full", kDiffTrouble, full },
        { { "report", m_project.path() }, ">&-", kToolFailure, closed },
        { { "diff", m_project.path(), other.path() }, ">&-", kDiffTrouble, closed },
        { { "compose", m_project.path(), "-o", "/dev/stdout" }, ">/dev/full", kToolFailure, "No space left on device" },
        { { "eds", QS_EDS_FIXTURES_DIR "/poll_only.eds" }, ">/dev/full", kToolFailure, full },
        { { "eds", "--json", QS_EDS_FIXTURES_DIR "/poll_only.eds" }, ">/dev/full", kToolFailure, full },
        { { "eds", QS_EDS_FIXTURES_DIR "/poll_only.eds" }, ">&-", kToolFailure, closed },
    };
    for (const Case& c : cases) {
        const ToolRun run = runTool(c.args, c.output);
        // Help of the diff command fails with that command's own error status, so a script that
        // runs diff never mistakes a full disk for a difference.
        EXPECT_EQ(run.status, c.status) << ::testing::PrintToString(c.args) << c.output;
        EXPECT_NE(run.err.find("qs20418-image: Cannot write"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
    }
    // Nothing written, nothing to fail: an equal diff and compose stay successes.
    EXPECT_EQ(runTool({ "diff", m_project.path(), m_project.path() }, ">&-").status, kDiffEqual);
    EXPECT_EQ(runTool({ "compose", m_project.path() }, ">/dev/full").status, kToolSuccess);
}

// The last resort around the tool: what escapes ends the run with a message
// and the command's error status, never an abort.
TEST(ImageToolUsage, WhatEscapesEndsWithAMessageAndTheErrorStatus)
{
    struct Case {
        std::vector<std::string> args;
        // Throws the case's exception when called. Keeping it as a function lets one table hold
        // exceptions of different types, including one that is no std::exception.
        std::function<void()> fault;
        int status;
        std::string message;
    };
    // The first argument decides the status: with diff it is trouble, with another command or none
    // it is the general failure. A thrown number has no text, so its message has none to add.
    const Case cases[] = {
        { { "diff", "a", "b" }, [] { throw std::bad_alloc(); }, kDiffTrouble, "qs20418-image: not enough memory.\n" },
        { { "report", "a" }, [] { throw std::runtime_error("no luck"); }, kToolFailure,
            "qs20418-image: unexpected error: no luck\n" },
        { {}, [] { throw 7; }, kToolFailure, "qs20418-image: unexpected error.\n" },
    };
    for (const Case& c : cases) {
        std::ostringstream err;
        int status = -1;
        try {
            c.fault();
        } catch (...) {
            // Has to be called inside the handler. It is not given the exception, so it can learn
            // of it only as the one being handled at that moment.
            status = unexpectedErrorStatus(c.args, err);
        }
        EXPECT_EQ(status, c.status) << c.message;
        EXPECT_EQ(err.str(), c.message);
    }
}

TEST(ImageToolUsage, HelpAndUsageErrors)
{
    // The two texts have to occur in standard output and in standard error. An empty text is found
    // in any string, so it means that the case makes no claim about that stream.
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* inOut;
        const char* inErr;
    };
    // Things to keep in mind when adding a row: after a double dash an argument that begins with a
    // dash is an operand, so there "--help" counts as a second file. A help option in front wins
    // over a command behind it. For diff a usage error is kDiffTrouble, for the other commands
    // kToolUsage, while a path that does not exist is a failure and no usage error.
    const Case cases[] = {
        { { "--help" }, kToolSuccess, "compose PROJECT_DIR [-o FILE]", "" },
        { { "compose", "--help" }, kToolSuccess, "Exit status: 0 when the image is written", "" },
        { { "inspect", "-h" }, kToolSuccess, "--json", "" },
        { { "--version" }, kToolSuccess, "qs20418-image 1.004\n", "" },
        { {}, kToolUsage, "", "no command given" },
        { { "build" }, kToolUsage, "", "unknown command build" },
        { { "compose" }, kToolUsage, "", "no project folder given" },
        { { "compose", "a", "b" }, kToolUsage, "", "only one project folder" },
        { { "compose", "a", "-o" }, kToolUsage, "", "option -o needs a file name" },
        { { "compose", "a", "--output" }, kToolUsage, "", "option --output needs a file name" },
        { { "compose", "a", "--output=" }, kToolUsage, "", "the output file name is empty" },
        { { "compose", "a", "--json" }, kToolUsage, "", "unknown option --json" },
        { { "compose", "--", "-a", "-b" }, kToolUsage, "", "only one project folder" },
        { { "inspect", "x.bin", "--json=yes" }, kToolUsage, "", "unknown option --json=yes" },
        { { "inspect", "x.bin", "--", "--help" }, kToolUsage, "", "only one image file" },
        { { "inspect", "x.bin", "--yaml" }, kToolUsage, "", "unknown option --yaml" },
        { { "inspect" }, kToolUsage, "", "no image file given" },
        { { "--help" }, kToolSuccess, "report PROJECT_DIR [--format html|csv|json] [-o FILE]", "" },
        { { "--help" }, kToolSuccess, "diff A B [--json]", "" },
        { { "report", "--help" }, kToolSuccess, "--format csv", "" },
        { { "diff", "-h" }, kToolSuccess, "Exit status: 0 when A and B", "" },
        { { "report" }, kToolUsage, "", "no project folder given" },
        { { "report", "a", "--format", "pdf" }, kToolUsage, "", "unknown format pdf" },
        { { "report", "a", "--format" }, kToolUsage, "", "option --format needs a format" },
        { { "report", "a", "-o", "" }, kToolUsage, "", "the output file name is empty" },
        { { "report", "/nonexistent/project" }, kToolFailure, "", "\"/nonexistent/project\" is not a folder" },
        { { "diff", "a" }, kDiffTrouble, "", "two projects or images are needed" },
        { { "diff", "a", "b", "c" }, kDiffTrouble, "", "two projects or images are needed" },
        { { "diff", "a", "b", "--yaml" }, kDiffTrouble, "", "unknown option --yaml" },
        { { "diff", "/nonexistent/a", "/nonexistent/b" }, kDiffTrouble, "", "neither a project folder nor an image" },
        { { "compose", "/nonexistent/project" }, kToolFailure, "", "\"/nonexistent/project\" is not a folder" },
        { { "inspect", "/nonexistent/bank.bin" }, kToolFailure, "", "Cannot open file \"/nonexistent/bank.bin\"" },
        // A folder named like another command is an operand.
        { { "compose", "report" }, kToolFailure, "", "\"report\" is not a folder" },
        { { "diff", "inspect", "compose" }, kDiffTrouble, "", "\"inspect\" is neither a project folder" },
        { { "report", "a", "--format=" }, kToolUsage, "", "unknown format  (html, csv or json)" },
        { { "inspect", "--json", "-h" }, kToolSuccess, "Usage: qs20418-image inspect FILE [--json]\n", "" },
        { { "-v" }, kToolSuccess, "qs20418-image 1.004\n", "" },
        { { "--help", "compose" }, kToolSuccess, "Usage: qs20418-image COMMAND ...\n", "" },
        { { "compose", "-v" }, kToolUsage, "", "unknown option -v" },
        { { "--json" }, kToolUsage, "", "unknown command --json" },
        { { "eds" }, kToolUsage, "", "no EDS file given" },
        { { "eds", "--json" }, kToolUsage, "", "no EDS file given" },
        { { "eds", "a.eds", "-o", "b" }, kToolUsage, "", "unknown option -o" },
        { { "eds", "a.eds", "--format", "json" }, kToolUsage, "", "unknown option --format" },
        { { "eds", "a.eds", "--json=no" }, kToolUsage, "", "unknown option --json=no" },
        { { "eds", "--help" }, kToolSuccess, "Usage: qs20418-image eds FILE... [--json]\n", "" },
        // A flag takes no value in any spelling, and an option is given once.
        { { "inspect", "x.bin", "--json=true" }, kToolUsage, "", "unknown option --json=true" },
        { { "inspect", "x.bin", "--json=1" }, kToolUsage, "", "unknown option --json=1" },
        { { "diff", "a", "b", "--json=false" }, kDiffTrouble, "", "unknown option --json=false" },
        { { "compose", "a", "-o", "x", "-o", "y" }, kToolUsage, "", "option -o (--output) may be given only once" },
        { { "report", "a", "--output=x", "-oy" }, kToolUsage, "", "option -o (--output) may be given only once" },
        { { "report", "a", "--format", "csv", "--format=json" }, kToolUsage, "",
            "option --format may be given only once" },
        { { "--help" }, kToolSuccess, "eds FILE... [--json]", "" },
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        std::ostringstream err;
        // Runs in process, which lets a long table finish without starting a program for each row.
        EXPECT_EQ(runImageTool(c.args, out, err), c.status) << err.str() << " for " << ::testing::PrintToString(c.args);
        EXPECT_NE(out.str().find(c.inOut), std::string::npos) << out.str();
        EXPECT_NE(err.str().find(c.inErr), std::string::npos) << err.str();
    }
    // One run of the real program, to see that the status of runImageTool becomes the exit status
    // of the process.
    EXPECT_EQ(runTool({ "inspect" }).status, kToolUsage);
}

// The main help is built from the table of commands; its text stays as it was.
TEST(ImageToolUsage, MainHelpListsEveryCommand)
{
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(runImageTool({ "--help" }, out, err), kToolSuccess);
    // Compared in full, with order, indentation and line breaks, so a new command or option has to
    // be entered here as well.
    EXPECT_EQ(out.str(),
        "Usage: qs20418-image COMMAND ...\n"
        "Composes and inspects the 8192-byte configuration image of a QS20418 project.\n"
        "\n"
        "Commands:\n"
        "  compose PROJECT_DIR [-o FILE]   compose the image that \"Update Device\" writes\n"
        "  inspect FILE [--json]           decode an image and verify it\n"
        "  report PROJECT_DIR [--format html|csv|json] [-o FILE]\n"
        "                                  describe the project: settings, slaves, I/O maps,\n"
        "                                  problems and the image's SHA-256\n"
        "  diff A B [--json]               compare two projects or images (any mix)\n"
        "  eds FILE... [--json]            identity and I/O sizes of EDS files\n"
        "  plan PROJECT_DIR [--thick M] [--thin M] [--drops L1,L2,...] [--json]\n"
        "                                  the DeviceNet bus: frames, bus time per scan at\n"
        "                                  each baud rate, cable limits\n"
        "  handoff PROJECT_DIR -o DIR [--module NAME] [--gateway-eds FILE] [--json]\n"
        "                                  the PLC programmer's pack: connection, tags, types\n"
        "  bus-check PROJECT_DIR LOG [--window SECONDS] [--json]\n"
        "                                  compare a candump log of the DeviceNet bus with\n"
        "                                  the project\n"
        "  place PROJECT_DIR [--order row|id|size] [--align 1|2|4] [--slot IN[,OUT]] [--start N] [--all] "
        "[--from-csv FILE] [--dry-run] [--json]\n"
        "                                  place the slave bytes in the EtherNet/IP arrays\n"
        "                                  automatically or from a placement CSV\n"
        "\n"
        "Run \"qs20418-image COMMAND --help\" for the options of a command;\n"
        "\"qs20418-image --version\" prints the version.\n");
    EXPECT_EQ(err.str(), "");
}

// eds: each data sheet's identity and the byte counts a master uses, with
// the connection they come from.
TEST(EdsCommand, PrintsIdentityAndSizesOfEachFile)
{
    const std::string pollOnly = QS_EDS_FIXTURES_DIR "/poll_only.eds";
    const ToolRun one = runTool({ "eds", pollOnly });
    EXPECT_EQ(one.status, kToolSuccess) << one.err;
    EXPECT_EQ(one.err, "");
    // Pins the whole block: the order of the lines, the column in which values begin, numbers
    // without quotes and names with them.
    EXPECT_EQ(one.out,
        "File: " + pollOnly
            + "\n"
              "  Vendor:       90 \"Tavrix Test Devices\"\n"
              "  Product:      \"DN-IO 8/8\"\n"
              "  Product code: 1201\n"
              "  Product type: 7 \"General Purpose Discrete I/O\"\n"
              "  Revision:     2.1\n"
              "  Catalog:      \"TX-1201\"\n"
              "  Input bytes:  2 (polled connection)\n"
              "  Output bytes: 1 (polled connection)\n"
              "  Connections:  polled 2 in, 1 out\n");

    // For the other data sheets only the lines that differ in kind are checked: the product, the
    // two sizes with the connection they come from, and the list of connections.
    struct Case {
        const char* file;
        const char* product;
        const char* input;
        const char* output;
        const char* connections;
    };
    // The first row shows which connection counts when there are several: poll_cos.eds offers
    // polled and change of state, and the sizes are the polled ones, 4 and 2, not 2 and 0. A sheet
    // without connections gives 0 bytes and says so, and is no error.
    const Case cases[] = {
        { "poll_cos.eds", "\"DN-Valve 16\"", "4 (polled connection)", "2 (polled connection)",
            "polled 4 in, 2 out; change of state 2 in, 0 out" },
        { "cos_only.eds", "\"Photo eye PE-44\"", "1 (change of state connection)", "0 (change of state connection)",
            "change of state 1 in, 0 out" },
        { "cyclic_only.eds", "\"Encoder EN-45\"", "6 (cyclic connection)", "0 (cyclic connection)", "cyclic 6 in" },
        { "strobe_only.eds", "\"Proximity PX-12\"", "1 (strobe connection)", "0 (strobe connection)", "strobe 1 in" },
        { "hex_sizes.eds", "\"DN-Analog 4\"", "16 (polled connection)", "8 (polled connection)",
            "polled 16 in, 8 out" },
        { "multiline.eds", "\"DN-Mixed 32\"", "8 (polled connection)", "4 (polled connection)", "polled 8 in, 4 out" },
        { "no_io.eds", "\"Terminator\"", "0 (no I/O connection)", "0 (no I/O connection)", "none" },
    };
    // Starts with the command's name, so it can be run as it is once the loop has added the files.
    // Index 0 is thus no file, and the check below begins at 1.
    std::vector<std::string> all { "eds" };
    for (const Case& c : cases) {
        const std::string path = std::string(QS_EDS_FIXTURES_DIR "/") + c.file;
        all.push_back(path);
        const ToolRun run = runTool({ "eds", path });
        EXPECT_EQ(run.status, kToolSuccess) << c.file << run.err;
        EXPECT_NE(run.out.find("  Product:      " + std::string(c.product) + "\n"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("  Input bytes:  " + std::string(c.input) + "\n"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("  Output bytes: " + std::string(c.output) + "\n"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("  Connections:  " + std::string(c.connections)), std::string::npos) << run.out;
    }
    // Many files: one block each, in the order given, a blank line between.
    const ToolRun many = runTool(all);
    EXPECT_EQ(many.status, kToolSuccess) << many.err;
    std::size_t at = 0;
    for (std::size_t i = 1; i < all.size(); ++i) {
        // The search goes on from behind the block found before, so a block printed out of the
        // given order would not be found.
        const std::size_t found = many.out.find((i > 1 ? "\nFile: " : "File: ") + all[i] + "\n", at);
        ASSERT_NE(found, std::string::npos) << all[i];
        at = found + 1;
    }
    // Latin-1 names come out as UTF-8.
    const ToolRun latin = runTool({ "eds", QS_EDS_FIXTURES_DIR "/latin1.eds" });
    EXPECT_EQ(latin.status, kToolSuccess) << latin.err;
    // 0xC3 is the byte with which UTF-8 begins the letters from U+00C0 to U+00FF. In Latin-1 those
    // are single bytes, so its presence shows that the name was converted.
    EXPECT_NE(latin.out.find("\xC3"), std::string::npos) << latin.out;
}

// A broken file is named with its line on standard error and gives exit 1;
// the other files are still printed, and the json carries them all.
TEST(EdsCommand, ABrokenFileIsReportedAndTheOthersStillPrinted)
{
    const std::string sound = QS_EDS_FIXTURES_DIR "/poll_only.eds";
    const std::string cos = QS_EDS_FIXTURES_DIR "/cos_only.eds";
    const std::string number = QS_EDS_FIXTURES_DIR "/broken_number.eds";
    const std::string noDevice = QS_EDS_FIXTURES_DIR "/broken_no_device.eds";
    const std::string missing = QS_EDS_FIXTURES_DIR "/no_such_file.eds";

    // Sound and broken files alternate, with one that does not exist at the end, so a run that
    // stops at its first error would lose output that this test looks for.
    const ToolRun mix = runTool({ "eds", sound, number, cos, noDevice, missing });
    EXPECT_EQ(mix.status, kToolFailure);
    // One message for each unreadable file, in the order given. The line is named where there is
    // one to name; a file without a [Device] section has no such line, and a missing file brings
    // the system's reason.
    EXPECT_EQ(mix.err,
        "qs20418-image: " + qs::quoted(number) + ", line 3: ProdCode: the value \"12a\" is not a number\n"
            + "qs20418-image: " + qs::quoted(noDevice) + ": this is not an EDS file: it has no [Device] section\n"
            + "qs20418-image: Cannot open file " + qs::quoted(missing) + ". No such file or directory\n");
    // Standard output must be the same as if the broken files had not been named, with no gap or
    // heading for them.
    EXPECT_EQ(mix.out, runTool({ "eds", sound, cos }).out);

    // These files are broken in different ways, but each error belongs to a place in the text, so
    // each message has to give a line after the file name.
    for (const char* broken :
        { "broken_not_eds.eds", "broken_semicolon.eds", "broken_string.eds", "broken_missing_input.eds",
            "broken_no_prodname.eds", "broken_short_info.eds", "broken_unclosed_entry.eds" }) {
        const ToolRun run = runTool({ "eds", std::string(QS_EDS_FIXTURES_DIR "/") + broken });
        EXPECT_EQ(run.status, kToolFailure) << broken;
        EXPECT_EQ(run.out, "") << broken;
        EXPECT_NE(run.err.find(std::string(broken) + "\", line "), std::string::npos) << run.err;
    }
    const ToolRun folder = runTool({ "eds", QS_EDS_FIXTURES_DIR });
    EXPECT_EQ(folder.status, kToolFailure);
    EXPECT_NE(folder.err.find("It is not a regular file."), std::string::npos) << folder.err;

    // The missing file is left out of this run, so the document has four entries, one for each
    // file in the order given, broken ones included.
    const ToolRun json = runTool({ "eds", "--json", sound, number, cos, noDevice });
    EXPECT_EQ(json.status, kToolFailure);
    // Asking for json does not silence the messages: standard error is the same as in the text
    // form.
    EXPECT_EQ(json.err, runTool({ "eds", sound, number, cos, noDevice }).err);
    const Json schema = parseJson(readFile(QS_EDS_SCHEMA_DIR "/eds.schema.json"));
    const Json document = parseJson(json.out);
    EXPECT_EQ(SchemaCheck(schema).check(document), std::vector<std::string>());
    const std::vector<Json>& files = document["files"].items;
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files[0]["file"].text, sound);
    EXPECT_TRUE(files[0]["sound"].boolean);
    EXPECT_EQ(files[0]["identity"]["ProdName"].text, "DN-IO 8/8");
    EXPECT_EQ(files[0]["identity"]["MinRev"].number, 1);
    EXPECT_EQ(files[0]["inputBytes"].number, 2);
    EXPECT_EQ(files[0]["outputBytes"].number, 1);
    EXPECT_EQ(files[0]["connection"].text, "polled");
    EXPECT_EQ(files[0]["connections"].items.at(0)["inputName"].text, "Inputs");
    EXPECT_FALSE(files[1]["sound"].boolean);
    EXPECT_EQ(files[1]["error"]["line"].number, 3);
    EXPECT_EQ(files[1]["error"]["message"].text, "ProdCode: the value \"12a\" is not a number");
    // find gives a null pointer for a member that is not there. A broken file has an error and no
    // identity, not an identity with empty values.
    EXPECT_EQ(files[1].find("identity"), nullptr);
    EXPECT_EQ(files[2]["connection"].text, "change of state");
    EXPECT_EQ(files[2]["connections"].items.at(0)["outputName"].text, "Acknowledge");
    // The missing section belongs to no line, so the member is there but null.
    EXPECT_EQ(files[3]["error"]["line"].type, Json::Type::Null);

    // A sheet without any connection and one with Latin-1 names are sound too. The documents of
    // these three have to fit the schema that covers the broken ones.
    const ToolRun allSound = runTool({ "eds", "--json", QS_EDS_FIXTURES_DIR "/strobe_only.eds",
        QS_EDS_FIXTURES_DIR "/no_io.eds", QS_EDS_FIXTURES_DIR "/latin1.eds" });
    EXPECT_EQ(allSound.status, kToolSuccess) << allSound.err;
    const Json soundDocument = parseJson(allSound.out);
    EXPECT_EQ(SchemaCheck(schema).check(soundDocument), std::vector<std::string>());
    const Json& strobe = soundDocument["files"].items.at(0)["connections"].items.at(0);
    EXPECT_EQ(strobe["connection"].text, "strobe");
    EXPECT_EQ(strobe["outputName"].type, Json::Type::Null) << "no default output";
    EXPECT_TRUE(soundDocument["files"].items.at(1)["connections"].items.empty());
}

// report: a slave whose counts differ from the workspace catalogue's device
// of the same product name gets a hint in html and json, never in csv, and
// is no problem; a project outside a workspace is not checked.
TEST(ReportCatalogueHint, ARowThatDiffersFromTheCatalogueGetsAHint)
{
    ProjectBuilder project;
    // Slave 7 gets four input bytes and one output byte, slave 9 four and two. The catalogue will
    // say 2 and 1 for the first product and 4 and 2 for the second, so only slave 7 differs, and
    // only in its inputs.
    project.withSlaves({ slaveOffsets(7, consecutivePositions(0, 4), { "0" }),
                           slaveOffsets(9, consecutivePositions(4, 4), { "1", "2" }) },
        { "DN-IO 8/8", "DN-Valve 16" });
    const std::string folder = project.folder();
    // These two reports are taken before the catalogue exists. They are the yardstick for what a
    // hint must not change: the csv and the list of problems.
    const ToolRun csvBefore = runTool({ "report", folder, "--format", "csv" });
    const ToolRun jsonBefore = runTool({ "report", folder, "--format", "json" });
    const std::string catalogue = project.workspaceFolder() + "/EDS";
    fs::create_directories(catalogue);
    fs::copy_file(QS_EDS_FIXTURES_DIR "/poll_only.eds", catalogue + "/V90-P1201-R2.1.eds");
    fs::copy_file(QS_EDS_FIXTURES_DIR "/poll_cos.eds", catalogue + "/V90-P1302-R1.4.eds");
    // A broken file in the catalogue is passed over, never a failure of the report.
    fs::copy_file(QS_EDS_FIXTURES_DIR "/broken_number.eds", catalogue + "/broken.eds");
    // Rows count from 1 here. The text states both pairs of numbers, the catalogue's and the
    // row's, and the connection from which the catalogue's come.
    const std::string hint = "slave 7 (row 1): \"DN-IO 8/8\" in the catalogue (V90-P1201-R2.1.eds): 2 input and "
                             "1 output bytes (polled connection), the row has 4 and 1";

    const ToolRun html = runTool({ "report", folder });
    ASSERT_EQ(html.status, kToolSuccess) << html.err;
    // The position of the opening element is kept, so that the hint can be shown to lie behind it
    // and before the section's end. In the page the quotes of the hint are entities.
    const std::size_t problems = html.out.find("<section id=\"problems\">");
    const std::size_t shown = html.out.find("<li class=\"hint\"><em>Hint:</em> "
        + std::string("slave 7 (row 1): &quot;DN-IO 8/8&quot; in the catalogue (V90-P1201-R2.1.eds): 2 input and "
                      "1 output bytes (polled connection), the row has 4 and 1</li>"));
    EXPECT_NE(shown, std::string::npos) << html.out;
    EXPECT_LT(problems, shown);
    EXPECT_LT(shown, html.out.find("</section>", problems));
    EXPECT_EQ(html.out.find("slave 9 (row 2): &quot;"), std::string::npos) << "its counts fit the catalogue";
    // By now an earlier report has already read the catalogue, so this run may start from what
    // that one left in the folder and must still print the same page.
    EXPECT_EQ(runTool({ "report", folder }).out, html.out) << "same files, same bytes";

    const ToolRun json = runTool({ "report", folder, "--format", "json" });
    ASSERT_EQ(json.status, kToolSuccess) << json.err;
    const Json document = parseJson(json.out);
    EXPECT_EQ(SchemaCheck(parseJson(readFile(QS_REVIEW_SCHEMA_DIR "/report.schema.json"))).check(document),
        std::vector<std::string>());
    const std::vector<Json>& hints = document["catalogueHints"].items;
    ASSERT_EQ(hints.size(), 1u);
    EXPECT_EQ(hints[0]["slaveRow"].number, 1);
    EXPECT_EQ(hints[0]["slaveId"].number, 7);
    EXPECT_EQ(hints[0]["text"].text, hint);
    // Compares the whole list with that of the report made before the catalogue existed.
    EXPECT_EQ(document["problems"], parseJson(jsonBefore.out)["problems"]) << "a hint is no problem";
    EXPECT_TRUE(parseJson(jsonBefore.out)["catalogueHints"].items.empty());
    EXPECT_EQ(runTool({ "report", folder, "--format", "csv" }).out, csvBefore.out);

    // The same project outside a workspace: nothing to check against.
    TempDir elsewhere;
    // The copy has the same files, but no EDS folder belongs to it, so the counts that gave a hint
    // before now have nothing to differ from.
    fs::copy(folder, elsewhere / "Plant1", fs::copy_options::recursive);
    const ToolRun outside = runTool({ "report", elsewhere / "Plant1", "--format", "json" });
    ASSERT_EQ(outside.status, kToolSuccess) << outside.err;
    EXPECT_TRUE(parseJson(outside.out)["catalogueHints"].items.empty());

    // Reached through "..", the folder is the workspace's project all the same.
    const ToolRun dotted = runTool({ "report", folder + "/../Plant1/", "--format", "json" });
    EXPECT_EQ(parseJson(dotted.out)["catalogueHints"].items.size(), 1u) << dotted.err;
}

// Names and texts come from files and folders in any encoding. Whatever they
// hold, every command writes valid UTF-8 with control characters replaced, on
// standard output and standard error alike; where json names a path that is
// not UTF-8, its exact bytes follow in hexadecimal.
TEST(ForeignNames, EveryOutputIsValidUtf8WithoutControlCharacters)
{
    TempDir scratch;
    // Writes each byte as two hexadecimal digits; the third character of the buffer is the
    // terminating zero. The step through unsigned char matters: a negative char such as 0xE4 would
    // otherwise be widened to ffffffe4, and its first two digits would be printed.
    const auto hex = [](const std::string& bytes) {
        std::string out;
        char digits[3];
        for (const char c : bytes) {
            std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned>(static_cast<unsigned char>(c)));
            out += digits;
        }
        return out;
    };
    // A data sheet whose file name is Latin-1 with an escape sequence in it,
    // one whose product name (read as Latin-1) holds the C1 control CSI, and
    // a broken one with a name that is not UTF-8.
    const std::string oddEds = scratch / "Ger\xE4t\x1B[2J.eds";
    fs::copy_file(QS_EDS_FIXTURES_DIR "/poll_only.eds", oddEds);
    std::string csi = readFile(QS_EDS_FIXTURES_DIR "/poll_only.eds");
    // The 9 is the length of the old name. The new one is written as two literals because a
    // hexadecimal escape takes all hex digits that follow: in one piece, the digit 2 would be read
    // as part of the escape.
    csi.replace(csi.find("DN-IO 8/8"), 9,
        "DN-IO \x9B"
        "2J");
    const std::string csiEds = scratch / "csi.eds";
    writeFile(csiEds, csi);
    const std::string brokenEds = scratch / "kaputt\xE4\x1B[2J.eds";
    fs::copy_file(QS_EDS_FIXTURES_DIR "/broken_number.eds", brokenEds);

    // A workspace project in a folder named in Latin-1, mnemonics holding C1
    // controls, and a catalogue file whose name is not UTF-8 that gives a hint.
    ProjectBuilder built;
    // In these mnemonics the controls are valid UTF-8: C2 85 is U+0085 and C2 9B is U+009B. A
    // check for valid encoding alone would let them through, so they have to be replaced for what
    // they are.
    built.withSlaves({ slaveOffsets(7, consecutivePositions(0, 4), { "0" }),
                         slaveOffsets(9, consecutivePositions(4, 2), {},
                             { "In\xC2\x85x",
                                 "\xC2\x9B"
                                 "2J" }) },
        { "DN-IO 8/8",
            "Valve\xC2\x9B"
            "2J" });
    // The copy stays in the same workspace, so that the odd catalogue file next to it still
    // applies to the project.
    const std::string project = built.workspaceFolder() + "/PROJECTS/Pl\xE4nt\x1B[2J";
    fs::copy(built.folder(), project, fs::copy_options::recursive);
    fs::create_directories(built.workspaceFolder() + "/EDS");
    fs::copy_file(QS_EDS_FIXTURES_DIR "/poll_only.eds", built.workspaceFolder() + "/EDS/\xE4.eds");
    ProjectBuilder other("Other");
    // Never created; the name serves the runs that have to fail and quote it in their message.
    const std::string gone = scratch / "gone\xE4\x1B[2J";

    struct Case {
        const char* name;
        std::vector<std::string> args;
        bool onStandardError; // else standard output
        // The line ends that the form itself uses, a line feed or, for csv, the pair of carriage
        // return and line feed. Any other control character in the output is an error.
        std::string kept; // the control characters the form holds
        const char* schema; // for json; nullptr otherwise
        std::vector<std::string> bytesField; // the members down to a path's bytes, if any
        std::string path; // the path they hold
    };
    // The cases keep pointers into these four strings, so the strings have to live as long as the
    // table.
    const std::string edsSchema = QS_EDS_SCHEMA_DIR "/eds.schema.json";
    const std::string reportSchema = QS_REVIEW_SCHEMA_DIR "/report.schema.json";
    const std::string diffSchema = QS_REVIEW_SCHEMA_DIR "/diff.schema.json";
    const std::string placeSchema = QS_OFFSETS_SCHEMA_DIR "/place.schema.json";
    const Case cases[] = {
        { "eds json", { "eds", "--json", oddEds, csiEds }, false, "\n", edsSchema.c_str(),
            { "files", "0", "fileBytes" }, oddEds },
        { "eds json of a broken file", { "eds", "--json", brokenEds }, false, "\n", edsSchema.c_str(),
            { "files", "0", "fileBytes" }, brokenEds },
        { "eds text", { "eds", oddEds, csiEds }, false, "\n", nullptr, {}, "" },
        { "eds error", { "eds", brokenEds }, true, "\n", nullptr, {}, "" },
        { "report json", { "report", project, "--format", "json" }, false, "\n", reportSchema.c_str(),
            { "project", "folderBytes" }, project },
        { "report html", { "report", project }, false, "\n", nullptr, {}, "" },
        { "report csv", { "report", project, "--format", "csv" }, false, "\r\n", nullptr, {}, "" },
        { "diff json", { "diff", "--json", project, other.folder() }, false, "\n", diffSchema.c_str(),
            { "a", "pathBytes" }, project },
        { "diff text", { "diff", project, other.folder() }, false, "\n", nullptr, {}, "" },
        { "compose error", { "compose", gone }, true, "\n", nullptr, {}, "" },
        { "report error", { "report", gone }, true, "\n", nullptr, {}, "" },
        { "inspect error", { "inspect", gone }, true, "\n", nullptr, {}, "" },
        { "usage error", { "eds", oddEds, "--\xE4\x1B[2J" }, true, "\n", nullptr, {}, "" },
        { "place json", { "place", project, "--json", "--dry-run" }, false, "\n", placeSchema.c_str(),
            { "projectBytes" }, project },
        { "place text", { "place", project }, false, "\n", nullptr, {}, "" },
        { "place error", { "place", gone }, true, "\n", nullptr, {}, "" },
    };
    for (const Case& c : cases) {
        const ToolRun run = runTool(c.args);
        const std::string& written = c.onStandardError ? run.err : run.out;
        // Guards the next check, which an empty output would pass without having shown anything.
        EXPECT_FALSE(written.empty()) << c.name << ": " << run.err;
        EXPECT_EQ(unshowableAt(written, c.kept), "") << c.name << ":\n" << written;
        // The other stream is checked as well, mostly for being quiet: here no control character
        // is granted, not even a line end.
        EXPECT_EQ(unshowableAt(c.onStandardError ? run.out : run.err), "") << c.name;
        if (!c.schema)
            continue;
        Json document;
        try {
            // A document that cannot be parsed is recorded as a failure of its case, and the loop
            // goes on with the rest of the table.
            document = parseJson(run.out);
        } catch (const std::runtime_error& error) {
            ADD_FAILURE() << c.name << ": " << error.what();
            continue;
        }
        EXPECT_EQ(SchemaCheck(parseJson(readFile(c.schema))).check(document), std::vector<std::string>()) << c.name;
        // Follows the listed members down to the field. The key "0" stands for the first item of
        // an array, and once a member is missing the pointer stays null to the end.
        const Json* field = &document;
        for (const std::string& key : c.bytesField)
            field = !field ? nullptr : key == "0" ? &field->items.at(0) : field->find(key);
        // A missing field reads as "(none)", which no run of hexadecimal digits can equal, so it
        // fails with a clear text.
        EXPECT_EQ(field ? field->text : "(none)", hex(c.path)) << c.name;
    }

    // The hint names the catalogue file, and the page shows it.
    const ToolRun html = runTool({ "report", project });
    // EF BF BD is the replacement character U+FFFD. The file name holds one invalid byte, so
    // exactly one of them stands before the extension.
    EXPECT_NE(html.out.find("(\xEF\xBF\xBD.eds)"), std::string::npos) << html.out;
    // A name that is UTF-8 needs no bytes beside it.
    const Json plain = parseJson(runTool({ "report", other.folder(), "--format", "json" }).out);
    EXPECT_EQ(plain["project"].find("folderBytes"), nullptr);
    EXPECT_EQ(plain["project"]["folder"].text, other.folder());
}

// -o never lands on what the command reads, by any link; and where it lands
// in a project (its own or another), the project's link rule holds: a link
// there that leads out of it, or to another of its files, is replaced.
TEST_F(ImageToolTest, AnOutputNeverLandsOnAnInputNorLeavesTheProjectItLandsIn)
{
    TempDir outside;
    const std::string victim = outside / "victim";
    const std::string other = outside / "B";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        // Sets up the case's link after the common files have been made again, since the folder it
        // goes into is removed between cases.
        std::function<void()> prepare;
        int status;
        std::string refusedInput; // named in the message; keeps its bytes
        std::string replacedLink; // a regular file afterwards
    };
    const std::string a = m_project.path();
    // The first three cases name an input of the command, directly or by a link, and have to fail.
    // The last two lead into another project by a link; there the command succeeds, because the
    // link itself is replaced by the image and its target is left alone.
    const Case cases[] = {
        { "compose onto its pargen.xml", { "compose", a, "-o", a + "/pargen.xml" }, [] {}, kToolFailure,
            a + "/pargen.xml", {} },
        { "report onto its DNET_Net.xml", { "report", a, "-o", a + "/DNET_Net.xml" }, [] {}, kToolFailure,
            a + "/DNET_Net.xml", {} },
        { "compose through a link onto DefOffset.xml", { "compose", a, "-o", victim },
            [&] { fs::create_symlink(a + "/DefOffset.xml", victim); }, kToolFailure, a + "/DefOffset.xml", {} },
        { "into another project's bin through a link out of it", { "compose", a, "-o", other + "/bin/bank.bin" },
            [&] {
                writeFile(victim, "keep");
                fs::create_symlink(victim, other + "/bin/bank.bin");
            },
            kToolSuccess, {}, other + "/bin/bank.bin" },
        { "into another project through a link onto its pargen.xml", { "compose", a, "-o", other + "/bin/bank.bin" },
            [&] { fs::create_symlink("../pargen.xml", other + "/bin/bank.bin"); }, kToolSuccess, {},
            other + "/bin/bank.bin" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the case before left. Neither call follows a link: a link is deleted as
        // such, so the DefOffset.xml to which the victim once led stays in place.
        fs::remove_all(other);
        fs::remove(victim);
        fs::create_directories(other + "/bin");
        // One of the three project files is enough for the folder to count as a project, and that
        // is what brings its rule about links into force.
        fs::copy(a + "/pargen.xml", other + "/pargen.xml");
        c.prepare();
        // Taken after the preparation. exists and the reading go through a link, so in the third
        // case these are the bytes of the project's own DefOffset.xml.
        const std::string victimBefore = fs::exists(victim) ? readFile(victim) : std::string();
        const std::string inputBefore = c.refusedInput.empty() ? std::string() : readFile(c.refusedInput);
        const std::string otherParGen = readFile(other + "/pargen.xml");

        const ToolRun run = runTool(c.args);
        EXPECT_EQ(run.status, c.status) << run.err;
        if (!c.refusedInput.empty()) {
            EXPECT_NE(run.err.find(qs::quoted(c.refusedInput)), std::string::npos) << run.err;
            EXPECT_EQ(readFile(c.refusedInput), inputBefore);
        }
        if (!c.replacedLink.empty()) {
            // symlink_status looks at the name itself. With plain status a link to a regular file
            // would pass here too.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(c.replacedLink)));
            EXPECT_EQ(readFile(c.replacedLink).size(), kImageSize);
        }
        // These last two checks hold for each case, whether the command was refused or not: the
        // outside file and the other project's settings keep their bytes.
        EXPECT_EQ(fs::exists(victim) ? readFile(victim) : std::string(), victimBefore);
        EXPECT_EQ(readFile(other + "/pargen.xml"), otherParGen);
    }
}

// Reading a workspace's catalogue for a report writes only into its EDS
// folder: an index that is a link out of it is replaced, never written
// through, and no temporary beside the link's target is taken for ours.
TEST_F(ImageToolTest, TheReportsCatalogueIndexNeverWritesThroughALink)
{
    // The two formats that show catalogue hints, and for which the catalogue therefore has to be
    // read.
    for (const char* format : { "html", "json" }) {
        SCOPED_TRACE(format);
        TempDir workspace;
        TempDir outside;
        // The folders PROJECTS and EDS side by side make the workspace; the report finds the
        // catalogue from the project's place in it.
        fs::create_directories(workspace / "PROJECTS");
        fs::create_directories(workspace / "EDS");
        fs::copy(m_project.path(), workspace / "PROJECTS/P", fs::copy_options::recursive);
        writeFile(outside / "victim", "keep");
        // Named like a temporary file of the link's target, to show that cleaning up does not
        // reach into the folder outside.
        writeFile(outside / "victim.tmp-aB3xY9", "someone's");
        fs::create_symlink(outside / "victim", workspace / "EDS/catalogue.index");

        const ToolRun run = runTool({ "report", workspace / "PROJECTS/P", "--format", format });
        EXPECT_EQ(run.status, kToolSuccess) << run.err;
        EXPECT_EQ(readFile(outside / "victim"), "keep");
        EXPECT_EQ(readFile(outside / "victim.tmp-aB3xY9"), "someone's");
        // The index is now a file of the workspace's own. Checked without following, as a link
        // that was written through would lead to a regular file as well.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(workspace / "EDS/catalogue.index")));
    }
}

} // namespace

namespace {

// plan: the worked example of ten slaves of four bytes each way at
// 125 kbit/s, then cable lengths just inside and beyond their limits.
TEST(PlanCommand, PrintsTheBusTimeAndChecksTheCables)
{
    TempDir project;
    writeFile(project / "pargen.xml", SettingsXml({ { "DNET_BAUD", "0" } }).text());
    SlaveListXml slaves;
    for (int i = 1; i <= 10; ++i)
        slaves.row({ std::to_string(i), "4", "4", "" });
    writeFile(project / "DNET_Net.xml", slaves.text());
    // The expected times can be worked out: each slave takes 158 to 190 bit times, ten of them
    // 1580 to 1900. At 125 kbit/s a bit lasts 8 microseconds, which makes 12.64 to 15.2 ms. Each
    // doubling of the rate halves that. A command and a response for each slave make 20 frames.
    // The cable limits include their bound: 500 m holds, while 400 + 5 times 20.5 is 502.5 and
    // fails.
    const struct {
        std::vector<std::string> options;
        int status;
        std::vector<std::string> said; // on standard output, or standard error for a usage error
    } cases[] = {
        { {}, kToolSuccess,
            { "DeviceNet bus of ", ": 10 slaves at 125 kbit/s\n",
                "Bus time per scan: 12.6\u201315.2 ms at 125 kbit/s (250 kbit/s: 6.3\u20137.6 ms, 500 kbit/s: "
                "3.2\u20133.8 ms)\n20 frames per scan",
                "  row 10, slave 10: poll command 4 bytes in 1 frame, poll response 4 bytes in 1 frame, 158\u2013190 "
                "bit times\n",
                "Cable limits at 125 kbit/s: thick trunk 500 m" } },
        { { "--thick", "500", "--thin", "0", "--drops", "6,6" }, kToolSuccess,
            { "  thick trunk at most 500 m: 500 m, holds\n", "  drop 2 at most 6 m: 6 m, holds\n",
                "  thick + 5 \u00D7 thin at most 500 m: 500 m, holds\n" } },
        { { "--thick", "400", "--thin", "20.5" }, kToolFailure,
            { "  thick + 5 \u00D7 thin at most 500 m: 502.5 m, FAILS\n" } },
        { { "--drops=6.5" }, kToolFailure, { "  drop 1 at most 6 m: 6.5 m, FAILS\n" } },
        { { "--thick", "-3" }, kToolUsage, { "not a length in metres: \"-3\"" } },
        { { "--drops", "1,,2" }, kToolUsage, { "not a length in metres: \"\"" } },
        { { "--thin" }, kToolUsage, { "option --thin needs a length in metres" } },
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = { "plan", project.path() };
        args.insert(args.end(), c.options.begin(), c.options.end());
        SCOPED_TRACE(::testing::PrintToString(args));
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.status, c.status) << run.err;
        // A cable that is too long is a result and appears on standard output with the failure
        // status; only a malformed option speaks on standard error.
        const std::string& said = c.status == kToolUsage ? run.err : run.out;
        for (const std::string& part : c.said)
            EXPECT_NE(said.find(part), std::string::npos) << part << "\nin:\n" << said;
    }

    // A drop of 7 m is over the limit of 6, so the status is a failure, yet the document is
    // complete. The one drop leads to two checks, of which the first does not hold.
    const ToolRun json = runTool({ "plan", project.path(), "--json", "--drops", "7" });
    EXPECT_EQ(json.status, kToolFailure);
    const Json plan = parseJson(json.out);
    EXPECT_EQ(plan["bus"]["frames"].number, 20);
    EXPECT_EQ(plan["bus"]["baudRate"].number, 125000);
    ASSERT_EQ(plan["bus"]["cableChecks"].items.size(), 2u);
    EXPECT_FALSE(plan["bus"]["cableChecks"].items[0]["holds"].boolean);
}

} // namespace

TEST_F(ImageToolTest, HandoffWritesThePackAndRefusesWhatItCannotName)
{
    TempDir scratch;
    // Neither plc nor pack exists yet, so the command has to make the parent folder as well.
    const std::string pack = scratch / "plc/pack";
    const ToolRun run = runTool({ "handoff", m_project.path(), "-o", pack, "--json" });
    ASSERT_EQ(run.status, kToolSuccess) << run.err;
    EXPECT_NE(run.out.find("\"logix-tags.csv\""), std::string::npos) << run.out;
    EXPECT_TRUE(fs::exists(pack + "/logix-GW_IN.L5X"));
    // The gateway's data sheet goes into the pack only when --gateway-eds names one.
    EXPECT_FALSE(fs::exists(pack + "/gateway.eds"));

    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says;
    };
    // Each case has one thing wrong: no output folder, two module names that are refused and
    // quoted in the message, and a data sheet that does not exist. The last is a failure and no
    // usage error, since the command line itself is well formed.
    const Case cases[] = {
        { { "handoff", m_project.path() }, kToolUsage, "no folder given" },
        { { "handoff", m_project.path(), "-o", scratch / "x", "--module", "END" }, kToolUsage, "\"END\"" },
        { { "handoff", m_project.path(), "-o", scratch / "x", "--module", "a__b" }, kToolUsage, "\"a__b\"" },
        { { "handoff", m_project.path(), "-o", scratch / "x", "--gateway-eds", scratch / "none.eds" }, kToolFailure,
            "none.eds" },
    };
    for (const Case& c : cases) {
        const ToolRun refused = runTool(c.args);
        EXPECT_EQ(refused.status, c.status) << ::testing::PrintToString(c.args);
        EXPECT_NE(refused.err.find(c.says), std::string::npos) << refused.err;
        // The folder must not have been created either; arguments and inputs are checked before
        // anything is written.
        EXPECT_FALSE(fs::exists(scratch / "x")) << ::testing::PrintToString(c.args);
    }
}

namespace {

// A project of two slaves, 3 and 1, in arrays of 16 input and 8 output
// positions; slave 1's input byte 1 is placed by hand on 4.
class PlaceCommandTest : public ::testing::Test {
protected:
    void SetUp() override { writeProject(m_project.path()); }

    // Static and given the folder, so that a test can set up a second, equal project or put the
    // first one back to its start.
    static void writeProject(const std::string& folder)
    {
        writeFile(folder + "/pargen.xml",
            SettingsXml({ { "Eth_IP1", "192" }, { "Eth_IP2", "168" }, { "Eth_IP3", "0" }, { "Eth_IP4", "5" },
                            { "Eth_SM1", "255" }, { "Eth_SM2", "255" }, { "Eth_SM3", "255" }, { "Eth_SM4", "0" },
                            { "Eth_GAT1", "192" }, { "Eth_GAT2", "168" }, { "Eth_GAT3", "0" }, { "Eth_GAT4", "1" },
                            { "Eth_EN_GAT", "1" }, { "Eth_PORT", "2222" }, { "Eth_NumByte_IN", "16" },
                            { "Eth_NumByte_OUT", "8" }, { "DNET_DEV_ID", "33" }, { "DNET_BAUD", "2" } })
                .text());
        writeFile(folder + "/DNET_Net.xml",
            SlaveListXml({ { "3", "3", "2", "Pump, left" }, { "1", "2", "1", "Valve" } }).text());
        // The nodes follow the order of the slave rows and not the IDs: slave 3 first, then slave
        // 1. Together they have 5 input and 3 output bytes. One of these 8 is placed already, so 7
        // are left for the command, the number the tests expect.
        writeFile(folder + "/DefOffset.xml",
            OffsetMapXml()
                .node({ "None", "None", "None" }, { "None", "None" }, { "Run" })
                .node({ "None", "4" }, { "None" })
                .text());
    }

    // The project folder's files and their bytes.
    std::map<std::string, std::string> files() const
    {
        // Folders are entered with an empty text, so comparing two such maps also finds a folder
        // that was added or removed.
        std::map<std::string, std::string> found;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(m_project.path()))
            found[entry.path().string()] = entry.is_regular_file() ? readFile(entry.path().string()) : "";
        return found;
    }

    // Calls the command in process, unlike runTool. The result has the same form, so a test can
    // use either.
    ToolRun run(const std::vector<std::string>& args) const
    {
        std::ostringstream out;
        std::ostringstream err;
        ToolRun result;
        result.status = runImageTool(args, out, err);
        result.out = out.str();
        result.err = err.str();
        return result;
    }

    TempDir m_project;
    TempDir m_scratch; // the CSV files, beside the project
};

TEST_F(PlaceCommandTest, ExitStatusesAndNothingWrittenUnlessAllIsPlaced)
{
    const std::string project = m_project.path();
    const std::string header = "Direction,Position,Slave ID,Slave mnemonic,Byte,Byte mnemonic\r\n";
    writeFile(m_scratch / "place-bad.csv", header + "IN,0,3,\"Pump, left\",0,\r\nIN,1,3,Pump,1,\r\n");
    // Places two bytes and gives one of them a mnemonic with the apostrophe that the csv export
    // puts before a formula.
    writeFile(m_scratch / "place-good.csv", header + "IN,7,3,\"Pump, left\",2,'=x\r\nOUT,0,1,Valve,0,\r\n");
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says; // on standard output for 0, else on standard error
        bool writes;
    };
    // The cases that write come last, as the others count on the seven bytes still being free.
    // With --start 14 only input positions 14 and 15 are left: two of four free input bytes find a
    // place, and the other two with the three output bytes make 5. The csv lists 2 of the 8 bytes,
    // so 6 are set to None, the one placed by hand among them.
    const Case cases[] = {
        { { "place", project, "--dry-run" }, kToolSuccess, "Placed 7 bytes.\nDry run: nothing was written.\n", false },
        { { "place", project, "--slot", "2" }, kToolFailure,
            "Slave 3 has 3 input bytes, more than its slot of 2 positions.\nNothing was placed or written.", false },
        { { "place", project, "--slot", "4,1", "--align", "2" }, kToolFailure,
            "The output slot of 1 positions is not a multiple of the alignment 2.", false },
        { { "place", project, "--start", "14" }, kToolFailure, "5 bytes found no room; nothing was written.", false },
        { { "place", project, "--from-csv", m_scratch / "place-bad.csv" }, kToolFailure,
            "place-bad.csv: line 3: the slave with ID 3 is \"Pump, left\" in the project, not \"Pump\".\nNothing was "
            "written.",
            false },
        { { "place", project, "--from-csv", m_scratch / "none.csv" }, kToolFailure, "none.csv", false },
        { { "place", project, "--align", "3" }, kToolUsage, "not an alignment: \"3\" (1, 2 or 4)", false },
        { { "place", project, "--order", "name" }, kToolUsage, "unknown order \"name\" (row, id or size)", false },
        { { "place", project, "--slot", "0" }, kToolUsage, "not slot sizes: \"0\"", false },
        { { "place", project, "--slot", "4," }, kToolUsage, "not slot sizes: \"4,\"", false },
        { { "place", project, "--start", "-1" }, kToolUsage, "not a start position: \"-1\"", false },
        { { "place", project, "--start" }, kToolUsage, "option --start needs a position", false },
        { { "place", project, "--all=1" }, kToolUsage, "unknown option --all=1", false },
        { { "place", project, "--from-csv", "x.csv", "--order", "id" }, kToolUsage,
            "--from-csv places as the file says", false },
        { { "place" }, kToolUsage, "no project folder given", false },
        { { "place", "/nonexistent/project" }, kToolFailure, "\"/nonexistent/project\" is not a folder", false },
        { { "place", project, "--order", "size", "--align", "4" }, kToolSuccess,
            "Placed 7 bytes.\nWrote " + project + "/DefOffset.xml.\n", true },
        { { "place", project, "--from-csv", m_scratch / "place-good.csv" }, kToolSuccess,
            "Placed 2 bytes as the file says. 6 bytes it does not list were set to None.\n", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // Taken anew for each case, as a case that writes changes the starting point of the next
        // one.
        const auto before = files();
        const ToolRun result = run(c.args);
        EXPECT_EQ(result.status, c.status) << result.err;
        const std::string& said = c.status == kToolSuccess ? result.out : result.err;
        EXPECT_NE(said.find(c.says), std::string::npos) << said;
        EXPECT_EQ(files() != before, c.writes);
    }
    // The last case's file, as the CSV says; slave 1's byte 1 was not listed.
    EXPECT_EQ(readFile(m_project / "DefOffset.xml"),
        OffsetMapXml()
            .node({ "None", "None", "7" }, { "None", "None" }, { "Run", "", "=x" })
            .node({ "None", "None" }, { "0" })
            .text());

    // A DefOffset.xml that was not read completely is never replaced.
    writeFile(m_project / "DefOffset.xml", "<Define_Offset><Nodo_DNET><ByteIN/></Nodo_DNET></Define_Offset>");
    // Taken after the damaged file was put in place, so the comparison at the end shows that the
    // damaged text itself was kept.
    const auto before = files();
    const ToolRun refused = runTool({ "place", project });
    EXPECT_EQ(refused.status, kToolFailure);
    EXPECT_NE(refused.err.find("has no \"ByteOUT\" element."), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("\nNothing was placed or written: a file that was not read completely is replaced only "
                               "in Define Offset, with the user's word.\n"),
        std::string::npos)
        << refused.err;
    EXPECT_EQ(files(), before);
}

TEST_F(PlaceCommandTest, JsonFitsItsSchemaAndNamesWhatWentWrong)
{
    const Json schema = parseJson(readFile(QS_OFFSETS_SCHEMA_DIR "/place.schema.json"));
    // From 13 on, slave 3's input bytes take 13 to 15; slave 1's input byte
    // and every output byte (the output array ends at 7) find no room.
    const ToolRun crowded = runTool({ "place", m_project.path(), "--start", "13", "--json" });
    EXPECT_EQ(crowded.status, kToolFailure) << crowded.err;
    const Json document = parseJson(crowded.out);
    EXPECT_EQ(SchemaCheck(schema).check(document), std::vector<std::string>());
    EXPECT_FALSE(document["written"].boolean);
    // Slave 1's input byte, the two output bytes of slave 3 and the one of slave 1.
    EXPECT_EQ(document["unplacedBytes"].number, 4);
    // The list has one entry for each slave and direction and not for each byte, so four bytes
    // make three entries. The input direction comes first.
    ASSERT_EQ(document["unplaced"].items.size(), 3u);
    EXPECT_EQ(document["unplaced"].items[0]["id"].number, 1);
    EXPECT_EQ(document["unplaced"].items[0]["row"].number, 2);
    EXPECT_EQ(document["unplaced"].items[0]["direction"].text, "input");
    EXPECT_EQ(document["unplaced"].items[0]["bytes"].number, 1);
    EXPECT_EQ(document["source"]["kind"].text, "automap");

    // Runs on the same project. The crowded run wrote nothing, so there are again seven bytes to
    // place.
    const ToolRun fine = runTool({ "place", m_project.path(), "--dry-run", "--json" });
    EXPECT_EQ(fine.status, kToolSuccess) << fine.err;
    const Json placed = parseJson(fine.out);
    EXPECT_EQ(SchemaCheck(schema).check(placed), std::vector<std::string>());
    EXPECT_TRUE(placed["dryRun"].boolean);
    EXPECT_EQ(placed["placed"].number, 7);
    EXPECT_EQ(placed["summary"].text, "Placed 7 bytes.\n");
}

// What place writes composes into the image that the same placement, made
// by the core and saved by its own writer, composes into; and a placement
// exported as CSV and placed back composes into the same image again.
TEST_F(PlaceCommandTest, TheImageAfterPlaceIsTheImageOfTheCoresPlacement)
{
    TempDir viaCore;
    writeProject(viaCore.path());
    // The second project goes through the library functions: load, place automatically, save. The
    // placement is meant to be the same as that of the command further down, so the options have
    // to agree.
    OffsetProject project = loadOffsetProject({ viaCore.path(), viaCore / "pargen.xml", viaCore / "DefOffset.xml" });
    ASSERT_TRUE(project.errors.empty());
    AutomapOptions options;
    options.order = AutomapOrder::NodeId;
    options.alignment = 2;
    // Input first, then output, as in the option --slot 4,2 given to the command below.
    options.slot = PerDirection<std::int32_t> { { 4, 2 } };
    ASSERT_TRUE(automap(project.map, project.sizes, options));
    // An empty result means that the file was saved; otherwise it holds what went wrong.
    ASSERT_EQ(saveOffsets(viaCore / "DefOffset.xml", project.map), std::nullopt);
    ASSERT_EQ(runTool({ "compose", viaCore.path() }).status, kToolSuccess);

    const ToolRun placed = runTool({ "place", m_project.path(), "--order", "id", "--align", "2", "--slot", "4,2" });
    ASSERT_EQ(placed.status, kToolSuccess) << placed.err;
    const ToolRun composed = runTool({ "compose", m_project.path() });
    ASSERT_EQ(composed.status, kToolSuccess) << composed.err;
    const std::string image = readFile(m_project / "bin/bank.bin");
    // Makes sure there is a real image before the two files are compared, as two empty texts would
    // be equal too.
    ASSERT_EQ(image.size(), kImageSize);
    EXPECT_EQ(image, readFile(viaCore / "bin/bank.bin"));
    // Stricter than equal images: the placement file has to match byte for byte, including
    // mnemonics, which the image does not show.
    EXPECT_EQ(readFile(m_project / "DefOffset.xml"), readFile(viaCore / "DefOffset.xml"));

    // Exported, every byte set to None, placed back from the file.
    const ToolRun csv = runTool({ "report", m_project.path(), "--format", "csv", "-o", m_scratch / "map.csv" });
    ASSERT_EQ(csv.status, kToolSuccess) << csv.err;
    const std::string placedFile = readFile(m_project / "DefOffset.xml");
    // Puts the starting offsets back, so the placement can come only from the csv. The file is
    // compared with the text kept just before.
    writeProject(m_project.path());
    const ToolRun back = runTool({ "place", m_project.path(), "--from-csv", m_scratch / "map.csv" });
    ASSERT_EQ(back.status, kToolSuccess) << back.err;
    EXPECT_EQ(readFile(m_project / "DefOffset.xml"), placedFile);
    // Has to succeed, for the bank.bin of the first compose is still there and would otherwise be
    // compared with itself.
    ASSERT_EQ(runTool({ "compose", m_project.path() }).status, kToolSuccess);
    EXPECT_EQ(readFile(m_project / "bin/bank.bin"), image);
}

} // namespace
