// Characters XML 1.0 cannot carry are refused where the user types them and
// by every save, so that no project file is written that no reader accepts.
#include "common/StorableText.h"
#include "dnet/SlaveList.h"
#include "offsets/OffsetMap.h"
#include "settings/CommSettings.h"

#include "ProjectBuilder.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using qs::test::readFile;
using qs::test::TempDir;
using qs::test::writeFile;

TEST(StorableText, NamesTheFieldAndTheCharacter)
{
    const struct {
        std::string text;
        const char* expected; // part of the message, or nullptr when the text is storable
    } cases[] = {
        { "Valve 1\t\xC3\xA4\xE2\x82\xAC\r\n", nullptr }, { "\x7F", nullptr },
        { "a\x01", "holds the control character U+0001" },
        { std::string("a\0b", 3), "holds the control character U+0000" }, { "\x1B[0m", "U+001B" },
        { "\xEF\xBF\xBF", "U+FFFF" }, { "\xFF", "not UTF-8" }, { "\xED\xA0\x80", "not UTF-8" }, // an encoded surrogate
    };
    for (const auto& c : cases) {
        const qs::ErrorText error = qs::checkStorableText(c.text, "Mnemonic of row 3");
        if (!c.expected) {
            EXPECT_FALSE(error) << *error;
            continue;
        }
        ASSERT_TRUE(error) << c.text;
        EXPECT_NE(error->find("\"Mnemonic of row 3\""), std::string::npos) << *error;
        EXPECT_NE(error->find(c.expected), std::string::npos) << *error;
    }
}

struct Writer {
    const char* what;
    const char* field; // as the message names it
    std::function<qs::ErrorText(const std::string& path)> save;
};

// Each save refuses a text with a control character, naming the field, and
// leaves the file as it was.
TEST(StorableText, EverySaveRefusesWhatAProjectFileCannotStore)
{
    const Writer writers[] = {
        { "saveCommSettings", "\"Eth_PORT\"",
            [](const std::string& path) {
                qs::CommSettings settings;
                settings.Eth_PORT = "44818\x01";
                return qs::saveCommSettings(path, settings);
            } },
        { "saveSlaveList", "\"Mnemonic of row 2\"",
            [](const std::string& path) {
                qs::SlaveList list;
                list[0] = { "1", "2", "3", "ok" };
                list[1] = { "2", "2", "3", "Valve\x01" };
                return qs::saveSlaveList(path, list);
            } },
        { "saveOffsets", "\"Mnemonic of output byte 1 of slave 1 (ID 9)\"",
            [](const std::string& path) {
                qs::OffsetMap map(1);
                map[0].ID = 9;
                map[0].NumByteOUT = 2;
                map[0].OffsetOUT = qs::test::offsetList({ "None", "0" });
                map[0].MnemonicOUT = qs::test::sparseTexts({ "", "\x02" });
                return qs::saveOffsets(path, map);
            } },
        { "saveOffsets (offset text)", "\"Offset of input byte 0 of slave 1 (ID 0)\"",
            [](const std::string& path) {
                const qs::OffsetMap map { qs::test::slaveOffsets(0, { "\x1F" }, {}) };
                return qs::saveOffsets(path, map);
            } },
    };
    TempDir dir;
    for (const Writer& writer : writers) {
        SCOPED_TRACE(writer.what);
        const std::string path = dir / "file.xml";
        writeFile(path, "old");
        const qs::ErrorText error = writer.save(path);
        ASSERT_TRUE(error);
        EXPECT_NE(error->find(writer.field), std::string::npos) << *error;
        EXPECT_EQ(readFile(path), "old");
    }
}

TEST(StorableText, TheSlaveListCheckReportsItInRowOrder)
{
    qs::SlaveList list;
    list[0] = { "1", "2", "3", "a\x01" };
    list[1] = { "99", "2", "3", "" };
    const qs::ErrorText error = qs::validateSlaveList(list);
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("\"Mnemonic of row 1\" holds the control character U+0001"), std::string::npos) << *error;
}

// A tab, line feed and carriage return are storable and read back unchanged
// from an attribute (pugixml writes them as character references).
TEST(StorableText, StorableBlanksSurviveASaveAndLoad)
{
    TempDir dir;
    qs::SlaveList list;
    list[0] = { "1", "2", "3", "a\tb\nc\rd" };
    ASSERT_FALSE(qs::saveSlaveList(dir / "DNET_Net.xml", list));
    const qs::SlaveListLoad load = qs::loadSlaveList(dir / "DNET_Net.xml");
    ASSERT_FALSE(load.error) << *load.error;
    EXPECT_EQ(load.rows[0].Mnemonic, "a\tb\nc\rd");
}

} // namespace
