/*
 * Exercises loading, saving and validating of the communication settings without any window. Load
 * cases write a small XML text, load it and compare a dump of the fields with the defaults plus
 * the changes the case names. Save cases read the result back, either as bytes or through the
 * loader. Validation cases need no file: they put a text into a default record and compare the
 * returned message, or its absence. The table of range checks lists the fields in the order the
 * validator reports them, and the last test depends on that order.
 */
#include "settings/CommSettings.h"

#include "common/Files.h"

#include "FolderTest.h"
#include "ProjectXml.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using qs::test::SettingsXml;

// The build has to define the macro as a string; the tests append a slash and the file name.
const std::string kFixtures = QS_FIXTURES_DIR;

class CommSettingsFileTest : public qs::test::FolderTest { };

// Every field on its own line, so a failing comparison shows which one differs.
std::string dump(const qs::CommSettings& s)
{
    // The brackets make blanks and empty texts visible: " 80" prints as [ 80]. A field missing
    // from this dump would go unnoticed in the comparisons built on it, so a new settings field
    // has to be added here as well.
    std::ostringstream out;
    for (const auto* text :
        { &s.Eth_IP1, &s.Eth_IP2, &s.Eth_IP3, &s.Eth_IP4, &s.Eth_SM1, &s.Eth_SM2, &s.Eth_SM3, &s.Eth_SM4, &s.Eth_GAT1,
            &s.Eth_GAT2, &s.Eth_GAT3, &s.Eth_GAT4, &s.Eth_PORT, &s.Eth_NumByte_IN, &s.Eth_NumByte_OUT, &s.DNET_DEV_ID })
        out << '[' << *text << "]\n";
    out << "gateway " << s.Eth_EN_GAT << "\nbaud " << s.DNET_BAUD << '\n';
    return out.str();
}

// Starts from a default-constructed record, so a caller names only the fields that differ and the
// rest still get compared as defaults.
qs::CommSettings with(const std::function<void(qs::CommSettings&)>& change)
{
    qs::CommSettings settings;
    change(settings);
    return settings;
}

TEST_F(CommSettingsFileTest, MissingFileGivesTheDefaultsWithoutError)
{
    // path() only names the file and nothing has been written yet, so the load meets a missing
    // file. That is no error, unlike a file that does not parse.
    const auto loaded = qs::loadCommSettings(path("pargen.xml"));
    EXPECT_FALSE(loaded.error);
    const qs::CommSettings& s = loaded.settings;
    EXPECT_EQ(s.Eth_IP1 + "." + s.Eth_IP2 + "." + s.Eth_IP3 + "." + s.Eth_IP4, "192.168.0.5");
    EXPECT_EQ(s.Eth_SM1 + "." + s.Eth_SM2 + "." + s.Eth_SM3 + "." + s.Eth_SM4, "255.255.255.0");
    EXPECT_EQ(s.Eth_GAT1 + "." + s.Eth_GAT2 + "." + s.Eth_GAT3 + "." + s.Eth_GAT4, "192.168.0.1");
    EXPECT_FALSE(s.Eth_EN_GAT);
    EXPECT_EQ(s.Eth_PORT, "44818");
    EXPECT_EQ(s.Eth_NumByte_IN, "20");
    EXPECT_EQ(s.Eth_NumByte_OUT, "20");
    EXPECT_EQ(s.DNET_DEV_ID, "0");
    // The baud is an index, not a rate: 2 is the third entry of the dialog's list, 500K.
    EXPECT_EQ(s.DNET_BAUD, 2);
}

// An empty function in expected states that the content must leave the defaults as they are.
struct ReadCase {
    const char* name;
    std::string content;
    std::function<void(qs::CommSettings&)> expected; // applied to the defaults
};

