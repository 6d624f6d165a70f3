/*
 * Builds handoff packs from a project full of awkward names and overlapping bytes, and checks the
 * generated files against each other and against the offset map. Names come first: the identifier
 * rules, then the book that turns wishes into unique identifiers. The fixture then supplies a
 * pack, either as bytes in memory or written to a folder, and the tests parse its CSV, L5X, ST,
 * XML and text. The expected sizes and positions rest on the map and the 20-byte settings in
 * HostileProject, so a change there has to be carried through to the tests.
 */
#include "common/Paths.h"
#include "handoff/HandoffNames.h"
#include "handoff/HandoffPack.h"
#include "offsets/PlacementIndex.h"

#include "ProjectBuilder.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>

namespace qs::test {
namespace {

using handoff::HandoffFile;

// Longer than the 40 characters an identifier may have, as IdentifierRules pins it.
const std::string kLong60(60, 'x');

// Slaves whose mnemonics a PLC would refuse as names, on overlapping inputs.
struct HostileProject {
    ProjectBuilder project;
    OffsetMap map;

    HostileProject()
    {
        // The first two lists are input and output positions, the last two their mnemonics. Slaves
        // 5 and 6 both claim input byte 1. Inputs use 0, 1, 4, 7, 8 and 19, outputs 0, 2, 3, 9 and
        // 19; 19 is the last byte of a 20-byte array, and the gaps must become spare members.
        map.push_back(slaveOffsets(5, { "0", "1", "None" }, { "0" }, { "Coil A", "", "x" }, { "=cmd" }));
        map.push_back(slaveOffsets(6, { "1", "4" }, { "2", "3" }, { "END", "TYPE" }, { kLong60, "\"q\"" }));
        map.push_back(slaveOffsets(7, { "7" }, { "9" }, { "Öl" }, { "a__b_" }));
        map.push_back(slaveOffsets(8, { "8" }, {}, { "Coil A" }, {}));
        map.push_back(slaveOffsets(9, { "19" }, { "19" }, { "9lives" }, { "" }));
        CommSettings settings;
        settings.Eth_NumByte_IN = "20";
        settings.Eth_NumByte_OUT = "20";
        // Repeated, empty and case-only different slave names, so that names built from them
        // collide unless they are mended.
        project.withSettings(settings).withSlaves(map, { "Valve", "", "Valve", "valve", "=cmd" });
    }

    handoff::HandoffRequest request(const std::string& folder, const std::string& module = "GW") const
    {
        handoff::HandoffRequest r;
        r.project = project.folder();
        r.folder = folder;
        r.module = module;
        return r;
    }
};

// Reads quoted fields with doubled quotes, and rows ended by CR LF. The text "a""b",c with a CR LF
// gives one row of two fields, a"b and c. A CR or LF on its own stays in the field as data, so
// wrong line ends show up as wrong cells.
std::vector<std::vector<std::string>> parseCsv(const std::string& text)
{
    // Starts with one row of one empty field, so the back().back() calls below have a field to
    // append to from the first character.
    std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                rows.back().back() += text[++i];
            else if (c == '"')
                quoted = false;
            else
                rows.back().back() += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().emplace_back();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            // The 1 is a count: the new row starts with one empty field.
            rows.emplace_back(1);
        } else {
            rows.back().back() += c;
        }
    }
    EXPECT_FALSE(quoted) << "a quoted field is not closed";
    // The last CR LF opens a row that nothing fills; it is dropped here. A blank line in the
    // middle stays, as a row of one empty field.
    if (rows.back().size() == 1 && rows.back().front().empty())
        rows.pop_back();
    return rows;
}

std::string fileNamed(const std::vector<HandoffFile>& files, const std::string& name)
{
    for (const HandoffFile& file : files)
        if (file.name == name)
            return file.bytes;
    // Does not stop the test: the caller goes on with empty text, so its own checks may fail too.
    ADD_FAILURE() << "no file " << name;
    return {};
}

