// The hint for a slave row whose counts differ from its device's in the
// catalogue.
#include "FolderTest.h"

#include "dnet/CatalogueCheck.h"

#include <gtest/gtest.h>

#include <string>

namespace qs {
namespace {

// The device data sheets of the eds tests.
std::string fixture(const std::string& name)
{
    return std::string(QS_EDS_FIXTURES_DIR) + "/" + name;
}

// Builds the text of a small data sheet. Vendor code 90 and product code 77 are fixed, so sheets
// that differ only in revision describe one device; revision 2 is the one the hints call
// V90-P77-R2.0.eds.
std::string sheet(const std::string& name, int revision, int input, int output)
{
    return "[Device]\nVendCode = 90;\nVendName = \"Tavrix\";\nProdCode = 77;\nMajRev = " + std::to_string(revision)
        + ";\nMinRev = 0;\nProdName = \"" + name + "\";\n[IO_Info]\nPollInfo = 1, 1, 1;\nInput1 = "
        + std::to_string(input) + ";\nOutput1 = " + std::to_string(output) + ";\n";
}

class CatalogueCheckTest : public test::FolderTest {
protected:
    std::string catalogueFolder() const { return path("EDS"); }
};

TEST_F(CatalogueCheckTest, HintsWhenARowsCountsDifferFromItsDevice)
{
    write("old.eds", sheet("Gauge", 1, 2, 2));
    write("new.eds", sheet("Gauge", 2, 4, 2));
    ASSERT_FALSE(eds::importEdsFile(catalogueFolder(), path("old.eds")).error);
    ASSERT_FALSE(eds::importEdsFile(catalogueFolder(), path("new.eds")).error);
    // This sheet supplies the "Terminator" of the cases below, a device without an I/O connection,
    // which counts as 0 and 0.
    ASSERT_FALSE(eds::importEdsFile(catalogueFolder(), fixture("no_io.eds")).error);
    const eds::Catalogue catalogue = eds::openCatalogue(catalogueFolder()).catalogue;

    struct Case {
        SlaveRow row;
        const char* hint; // nullptr: none
    };
    // A hint needs a mnemonic equal to a product name, two readable counts and no revision that
    // fits them. " 0x4" is read as 4 and "+2" as 2, so that row fits; "gauge" differs in case, and
    // "x" is no number. Where neither revision fits, as with 8 and 2, the hint quotes revision 2.0
    // and not 1.0.
    const Case cases[] = {
        { { "1", "4", "2", "Gauge" }, nullptr },
        { { "1", "2", "2", "Gauge" }, nullptr }, // the older revision fits
        { { "1", " 0x4", "+2", "Gauge" }, nullptr },
        { { "1", "8", "2", "Gauge" },
            "\"Gauge\" in the catalogue (V90-P77-R2.0.eds): 4 input and 2 output bytes (polled connection), "
            "the row has 8 and 2" },
        { { "1", "0", "0", "Gauge" },
            "\"Gauge\" in the catalogue (V90-P77-R2.0.eds): 4 input and 2 output bytes (polled connection), "
            "the row has 0 and 0" },
        { { "1", "1", "0", "Terminator" },
            "\"Terminator\" in the catalogue (V90-P5-R1.0.eds): 0 input and 0 output bytes (no I/O connection), "
            "the row has 1 and 0" },
        { { "1", "8", "2", "gauge" }, nullptr },
        { { "1", "8", "2", "" }, nullptr },
        { { "1", "x", "2", "Gauge" }, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row.Mnemonic + " " + c.row.NB_IN + "/" + c.row.NB_OUT);
        const auto hint = catalogueHint(c.row, catalogue);
        // A hint that should not be there is printed on failure, and a missing one shows as
        // "(none)".
        if (c.hint == nullptr)
            EXPECT_FALSE(hint) << *hint;
        else
            EXPECT_EQ(hint.value_or("(none)"), c.hint);
    }
}

} // namespace
} // namespace qs
