/*
 * Feeds the diff command pairs of random sides and checks the promises that hold for whatever it
 * is given. SideMaker draws a side from one seeded generator and leaves it on disk under a new
 * name; the test runs the built program on the pair, then on the pair swapped, then on the first
 * side against itself. The runs share one capture folder, so a run's output must be read before
 * the next one starts. A failing round prints its seed and its arguments.
 */
#include "ImageTestSupport.h"

#include "cli/ImageTool.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

using namespace qs;
using namespace qs::test;

namespace {

// Inside single quotes the shell takes each character as it stands except the quote itself, so
// that one closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'. An
// empty text becomes '' and still counts as an argument, which the empty path from oddPath needs.
std::string shellQuoted(const std::string& text)
{
    std::string quoted = "'";
    for (const char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

struct DiffRun {
    bool exited = false; // false: ended by a signal (an abort, a crash)
    int status = -1;
    std::string out;
    std::string err;
};

DiffRun runTool(const std::vector<std::string>& args, const std::string& capture)
{
    std::string command = shellQuoted(QS_IMAGE_TOOL);
    for (const std::string& arg : args)
        command += " " + shellQuoted(arg);
    // Standard input is /dev/null so that a tool that read from it would meet its end at once
    // instead of waiting.
    command += " >" + shellQuoted(capture + "/out") + " 2>" + shellQuoted(capture + "/err") + " </dev/null";
    const int raw = std::system(command.c_str());
    DiffRun run;
    // A shell that waits for the tool reports a signal as status 128 plus its number, 134 for an
    // abort; the test's check for the three known statuses refuses that too.
    run.exited = raw != -1 && WIFEXITED(raw);
    run.status = run.exited ? WEXITSTATUS(raw) : -1;
    run.out = readFile(capture + "/out");
    run.err = readFile(capture + "/err");
    return run;
}

// Makes one side of a diff at random: a project (well-formed with numbers of
// every kind, or a real one with its bytes damaged), an image (sound,
// damaged, of another size, or noise), or something that is neither.
class SideMaker {
public:
    SideMaker(std::uint32_t seed, std::string folder, std::string image)
        : m_random(seed)
        , m_folder(std::move(folder))
        , m_image(std::move(image))
    {
    }

    // Of ten draws four give a generated project, one a damaged project, two a damaged image, one
    // the sound image, one noise and one an odd path. The name must be a new one: the makers copy
    // into it, create a pipe there or make it a link.
    std::string make(const std::string& name)
    {
        const std::string path = m_folder + "/" + name;
        switch (pick(10)) {
        case 0:
        case 1:
        case 2:
        case 3:
            return generatedProject(path);
        case 4:
            return damagedProject(path);
        case 5:
        case 6:
            return damagedImage(path);
        case 7:
            writeFile(path, m_image);
            return path;
        case 8:
            writeFile(path, noise(pick(3) == 0 ? kImageSize : pick(9000)));
            return path;
        default:
            return oddPath(path);
        }
    }

private:
    // Gives 0 to count - 1, so count must be at least 1; with 0 the subtraction would wrap round
    // to the largest size.
    std::size_t pick(std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(m_random); }

    std::string noise(std::size_t size)
    {
        std::string bytes(size, '\0');
        for (char& c : bytes)
            c = static_cast<char>(pick(256));
        return bytes;
    }

    // A number as a file may hold it; one in `oddOnes` is of an odd form
    // (none when 0).
    std::string numberText(std::size_t oddOnes)
    {
        static const char* const odd[] = { "None", "", "0x1F", "$10", " 7", "7 ", "abc", "2147483648", "-1", "-3", "+5",
            "65535", "65536", "1023" };
        if (oddOnes > 0 && pick(oddOnes) == 0)
            return odd[pick(std::size(odd))];
        // Gives -2 to 61, or one time in four -2 to 69997. The conversion to long comes before the
        // subtraction, since an unsigned 0 - 2 would wrap.
        return std::to_string(static_cast<long>(pick(pick(4) == 0 ? 70000 : 64)) - 2);
    }

    std::string attribute(const char* name, const std::string& value)
    {
        return m_broken && pick(40) == 0 ? std::string() : std::string(" ") + name + "=\"" + value + "\"";
    }

    std::string mnemonic()
    {
        static const char* const texts[] = { "", "Pump", "=1+2", "a &amp; b", "&lt;x&gt;", "\xc3\xbc", "@", "-" };
        return texts[pick(std::size(texts))];
    }

    // A well-formed project; one in five is broken (an attribute missing, a
    // count that is no number), which the composer refuses.
    std::string generatedProject(const std::string& path)
    {
        // Set before anything is written: attribute and the loops below read it to decide whether
        // they may leave parts out.
        m_broken = pick(5) == 0;
        fs::create_directories(path + "/bin");
        std::string slaves = "<DNET_Net>";
        const std::size_t rows = pick(pick(8) == 0 ? 80 : 8);
        for (std::size_t i = 0; i < rows; ++i)
            slaves += "<row" + attribute("ID", numberText(m_broken ? 10 : 0))
                + attribute("NB_IN", numberText(m_broken ? 10 : 0)) + attribute("NB_OUT", numberText(m_broken ? 10 : 0))
                + attribute("Mnemonic", mnemonic()) + "/>";
        writeFile(path + "/DNET_Net.xml", slaves + "</DNET_Net>");

        std::string offsets = "<Define_Offset>";
        // Ranges from 0 to rows + 2, so the offsets may describe fewer nodes than there are
        // slaves, or up to two more.
        const std::size_t nodes = pick(rows + 3);
        for (std::size_t i = 0; i < nodes; ++i) {
            offsets += "<Nodo_DNET>";
            for (const char* direction : { "ByteIN", "ByteOUT" }) {
                if (m_broken && pick(40) == 0)
                    continue;
                offsets += std::string("<") + direction + ">";
                for (std::size_t x = pick(pick(5) == 0 ? 600 : 12); x > 0; --x)
                    offsets += "<row" + attribute("Offset", numberText(3)) + attribute("Mnemonic", mnemonic()) + "/>";
                offsets += std::string("</") + direction + ">";
            }
            offsets += "</Nodo_DNET>";
        }
        writeFile(path + "/DefOffset.xml", offsets + "</Define_Offset>");

        if (pick(4) != 0) {
            std::string settings = "<Par_Gen>";
            for (const char* element : { "Eth_IP1", "Eth_IP4", "Eth_SM3", "Eth_GAT2", "Eth_EN_GAT", "Eth_PORT",
                     "Eth_NumByte_IN", "Eth_NumByte_OUT", "DNET_DEV_ID", "DNET_BAUD" }) {
                if (pick(5) != 0)
                    settings += std::string("<") + element + ">" + numberText(3) + "</" + element + ">";
            }
            writeFile(path + "/pargen.xml", settings + "</Par_Gen>");
        }
        return path;
    }

    std::string damagedProject(const std::string& path)
    {
        fs::copy(QS_IMAGE_FIXTURES_DIR "/example", path, fs::copy_options::recursive);
        static const char* const files[] = { "/pargen.xml", "/DNET_Net.xml", "/DefOffset.xml" };
        const std::string file = path + files[pick(3)];
        std::string text = readFile(file);
        // Stops early once an edit has emptied the text, as pick needs at least one position to
        // choose from.
        for (std::size_t edits = 1 + pick(4); edits > 0 && !text.empty(); --edits) {
            const std::size_t at = pick(text.size());
            switch (pick(4)) {
            case 0:
                text[at] = static_cast<char>(pick(256));
                break;
            case 1:
                text.erase(at, 1 + pick(8));
                break;
            case 2:
                text.insert(at, noise(1 + pick(4)));
                break;
            default:
                text.resize(at);
                break;
            }
        }
        writeFile(file, text);
        if (pick(6) == 0)
            fs::remove(path + files[pick(3)]);
        return path;
    }

    std::string damagedImage(const std::string& path)
    {
        std::string bytes = m_image;
        // A drawn byte can equal the one it replaces, so now and then the image stays sound.
        for (std::size_t flips = 1 + pick(16); flips > 0; --flips)
            bytes[pick(bytes.size())] = static_cast<char>(pick(256));
        // The size moves by 1 to 100 bytes either way and never by 0, so a resized image always
        // has a wrong size.
        if (pick(5) == 0)
            bytes.resize(pick(2) == 0 ? kImageSize - 1 - pick(100) : kImageSize + 1 + pick(100), '\xff');
        writeFile(path, bytes);
        return path;
    }

    std::string oddPath(const std::string& path)
    {
        switch (pick(9)) {
        case 0:
            return path + "/nothing/here";
        case 1:
            fs::create_directories(path);
            return path; // an empty folder
        case 2:
            fs::create_directories(path + "/bin");
            writeFile(path + "/bin/other", "x");
            return path + "/bin"; // a bin folder
        case 3:
            return "/dev/null";
        // Nothing writes into this pipe, so a blocking open for reading would not return, and the
        // test would hang rather than fail.
        case 4:
            ::mkfifo(path.c_str(), 0600);
            return path;
        case 5:
            fs::create_directory_symlink(path, path); // a link to itself
            return path;
        case 6:
            return "";
        case 7:
            return "-";
        default:
            return "/etc";
        }
    }

    std::mt19937 m_random;
    bool m_broken = false;
    std::string m_folder;
    std::string m_image;
};

// Whatever diff is given, it ends with 0, 1 or 2, never by a signal; it says
// why when it fails, prints nothing when the sides are equal, and A against B
// ends like B against A.
TEST(DiffProperty, AnyTwoSidesGiveZeroOneOrTwo)
{
    TempDir scratch;
    const std::string project = scratch / "fixture";
    fs::copy(QS_IMAGE_FIXTURES_DIR "/example", project);
    fs::create_directory(scratch / "capture");
    const std::string capture = scratch / "capture";
    ASSERT_EQ(runTool({ "compose", project, "-o", scratch / "fixture.bin" }, capture).status, kToolSuccess);
    const std::string image = readFile(scratch / "fixture.bin");

    // Each run of the test draws a new seed; putting the printed one here makes both generators
    // start the same way again.
    const std::uint32_t seed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(seed));
    SideMaker maker(seed, scratch.path(), image);
    // A generator of its own, so that the choice of json does not shift the numbers SideMaker
    // draws.
    std::mt19937 order(seed);
    for (int round = 0; round < 120; ++round) {
        const std::string a = maker.make("a" + std::to_string(round));
        const std::string b = maker.make("b" + std::to_string(round));
        const bool json = order() % 3 == 0;
        std::vector<std::string> args = { "diff", a, b };
        if (json)
            args.insert(args.begin() + 1, "--json");
        const DiffRun run = runTool(args, capture);
        const std::string trace = ::testing::PrintToString(args);
        ASSERT_TRUE(run.exited) << trace << run.err;
        ASSERT_TRUE(run.status == kDiffEqual || run.status == kDiffDiffer || run.status == kDiffTrouble)
            << trace << " exited " << run.status << run.err;
        // An equal json diff is left out of these checks, since it prints a document even when
        // nothing differs.
        if (run.status == kDiffTrouble) {
            EXPECT_FALSE(run.err.empty()) << trace;
        } else if (run.status == kDiffEqual && !json) {
            EXPECT_EQ(run.out, "") << trace;
        } else if (run.status == kDiffDiffer) {
            EXPECT_FALSE(run.out.empty()) << trace;
        }

        // The swapped run never asks for json, so it also checks that the form of the output does
        // not change the status.
        std::vector<std::string> swapped = { "diff", b, a };
        const DiffRun back = runTool(swapped, capture);
        EXPECT_TRUE(back.exited && back.status == run.status) << trace << " the other way round gave " << back.status;
        // A side that cannot be read is trouble against itself as well; a difference is the one
        // answer ruled out.
        const DiffRun same = runTool({ "diff", a, a }, capture);
        EXPECT_TRUE(same.exited && (same.status == kDiffEqual || same.status == kDiffTrouble))
            << a << " against itself gave " << same.status << same.out;
    }
}

} // namespace