std::string upper(std::string text)
{
    // The cast matters: toupper is undefined for negative values, which the bytes of "Ö" can be
    // where char is signed.
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

TEST(HandoffNames, IdentifierRules)
{
    struct Case {
        const char* name;
        bool identifier;
    } const cases[] = { { "Valve_1_Coil_A", true }, { "Node05_In3", true }, { "9lives", false }, { "END", false },
        { "type", false }, { "a__b", false }, { "a_", false }, { "_a", false }, { "", false }, { "Öl", false },
        { "x-y", false }, { "abcdefghijabcdefghijabcdefghijabcdefghij", true },
        { "abcdefghijabcdefghijabcdefghijabcdefghijk", false } };
    // The last two names in the table have 40 and 41 characters, the two sides of the length
    // limit.
    for (const Case& c : cases)
        EXPECT_EQ(handoff::isIecIdentifier(c.name), c.identifier) << c.name;
}

TEST(HandoffNames, BookMendsEveryWish)
{
    handoff::NameBook book;
    book.reserve("GW");
    // END and end are refused words that differ in case only, and gw meets the reserved GW. Five
    // wishes share the fallback x, and the long name comes twice, so neither the fallback nor
    // cutting to length is enough to make names unique.
    const std::pair<const char*, const char*> wishes[] = { { "END", "Node01_In0" }, { "end", "Node01_In1" },
        { "", "Node02_In0" }, { "gw", "Node03_In0" }, { "9 lives", "x" }, { kLong60.c_str(), "x" },
        { kLong60.c_str(), "x" }, { "Ölpumpe \"A\"", "x" }, { "=cmd", "x" } };
    std::set<std::string> seen;
    for (const auto& [wanted, fallback] : wishes) {
        const std::string name = book.take(wanted, fallback);
        EXPECT_TRUE(handoff::isIecIdentifier(name)) << wanted << " gave " << name;
        EXPECT_TRUE(seen.insert(upper(name)).second) << name << " twice";
    }
    // `seen` holds upper-case names, so this also catches a name such as gw.
    EXPECT_EQ(seen.count("GW"), 0u);
}

// GoogleTest makes a new object for each test, so every test gets its own project and folder.
class HandoffPackTest : public ::testing::Test {
protected:
    HostileProject m_hostile;
    TempDir m_dir;

    std::vector<HandoffFile> files(const std::string& module = "GW")
    {
        auto built = handoff::handoffFiles(m_hostile.request(m_dir.path() + "/pack", module));
        EXPECT_TRUE(built) << built.error();
        return built ? *built : std::vector<HandoffFile> {};
    }
};

TEST_F(HandoffPackTest, TagImportAliasesEveryPlacedByteOnce)
{
    const auto rows = parseCsv(fileNamed(files(), "logix-tags.csv"));
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0], std::vector<std::string> { "0.3" });
    EXPECT_EQ(rows[1],
        (std::vector<std::string> { "TYPE", "SCOPE", "NAME", "DESCRIPTION", "DATATYPE", "SPECIFIER", "ATTRIBUTES" }));
    // Where the offset map puts each byte.
    std::multiset<std::string> expected;
    // A multiset, because two slaves may share a byte: GW:I.Data[1] is expected twice, once for
    // slave 5 and once for slave 6. Negative positions mean no place in the array and get no
    // alias.
    for (const SlaveOffsets& record : m_hostile.map)
        for (const ByteDirection direction : kByteDirections)
            for (const std::int32_t position : offsetPositions(record, direction))
                if (position >= 0)
                    expected.insert(std::string(direction == ByteDirection::Input ? "GW:I" : "GW:O") + ".Data["
                        + std::to_string(position) + "]");
    std::multiset<std::string> specifiers;
    std::set<std::string> names;
    // Rows 0 and 1 are the version and the column heads, checked above.
    for (std::size_t i = 2; i < rows.size(); ++i) {
        ASSERT_EQ(rows[i].size(), 7u) << "row " << i;
        EXPECT_EQ(rows[i][0], "ALIAS");
        EXPECT_TRUE(handoff::isIecIdentifier(rows[i][2])) << rows[i][2];
        EXPECT_TRUE(names.insert(upper(rows[i][2])).second) << rows[i][2] << " twice";
        // A spreadsheet may take a cell with one of these first characters for a formula; the
        // mnemonic and slave name =cmd put this to the test.
        EXPECT_EQ(std::string("=+-@").find(rows[i][3].front()), std::string::npos) << rows[i][3];
        // GW:I.Data[k] or GW:O.Data[k], k inside the 20-byte arrays.
        const std::string& specifier = rows[i][5];
        ASSERT_TRUE(
            (specifier.rfind("GW:I.Data[", 0) == 0 || specifier.rfind("GW:O.Data[", 0) == 0) && specifier.back() == ']')
            << specifier;
        // The prefix has 10 characters and the closing bracket one more: GW:I.Data[19] has 13,
        // which leaves the 2 characters "19". The digits are checked before stoul, which would
        // throw on other text or accept a sign.
        const std::string index = specifier.substr(10, specifier.size() - 11);
        ASSERT_TRUE(!index.empty() && index.find_first_not_of("0123456789") == std::string::npos) << specifier;
        EXPECT_LT(std::stoul(index), 20u);
        specifiers.insert(rows[i][5]);
    }
    EXPECT_EQ(specifiers, expected);
}

