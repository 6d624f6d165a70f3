// Importing several data sheets at once, as the picker does.
#include "FolderTest.h"

#include "eds/CatalogueImport.h"

#include <gtest/gtest.h>

namespace qs::eds {
namespace {

// The directory comes from QS_FIXTURES_DIR, which the build has to define as a string literal. The
// tests read and copy fixtures and write elsewhere.
std::string fixture(const std::string& name)
{
    return std::string(QS_FIXTURES_DIR) + "/" + name;
}

class ImportReportTest : public test::FolderTest { };

TEST_F(ImportReportTest, ImportsEveryFileItCanAndSaysWhatHappened)
{
    const std::string folder = path("EDS");
    // The broken sheet stands in the middle on purpose: the one after it must still be imported,
    // and lastFileName must come from that one.
    const ImportReport first
        = importEdsFiles(folder, { fixture("poll_only.eds"), fixture("broken_number.eds"), fixture("cos_only.eds") });
    EXPECT_EQ(first.count(ImportOutcome::Added), 2u);
    EXPECT_EQ(first.refused(), 1u);
    EXPECT_EQ(first.lastFileName(), "V311-P44-R3.0.eds");
    EXPECT_EQ(first.summary(),
        "2 data sheets imported: 2 new, 0 replaced, 0 already in the catalogue.\n"
        "1 data sheet refused:\n"
        "\"broken_number.eds\", line 3: ProdCode: the value \"12a\" is not a number");

    // The added line changes the bytes but not the codes, so the copy gets the name
    // V90-P1201-R2.1.eds too. The fixture itself is imported first and matches the stored file;
    // the copy then replaces it. Both count as imported: 0 new + 1 replaced + 1 already there = 2.
    write("DN-IO copy.eds", read(fixture("poll_only.eds")) + "$ corrected\n");
    const ImportReport second = importEdsFiles(folder, { fixture("poll_only.eds"), path("DN-IO copy.eds") });
    EXPECT_EQ(second.summary(), "2 data sheets imported: 0 new, 1 replaced, 1 already in the catalogue.");
    EXPECT_EQ(second.lastFileName(), "V90-P1201-R2.1.eds");

    const ImportReport refused = importEdsFiles(folder, { path("missing.eds") });
    EXPECT_EQ(refused.lastFileName(), "");
    // rfind with position 0 tests for a prefix, which leaves the reason after the file name open.
    EXPECT_EQ(refused.summary().rfind("1 data sheet refused:\n\"missing.eds\"", 0), 0u) << refused.summary();
    EXPECT_EQ(importEdsFiles(folder, {}).summary(), "No data sheet was imported.");
}

// Two sheets under one vendor code, product code and revision are one file
// name: one of another product never replaces the catalogue's file without
// the user's word, while a revised sheet of the same product does.
TEST_F(ImportReportTest, AnotherProductUnderTheSameNameIsReplacedOnlyWhenAllowed)
{
    const std::string original = read(fixture("poll_only.eds"));
    std::string otherProduct = original;
    // 9 is the length of "DN-IO 8/8". The codes stay as they are, so both products lead to one
    // file name.
    otherProduct.replace(otherProduct.find("DN-IO 8/8"), 9, "Relay 4");
    struct Case {
        const char* name;
        std::string there; // the catalogue's file before the import of otherProduct
        OtherProduct allowed;
        ImportOutcome outcome;
        std::string summary;
    };
    // Keep holds back a sheet only if the file there names a different product. Garbage names
    // none, so it is replaced even under Keep.
    const Case cases[] = {
        { "another product, kept", original, OtherProduct::Keep, ImportOutcome::WouldReplace,
            "1 data sheet not imported, each of another product than the catalogue's file of its name:\n"
            "would replace V90-P1201-R2.1.eds (product \"DN-IO 8/8\") with product \"Relay 4\"" },
        { "another product, allowed", original, OtherProduct::Replace, ImportOutcome::Replaced,
            "1 data sheet imported: 0 new, 1 replaced, 0 already in the catalogue." },
        { "the same product revised", otherProduct + "$ revised\n", OtherProduct::Keep, ImportOutcome::Replaced,
            "1 data sheet imported: 0 new, 1 replaced, 0 already in the catalogue." },
        { "a file there that is no EDS", "garbage", OtherProduct::Keep, ImportOutcome::Replaced,
            "1 data sheet imported: 0 new, 1 replaced, 0 already in the catalogue." },
    };
    const std::string source = write("relay.eds", otherProduct);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Writing the catalogue's file anew in each pass keeps the cases independent of their
        // order.
        const std::string there = write("EDS/V90-P1201-R2.1.eds", c.there);
        const ImportReport report = importEdsFiles(path("EDS"), { source }, c.allowed);
        // Must stop the test here, because results[0] is read next.
        ASSERT_EQ(report.results.size(), 1u);
        EXPECT_EQ(report.results[0].outcome, c.outcome);
        EXPECT_EQ(report.summary(), c.summary);
        // An import held back leaves the old bytes; the other outcomes leave exactly the source's
        // bytes.
        EXPECT_EQ(read(there), c.outcome == ImportOutcome::WouldReplace ? c.there : otherProduct);
        EXPECT_EQ(report.lastFileName(), c.outcome == ImportOutcome::WouldReplace ? "" : "V90-P1201-R2.1.eds");
    }
}

} // namespace
} // namespace qs::eds
