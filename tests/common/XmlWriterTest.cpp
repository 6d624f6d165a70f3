/*
 * Compares the bytes that XmlWriter streams, both called directly and through saveOffsets(),
 * saveCommSettings() and saveSlaveList(), with what pugixml writes for a tree built from the same
 * data. In each test one set of values feeds both sides: the expected bytes come from
 * pugixmlRaw(), the others from a sink that collects the pieces or from a file in a TempDir that
 * is read back. Whole strings are compared, so a change in escaping, element form or white space
 * on one side alone makes a test fail.
 */
#include "common/XmlWriter.h"
#include "common/Files.h"
#include "dnet/DNetNames.h"
#include "dnet/SlaveList.h"
#include "offsets/DefOffsetNames.h"
#include "offsets/OffsetMap.h"
#include "settings/CommSettings.h"
#include "settings/ParGenNames.h"

#include "ProjectBuilder.h"
#include "TempDir.h"
#include "XmlItems.h"

#include <gtest/gtest.h>

namespace {

using qs::test::TempDir;
using qs::xml::XmlWriter;

// Runs write on a writer whose pieces are joined into one string. finish() is called here, so the
// callbacks must not call it and may leave elements open.
std::string written(const std::function<void(XmlWriter&)>& write)
{
    std::string out;
    // The sink holds a reference to out, which is declared first so that it outlives both the sink
    // and the writer.
    const qs::ContentSink sink = [&out](std::string_view piece) { out += piece; };
    XmlWriter writer(sink);
    write(writer);
    // The string is complete only after this call, since elements left open by write get their end
    // tags here.
    writer.finish();
    return out;
}

// Every character in an attribute value and in a text, and the forms of
// elements, give the bytes pugixml gives for the same document.
TEST(XmlWriter, WritesWhatPugixmlWritesForTheSameDocument)
{
    std::string everyCharacter;
    // Starts at 1 because pugixml is given c_str() below, where a zero byte would end the value;
    // 127 is the last code that UTF-8 writes as one byte.
    for (int c = 1; c < 128; ++c)
        everyCharacter += static_cast<char>(c);
    // A two-byte and a four-byte UTF-8 sequence, so that bytes above 127 are compared as well.
    everyCharacter += "\xC3\xA4\xF0\x9F\x98\x80";
    // The length 7 keeps the zero byte inside the last value. pugixml sees only "cut" through
    // c_str(), so the bytes agree only if the writer stops at the zero too.
    const std::string values[] = { everyCharacter, "", "plain", "a\"b'c<d>e&f", "\t\r\n", std::string("cut\0off", 7) };
    for (const std::string& value : values) {
        SCOPED_TRACE(value);
        pugi::xml_document doc;
        pugi::xml_node root = doc.append_child("r");
        root.append_attribute("a").set_value(value.c_str());
        root.append_attribute("b").set_value("");
        root.append_child("t").text().set(value.c_str());
        root.append_child("empty");
        // This element is given an empty text, while "empty" above gets no text at all: the two
        // may be written in different forms, and the writer has to match each.
        root.append_child("e").text().set("");
        pugi::xml_node nested = root.append_child("n");
        nested.append_child("m").append_attribute("x").set_value(value.c_str());
        nested.append_child("m");

        // The calls follow the tree above node by node. Attributes come straight after
        // startElement(), before any text or child of that element.
        const std::string streamed = written([&](XmlWriter& writer) {
            writer.startElement("r");
            writer.attribute("a", value);
            writer.attribute("b", "");
            writer.startElement("t");
            writer.text(value);
            writer.endElement();
            writer.startElement("empty");
            writer.endElement();
            writer.startElement("e");
            writer.text("");
            writer.endElement();
            writer.startElement("n");
            writer.startElement("m");
            writer.attribute("x", value);
            writer.endElement();
            writer.startElement("m");
            // finish() ends the elements still open
        });
        EXPECT_EQ(streamed, qs::test::pugixmlRaw(doc));
    }
    // Without any element finish() has nothing to end, and the output stays empty.
    EXPECT_EQ(written([](XmlWriter&) {}), "");
}

// DefOffset.xml as saveOffsets() streams it: byte for byte the file that
// saving pugixml's tree of the same map wrote, for a map large enough to go
// out in many pieces.
TEST(XmlWriter, StreamsTheOffsetMapAsTheTreeSavedIt)
{
    // Each record is a case of its own: 0 has only input bytes, 1 only output bytes, 2 many of
    // both and 3 none.
    qs::OffsetMap map(4);
    map[0].NumByteIN = 3;
    map[0].OffsetIN = qs::test::offsetList({ "0", "None", "499" });
    map[0].MnemonicIN = qs::test::sparseTexts({ "", "a & b <c> \"d\" 'e'", "\xC3\xA4\t\r\nx" });
    map[1].NumByteOUT = 2; // no input bytes: an empty ByteIN
    map[1].OffsetOUT = qs::test::offsetList({ "abc", "" });
    map[1].MnemonicOUT = qs::test::sparseTexts({ "x", "" });
    qs::test::Texts offsets;
    qs::test::Texts mnemonics;
    // Mixes filled and empty cells: i = 21 gives the offset "21" and the mnemonic "Byte 21", i =
    // 504 gives "4" and "Byte 504", and i = 1 gives kOffsetNone and an empty mnemonic.
    for (int i = 0; i < 5000; ++i) {
        offsets.push_back(i % 7 == 0 ? std::to_string(i % 500) : std::string(qs::kOffsetNone));
        mnemonics.push_back(i % 3 == 0 ? "Byte " + std::to_string(i) : std::string());
    }
    map[2].OffsetIN = qs::test::offsetList(offsets);
    map[2].MnemonicIN = qs::test::sparseTexts(mnemonics);
    map[2].NumByteIN = 5000;
    map[2].OffsetOUT = map[2].OffsetIN;
    map[2].MnemonicOUT = map[2].MnemonicIN;
    map[2].NumByteOUT = 5000;
    // map[3]: no bytes at all

    // The tree the offset map built and pugixml saved before it streamed.
    const auto savedThroughTree = [](const std::string& path, const qs::OffsetMap& offsetMap) {
        using namespace qs::defoffsetfile;
        pugi::xml_document doc;
        pugi::xml_node root = doc.append_child(kRoot);
        for (const qs::SlaveOffsets& record : offsetMap) {
            pugi::xml_node node = root.append_child(kSlave);
            for (const qs::ByteDirection direction : qs::kByteDirections) {
                pugi::xml_node bytes = node.append_child(bytesElement(direction));
                // The declared count decides how many rows are written, not the length of the text
                // lists.
                for (std::size_t i = 0; i < qs::declaredByteCount(record, direction); ++i) {
                    pugi::xml_node row = bytes.append_child(kRow);
                    // pugixml copies the value, so the temporary string need only live to the end
                    // of the statement.
                    row.append_attribute(kOffset).set_value(qs::offsetTexts(record, direction).text(i).c_str());
                    row.append_attribute(kMnemonic).set_value(
                        std::string(qs::mnemonicTexts(record, direction)[i]).c_str());
                }
            }
        }
        qs::test::writeFile(path, qs::test::pugixmlRaw(doc));
        // An empty ErrorText means success, so this lambda can be checked with ASSERT_FALSE just
        // like saveOffsets().
        return qs::ErrorText();
    };

    TempDir dir;
    ASSERT_FALSE(savedThroughTree(dir / "today.xml", map));
    ASSERT_FALSE(qs::saveOffsets(dir / "streamed.xml", map));
    const std::string today = qs::test::readFile(dir / "today.xml");
    // map[2] alone gives 10,000 rows, so this holds from 20 bytes a row; it keeps the comparison
    // from passing on two short files.
    EXPECT_GT(today.size(), 200000u);
    // EXPECT_TRUE on the comparison keeps a mismatch from printing both large files, as EXPECT_EQ
    // would.
    EXPECT_TRUE(today == qs::test::readFile(dir / "streamed.xml"));

    ASSERT_FALSE(savedThroughTree(dir / "today.xml", qs::OffsetMap()));
    ASSERT_FALSE(qs::saveOffsets(dir / "streamed.xml", qs::OffsetMap()));
    EXPECT_EQ(qs::test::readFile(dir / "today.xml"), qs::test::readFile(dir / "streamed.xml"));
}

// pargen.xml and DNET_Net.xml as their savers write them: byte for byte the
// files that saving pugixml's trees of the same settings and rows wrote, for
// texts that need escaping and for empty ones.
TEST(XmlWriter, WritesTheSettingsAndTheSlaveListAsTheTreesSavedThem)
{
    const std::string texts[] = { "", "192", " 7 ", "a<b & \"c\" 'd' >", "\xC3\xA4\t\r\nx" };
    TempDir dir;
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        // Fields not set below are compared as well, with the values a new CommSettings has.
        qs::CommSettings settings;
        settings.Eth_IP1 = text;
        settings.Eth_PORT = text;
        settings.DNET_DEV_ID = text;
        // The empty text also brings the flag "0" and the rate -1, the other texts "1" and 1.
        settings.Eth_EN_GAT = !text.empty();
        settings.DNET_BAUD = text.empty() ? -1 : 1;
        pugi::xml_document pargen;
        pugi::xml_node root = pargen.append_child(qs::pargenfile::kRoot);
        // Runs parallel to kElements, so the order must match and there must be an entry for each
        // element. The null entries are the two settings not held as strings: index 12 is the flag
        // and index 17 the rate.
        const std::string* values[] = { &settings.Eth_IP1, &settings.Eth_IP2, &settings.Eth_IP3, &settings.Eth_IP4,
            &settings.Eth_SM1, &settings.Eth_SM2, &settings.Eth_SM3, &settings.Eth_SM4, &settings.Eth_GAT1,
            &settings.Eth_GAT2, &settings.Eth_GAT3, &settings.Eth_GAT4, nullptr, &settings.Eth_PORT,
            &settings.Eth_NumByte_IN, &settings.Eth_NumByte_OUT, &settings.DNET_DEV_ID, nullptr };
        for (std::size_t i = 0; i < qs::pargenfile::kElementCount; ++i) {
            const std::string flagOrRate
                = i == 12 ? (settings.Eth_EN_GAT ? "1" : "0") : std::to_string(settings.DNET_BAUD);
            root.append_child(qs::pargenfile::kElements[i]).text().set((values[i] ? *values[i] : flagOrRate).c_str());
        }
        ASSERT_FALSE(qs::saveCommSettings(dir / "pargen.xml", settings));
        EXPECT_EQ(qs::test::readFile(dir / "pargen.xml"), qs::test::pugixmlRaw(pargen));

        qs::SlaveList list;
        list[0] = { "1", text, "0", text };
        // An empty ID would end the rows in use and this row would not be saved, so "x" takes the
        // place of the empty text.
        list[1] = { text.empty() ? "x" : text, "2", "3", "" };
        pugi::xml_document slaves;
        pugi::xml_node rows = slaves.append_child(qs::dnetfile::kRoot);
        for (std::size_t i = 0; i < 2; ++i) {
            pugi::xml_node row = rows.append_child(qs::dnetfile::kRow);
            row.append_attribute(qs::dnetfile::kId).set_value(list[i].ID.c_str());
            row.append_attribute(qs::dnetfile::kInputCount).set_value(list[i].NB_IN.c_str());
            row.append_attribute(qs::dnetfile::kOutputCount).set_value(list[i].NB_OUT.c_str());
            row.append_attribute(qs::dnetfile::kMnemonic).set_value(list[i].Mnemonic.c_str());
        }
        ASSERT_FALSE(qs::saveSlaveList(dir / "DNET_Net.xml", list));
        EXPECT_EQ(qs::test::readFile(dir / "DNET_Net.xml"), qs::test::pugixmlRaw(slaves));
    }
    // No rows in use: the empty root.
    ASSERT_FALSE(qs::saveSlaveList(dir / "DNET_Net.xml", qs::SlaveList()));
    EXPECT_EQ(qs::test::readFile(dir / "DNET_Net.xml"), "<DNET_Net/>");
}

} // namespace