TEST_F(HandoffPackTest, TypesLayOneByteMembersExactlyOverTheArrays)
{
    const auto pack = files("Line_3");
    const std::string csv = fileNamed(pack, "logix-tags.csv");
    for (const char* type : { "Line_3_IN", "Line_3_OUT" }) {
        const std::string l5x = fileNamed(pack, std::string("logix-") + type + ".L5X");
        EXPECT_NE(l5x.find("Class=\"User\""), std::string::npos);
        unsigned bytes = 0;
        // Each <Member Name="…" DataType="…" Dimension="…", in file order.
        const auto attribute = [&l5x](std::size_t from, const std::string& name) {
            // The 2 skips the equals sign and the opening quote. The search runs on from `from`
            // without stopping at the end of the tag, so an attribute missing in one member would
            // be read from a later one.
            const std::size_t start = l5x.find(name + "=\"", from) + name.size() + 2;
            return l5x.substr(start, l5x.find('"', start) - start);
        };
        for (std::size_t at = l5x.find("<Member "); at != std::string::npos; at = l5x.find("<Member ", at + 1)) {
            const std::string name = attribute(at, "Name");
            EXPECT_EQ(attribute(at, "DataType"), "SINT");
            const unsigned dimension = static_cast<unsigned>(std::stoul(attribute(at, "Dimension")));
            const bool spare = name.rfind("Spare_", 0) == 0;
            EXPECT_EQ(spare, dimension > 0) << name;
            if (!spare) {
                // The commas on both sides make this match a whole cell and not a part of a longer
                // name.
                EXPECT_NE(csv.find("," + name + ","), std::string::npos) << "member without alias";
            }
            // A dimension of 0 is a single byte, a spare array counts its length. For the input, 6
            // used bytes and gaps of 2, 2 and 10 give 20.
            bytes += spare ? dimension : 1;
        }
        EXPECT_EQ(bytes, 20u) << type;
    }
    const std::string st = fileNamed(pack, "iec-types.st");
    // The space before INT keeps SINT from matching.
    for (const char* forbidden : { " INT", "DINT", "WORD" })
        EXPECT_EQ(st.find(forbidden), std::string::npos) << forbidden;
    EXPECT_NE(st.find("{attribute 'pack_mode' := '1'}\nTYPE Line_3_IN :\nSTRUCT\n"), std::string::npos);
    // Positions 0 and 1 of the input hold the overlap of slaves 5 and 6.
    EXPECT_NE(st.find("Spare_2_3 : ARRAY [2..3] OF BYTE;"), std::string::npos) << st;
}

bool haveXmllint()
{
    // The shell gives a non-zero status when the program is not found.
    return std::system("xmllint --version >/dev/null 2>&1") == 0;
}

TEST_F(HandoffPackTest, XmlFilesAreWellFormedAndThePlcopenFileValid)
{
    if (!haveXmllint())
        GTEST_SKIP() << "xmllint is not installed (libxml2-utils)";
    // The test does not create the folder a, so the writer has to make both levels.
    const auto written = handoff::writeHandoffPack(m_hostile.request(m_dir.path() + "/a/pack"));
    ASSERT_TRUE(written) << written.error();
    for (const char* name : { "logix-GW_IN.L5X", "logix-GW_OUT.L5X", "plcopen-types.xml", "report.html" }) {
        // Without its HTML option xmllint reads as XML, so report.html has to be well-formed XML
        // too.
        const std::string command = "xmllint --noout '" + m_dir.path() + "/a/pack/" + name + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << name;
    }
    if (!fileExists(QS_PLCOPEN_SCHEMA))
        GTEST_SKIP() << "the PLCopen schema is not at " << QS_PLCOPEN_SCHEMA;
    const std::string command = std::string("xmllint --noout --schema '") + QS_PLCOPEN_SCHEMA + "' '" + m_dir.path()
        + "/a/pack/plcopen-types.xml' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST_F(HandoffPackTest, SameProjectSameBytes)
{
    const std::string first = m_dir.path() + "/one";
    const std::string second = m_dir.path() + "/two";
    const auto a = handoff::writeHandoffPack(m_hostile.request(first));
    const auto b = handoff::writeHandoffPack(m_hostile.request(second));
    ASSERT_TRUE(a && b);
    // The lists of names are compared first, as the loop goes through those of the first pack
    // only. The two packs differ in their target folder, so a path written into a file would show
    // up.
    EXPECT_EQ(*a, *b);
    for (const std::string& name : *a)
        EXPECT_EQ(readFile(first + "/" + name), readFile(second + "/" + name)) << name;
}

TEST_F(HandoffPackTest, ConnectionNamesSizesAndLeavesTheRestToTheDataSheet)
{
    // The request carries no data sheet, so the text has to point to it for the assembly and the
    // RPI. The 20 bytes come from the project's settings.
    const std::string text = fileNamed(files(), "connection.txt");
    for (const char* line : { "Input (T->O, the PLC reads): 20 bytes", "Comm format: Data - SINT",
             "Input assembly: see the gateway's data sheet", "RPI: see the gateway's data sheet", "run/idle header" })
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST_F(HandoffPackTest, RefusesAModuleNameThatIsNoIdentifier)
{
    // Slave names are mended, but a bad module name is refused: empty, a reserved word, a digit
    // first, a blank inside, an underscore at the end.
    for (const char* module : { "", "END", "2GW", "G W", "GW_" })
        EXPECT_FALSE(handoff::handoffFiles(m_hostile.request(m_dir.path() + "/x", module))) << module;
}

} // namespace
} // namespace qs::test