TEST_F(CommSettingsFileTest, ReadsEachElementOnItsOwn)
{
    using S = qs::CommSettings;
    // Elements whose bytes are the case, in the root.
    const auto root = [](const char* children) { return SettingsXml().raw(children).text(); };
    // The baud rows show two different fallbacks. A text that is no number gives the default 2, so
    // "abc", "" and "1 " with its trailing blank all end as 2. A number outside 0 to 2 gives -1,
    // so 3, 7 and -5 end as -1. A leading blank and the hexadecimal "$1" still count as numbers.
    // The gateway flag is stricter: it compares the text, so " 1" and "01" leave it off.
    const std::vector<ReadCase> cases = {
        { "only IP4", SettingsXml({ { "Eth_IP4", "9" } }).text(), [](S& s) { s.Eth_IP4 = "9"; } },
        { "empty elements give empty texts", root("<Eth_IP2></Eth_IP2><Eth_GAT3/>"),
            [](S& s) { s.Eth_IP2 = s.Eth_GAT3 = ""; } },
        { "texts unchanged",
            SettingsXml({ { "Eth_IP1", "007" }, { "Eth_PORT", " 80" }, { "DNET_DEV_ID", "abc" } }).text(),
            [](S& s) { s.Eth_IP1 = "007", s.Eth_PORT = " 80", s.DNET_DEV_ID = "abc"; } },
        { "order does not matter", SettingsXml({ { "DNET_DEV_ID", "5" }, { "Eth_IP1", "1" } }).text(),
            [](S& s) { s.DNET_DEV_ID = "5", s.Eth_IP1 = "1"; } },
        { "first match wins", SettingsXml({ { "Eth_IP1", "1" }, { "Eth_IP1", "2" } }).text(),
            [](S& s) { s.Eth_IP1 = "1"; } },
        { "a processing instruction is no element", root("<?Eth_IP1 x?><Eth_IP1>10</Eth_IP1>"),
            [](S& s) { s.Eth_IP1 = "10"; } },
        { "names are case-sensitive", SettingsXml({ { "eth_ip1", "1" }, { "ETH_PORT", "1" } }).text(), [](S&) {} },
        { "only children of the root count", root("<g><Eth_IP1>1</Eth_IP1></g>"), [](S&) {} },
        { "other root name", "<Settings><Eth_SM4>128</Eth_SM4></Settings>", [](S& s) { s.Eth_SM4 = "128"; } },
        { "declaration and comment before the root",
            "<?xml version=\"1.0\"?><!-- c --><Par_Gen><Eth_IP3>3</Eth_IP3></Par_Gen>", [](S& s) { s.Eth_IP3 = "3"; } },
        { "entities and CDATA", root("<Eth_IP1>1&#48;</Eth_IP1><Eth_IP2><![CDATA[<2>]]></Eth_IP2>"),
            [](S& s) { s.Eth_IP1 = "10", s.Eth_IP2 = "<2>"; } },
        { "child element keeps the default", root("<Eth_IP1><v>1</v></Eth_IP1>"), [](S&) {} },
        { "comment beside the text keeps the default", root("<Eth_IP1>1<!-- x --></Eth_IP1>"), [](S&) {} },
        { "two text pieces keep the default", root("<Eth_IP1>1<![CDATA[2]]></Eth_IP1>"), [](S&) {} },
        { "flag on only for exactly 1", SettingsXml({ { "Eth_EN_GAT", "1" } }).text(),
            [](S& s) { s.Eth_EN_GAT = true; } },
        { "flag true", SettingsXml({ { "Eth_EN_GAT", "true" } }).text(), [](S&) {} },
        { "flag blank 1", SettingsXml({ { "Eth_EN_GAT", " 1" } }).text(), [](S&) {} },
        { "flag 01", SettingsXml({ { "Eth_EN_GAT", "01" } }).text(), [](S&) {} },
        { "flag empty", root("<Eth_EN_GAT/>"), [](S&) {} },
        { "baud 0", SettingsXml({ { "DNET_BAUD", "0" } }).text(), [](S& s) { s.DNET_BAUD = 0; } },
        { "baud blank 1", SettingsXml({ { "DNET_BAUD", " 1" } }).text(), [](S& s) { s.DNET_BAUD = 1; } },
        { "baud $1", SettingsXml({ { "DNET_BAUD", "$1" } }).text(), [](S& s) { s.DNET_BAUD = 1; } },
        { "baud abc", SettingsXml({ { "DNET_BAUD", "abc" } }).text(), [](S& s) { s.DNET_BAUD = 2; } },
        { "baud empty", SettingsXml({ { "DNET_BAUD", "" } }).text(), [](S& s) { s.DNET_BAUD = 2; } },
        { "baud 1 with trailing blank", SettingsXml({ { "DNET_BAUD", "1 " } }).text(), [](S& s) { s.DNET_BAUD = 2; } },
        { "baud 3", SettingsXml({ { "DNET_BAUD", "3" } }).text(), [](S& s) { s.DNET_BAUD = -1; } },
        { "baud 7", SettingsXml({ { "DNET_BAUD", "7" } }).text(), [](S& s) { s.DNET_BAUD = -1; } },
        { "baud -5", SettingsXml({ { "DNET_BAUD", "-5" } }).text(), [](S& s) { s.DNET_BAUD = -1; } },
        { "baud -1", SettingsXml({ { "DNET_BAUD", "-1" } }).text(), [](S& s) { s.DNET_BAUD = -1; } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same file name serves all cases, so each one replaces the content of the case before
        // it.
        const auto loaded = qs::loadCommSettings(write("pargen.xml", c.content));
        // Odd values fall back without a report; an error is for XML that cannot be parsed.
        EXPECT_FALSE(loaded.error);
        EXPECT_EQ(dump(loaded.settings), dump(with(c.expected)));
    }
}

TEST_F(CommSettingsFileTest, ReadsAnIndentedFileWithByteOrderMarkAndProlog)
{
    const auto loaded = qs::loadCommSettings(kFixtures + "/indented_bom.xml");
    EXPECT_FALSE(loaded.error);
    // Texts are held as UTF-8 bytes: the two bytes in Eth_IP4 are the one character ä.
    EXPECT_EQ(dump(loaded.settings), dump(with([](qs::CommSettings& s) {
        s.Eth_IP1 = "10", s.Eth_IP4 = "\xC3\xA4", s.Eth_EN_GAT = true, s.DNET_BAUD = 0;
    })));
}

TEST_F(CommSettingsFileTest, UnparsableFileGivesTheDefaultsAndTheParseError)
{
    const auto broken = qs::loadCommSettings(kFixtures + "/broken.xml");
    ASSERT_TRUE(broken.error);
    // The error ends with the number and the source text of the offending line, its indentation
    // included. The size check before the comparison asks for more than this suffix, so a
    // description has to stand in front of it.
    const std::string suffix = "\nLine: 3\n  <Eth_IP2>2</Eth_IP3>";
    EXPECT_GT(broken.error->size(), suffix.size());
    EXPECT_EQ(broken.error->substr(broken.error->size() - suffix.size()), suffix) << *broken.error;
    // After a parse error the record is the plain defaults, not a mix with elements read before
    // the fault.
    EXPECT_EQ(dump(broken.settings), dump(qs::CommSettings()));

    // The next load starts afresh.
    const auto good = qs::loadCommSettings(write("pargen.xml", SettingsXml({ { "Eth_IP1", "1" } }).text()));
    EXPECT_FALSE(good.error);
    EXPECT_EQ(good.settings.Eth_IP1, "1");
}

qs::CommSettings oddRecord()
{
    return with([](qs::CommSettings& s) {
        s.Eth_IP1 = "007", s.Eth_IP2 = " 7", s.Eth_IP3 = "", s.Eth_IP4 = "<&\">";
        s.Eth_GAT4 = "\xC3\xA4", s.Eth_EN_GAT = true, s.Eth_NumByte_IN = "$1F", s.DNET_BAUD = -1;
    });
}

TEST_F(CommSettingsFileTest, WritesTheEighteenElementsInOrderAndNothingElse)
{
    const std::string file = path("pargen.xml");
    // The save returns an optional error, so false means success. Eighteen elements are the
    // sixteen texts plus the gateway flag and the baud.
    ASSERT_FALSE(qs::saveCommSettings(file, oddRecord()));
    EXPECT_EQ(read(file), read(kFixtures + "/expected.xml"));
}

TEST_F(CommSettingsFileTest, SavedRecordsLoadBackUnchanged)
{
    // Together the records carry each baud a load can yield: 2 from the defaults, -1 from
    // oddRecord(), then 0 and 1. Texts such as the port "x" would fail validation, yet they are
    // saved and loaded unchanged, because saving does not validate.
    const std::vector<qs::CommSettings> records = {
        qs::CommSettings(),
        oddRecord(),
        with([](qs::CommSettings& s) { s.DNET_BAUD = 0, s.Eth_PORT = "x", s.DNET_DEV_ID = "\xE2\x82\xAC 63"; }),
        with([](qs::CommSettings& s) { s.DNET_BAUD = 1, s.Eth_SM1 = "-0", s.Eth_GAT1 = "12 "; }),
    };
    const std::string file = path("pargen.xml");
    for (const auto& record : records) {
        ASSERT_FALSE(qs::saveCommSettings(file, record));
        const auto loaded = qs::loadCommSettings(file);
        EXPECT_FALSE(loaded.error);
        EXPECT_EQ(dump(loaded.settings), dump(record));
    }
}

TEST_F(CommSettingsFileTest, OutOfRangeBaudIsSavedAsMinusOne)
{
    const std::string file = write("pargen.xml", SettingsXml({ { "DNET_BAUD", "7" } }).text());
    const auto loaded = qs::loadCommSettings(file);
    ASSERT_FALSE(qs::saveCommSettings(file, loaded.settings));
    // The 7 became -1 while loading, so the original number is gone after one load and save.
    EXPECT_NE(read(file).find("<DNET_BAUD>-1</DNET_BAUD>"), std::string::npos);
}

TEST_F(CommSettingsFileTest, SavingAfterAFailedLoadReplacesTheBrokenFile)
{
    const std::string file = write("pargen.xml", "<Par_Gen><Eth_IP1>");
    const auto broken = qs::loadCommSettings(file);
    ASSERT_TRUE(broken.error);
    // The save replaces the unreadable file without asking; the question to the user belongs to
    // the dialog.
    ASSERT_FALSE(qs::saveCommSettings(file, broken.settings));
    const auto reloaded = qs::loadCommSettings(file);
    EXPECT_FALSE(reloaded.error);
    EXPECT_EQ(dump(reloaded.settings), dump(qs::CommSettings()));
}

TEST_F(CommSettingsFileTest, FailedWriteReturnsTheErrorAndKeepsTheOldFile)
{
    const std::string plainFile = write("plain", "not a folder");
    const std::string old = SettingsXml({ { "Eth_IP1", "1" } }).text();
    const std::string protectedFile = write("protected.xml", old);
    // Mode 0444 leaves no write permission on the file itself. Replacing a file by renaming
    // another over it needs permission on the folder only, so the refusal has to come from the
    // file's own mode.
    ASSERT_EQ(::chmod(protectedFile.c_str(), 0444), 0);
    // Three ways to fail: the folder does not exist, a plain file stands where the folder should
    // be, and the target is write-protected.
    for (const std::string& target : { path("missing/pargen.xml"), plainFile + "/pargen.xml", protectedFile }) {
        SCOPED_TRACE(target);
        const auto error = qs::saveCommSettings(target, qs::CommSettings());
        ASSERT_TRUE(error);
        EXPECT_NE(error->find(target), std::string::npos) << *error;
    }
    EXPECT_EQ(read(protectedFile), old);
    EXPECT_EQ(read(plainFile), "not a folder");
    // Only "plain" and "protected.xml" may remain, so a failed save leaves no temporary file and
    // does not create the "missing" folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir.path()), fs::directory_iterator()), 2);
}

// ---- value checks ----

using TextField = std::string qs::CommSettings::*;

// The pointer to member lets one loop run the same checks on each field. Bounds are texts because
// the validator reads texts, and belowLow and aboveHigh lie just one outside the range.
struct RangeCheck {
    TextField field;
    const char* low;
    const char* high;
    const char* belowLow;
    const char* aboveHigh;
    const char* message;
};

const std::vector<RangeCheck>& rangeChecks()
{
    using S = qs::CommSettings;
    // Rows stand in the order of the validator's checks, which OnlyTheFirstFailureIsReported
    // relies on. The blank at the end of each message is part of the compared text.
    static const std::vector<RangeCheck> checks = {
        { &S::Eth_IP1, "0", "255", "-1", "256", "Error!! EtherNet/IP IP1 must be between 0 and 255. " },
        { &S::Eth_IP2, "0", "255", "-1", "256", "Error!! EtherNet/IP IP2 must be between 0 and 255. " },
        { &S::Eth_IP3, "0", "255", "-1", "256", "Error!! EtherNet/IP IP3 must be between 0 and 255. " },
        { &S::Eth_IP4, "0", "255", "-1", "256", "Error!! EtherNet/IP IP4 must be between 0 and 255. " },
        { &S::Eth_SM1, "0", "255", "-1", "256", "Error!! EtherNet/IP SubNet Mask 1 must be between 0 and 255. " },
        { &S::Eth_SM2, "0", "255", "-1", "256", "Error!! EtherNet/IP SubNet Mask 2 must be between 0 and 255. " },
        { &S::Eth_SM3, "0", "255", "-1", "256", "Error!! EtherNet/IP SubNet Mask 3 must be between 0 and 255. " },
        { &S::Eth_SM4, "0", "255", "-1", "256", "Error!! EtherNet/IP SubNet Mask 4 must be between 0 and 255. " },
        { &S::Eth_GAT1, "0", "255", "-1", "256", "Error!! EtherNet/IP Gateway 1 must be between 0 and 255. " },
        { &S::Eth_GAT2, "0", "255", "-1", "256", "Error!! EtherNet/IP Gateway 2 must be between 0 and 255. " },
        { &S::Eth_GAT3, "0", "255", "-1", "256", "Error!! EtherNet/IP Gateway 3 must be between 0 and 255. " },
        { &S::Eth_GAT4, "0", "255", "-1", "256", "Error!! EtherNet/IP Gateway 4 must be between 0 and 255. " },
        { &S::Eth_PORT, "0", "65535", "-1", "65536", "Error!! EtherNet/IP Port must be between 0 and 65535. " },
        { &S::Eth_NumByte_IN, "0", "500", "-1", "501",
            "Error!! EtherNet/IP Number Byte Input must be between 0 and 500. " },
        { &S::Eth_NumByte_OUT, "0", "500", "-1", "501",
            "Error!! EtherNet/IP Number Byte Output must be between 0 and 500. " },
        { &S::DNET_DEV_ID, "0", "63", "-1", "64", "Error!! The DeviceNet Device ID must be between 0 and 63. " },
    };
    return checks;
}

TEST(ValidateCommSettings, DefaultsPassWhateverTheFlagAndBaud)
{
    // Neither the baud nor the gateway flag is validated; even 7, which a load turns into -1,
    // passes.
    for (const std::int32_t baud : { -1, 0, 1, 2, 7 }) {
        for (const bool gateway : { false, true }) {
            qs::CommSettings settings;
            settings.DNET_BAUD = baud;
            settings.Eth_EN_GAT = gateway;
            EXPECT_FALSE(qs::validateCommSettings(settings)) << baud << gateway;
        }
    }
}

TEST(ValidateCommSettings, EachCheckAcceptsItsBoundsAndRefusesBeyond)
{
    for (const auto& check : rangeChecks()) {
        SCOPED_TRACE(check.message);
        // The fixed forms fit the narrowest range, 0 to 63, so one list serves all rows: $F is 15,
        // x1F is 31 and 0x0A is 10.
        for (const char* good : { check.low, check.high, " 12", "$F", "-0", "x1F", "+1", "0x0A" }) {
            qs::CommSettings settings;
            settings.*check.field = good;
            EXPECT_EQ(qs::validateCommSettings(settings), std::nullopt) << '[' << good << ']';
        }
        // A text that is no number gets the same message as a number out of range. 2147483648 is
        // one more than a signed 32-bit integer holds.
        for (const char* bad : { check.belowLow, check.aboveHigh, "", " ", "12 ", "abc", "1.5", "$", "-", "0x",
                 "99999999999", "2147483648" }) {
            qs::CommSettings settings;
            settings.*check.field = bad;
            EXPECT_EQ(qs::validateCommSettings(settings), std::string(check.message)) << '[' << bad << ']';
        }
    }
}

TEST(ValidateCommSettings, FormsOfOctetText)
{
    // Some rows fail by value, others by form: $100 is 256 and so above 255, while "$-1" and "1e2"
    // are not accepted as numbers at all. The last row is the full-width digit one in UTF-8.
    const std::vector<std::pair<const char*, bool>> forms = { { " 12", true }, { "12 ", false }, { "$FF", true },
        { "$100", false }, { "-0", true }, { "x1F", true }, { "X1f", true }, { "0XFF", true }, { "$-1", false },
        { "--1", false }, { "1e2", false }, { "\t12", false }, { "\xEF\xBC\x91", false } };
    for (const auto& [text, passes] : forms) {
        qs::CommSettings settings;
        settings.Eth_GAT3 = text;
        const auto result = qs::validateCommSettings(settings);
        EXPECT_EQ(!result, passes) << '[' << text << ']';
        if (result) {
            EXPECT_EQ(*result, "Error!! EtherNet/IP Gateway 3 must be between 0 and 255. ");
        }
    }
}

TEST(ValidateCommSettings, PortMustDifferFromTenThousand)
{
    const std::string message = "Error!! EtherNet/IP Port must be different to 10000. ";
    // The number is compared, not its text: $2710 is 2 * 4096 + 7 * 256 + 16 = 10000.
    for (const char* port : { "10000", " 10000", "$2710", "+10000" }) {
        qs::CommSettings settings;
        settings.Eth_PORT = port;
        EXPECT_EQ(qs::validateCommSettings(settings), message) << port;
    }
    for (const char* port : { "9999", "10001", "010001" }) {
        qs::CommSettings settings;
        settings.Eth_PORT = port;
        EXPECT_EQ(qs::validateCommSettings(settings), std::nullopt) << port;
    }
}

TEST(ValidateCommSettings, OnlyTheFirstFailureIsReported)
{
    // Break every field from the last check to the first: each time the
    // earliest broken one is the one reported.
    qs::CommSettings settings;
    const auto& checks = rangeChecks();
    // The record is not reset between rounds, so failures pile up: first only the device ID is 64,
    // then the output size is 501 as well and takes over the report, until all sixteen fields are
    // broken and IP1 is reported.
    for (auto it = checks.rbegin(); it != checks.rend(); ++it) {
        settings.*it->field = it->aboveHigh;
        EXPECT_EQ(qs::validateCommSettings(settings), std::string(it->message));
    }
}

} // namespace
