// Importing several data sheets at once, as the picker does.
#include "FolderTest.h"

#include "eds/CatalogueImport.h"

#include <gtest/gtest.h>

namespace qs::eds {
namespace {

std::string fixture(const std::string& name)
{
    return std::string(QS_FIXTURES_DIR) + "/" + name;
}

class ImportReportTest : public test::FolderTest { };

TEST_F(ImportReportTest, ImportsEveryFileItCanAndSaysWhatHappened)
{
    const std::string folder = path("EDS");
    const ImportReport first
        = importEdsFiles(folder, { fixture("poll_only.eds"), fixture("broken_number.eds"), fixture("cos_only.eds") });
    EXPECT_EQ(first.count(ImportOutcome::Added), 2u);
    EXPECT_EQ(first.refused(), 1u);
    EXPECT_EQ(first.lastFileName(), "V311-P44-R3.0.eds");
    EXPECT_EQ(first.summary(),
        "2 data sheets imported: 2 new, 0 replaced, 0 already in the catalogue.\n"
        "1 data sheet refused:\n"
        "\"broken_number.eds\", line 3: ProdCode: the value \"12a\" is not a number");

    write("DN-IO copy.eds", read(fixture("poll_only.eds")) + "$ corrected\n");
    const ImportReport second = importEdsFiles(folder, { fixture("poll_only.eds"), path("DN-IO copy.eds") });
    EXPECT_EQ(second.summary(), "2 data sheets imported: 0 new, 1 replaced, 1 already in the catalogue.");
    EXPECT_EQ(second.lastFileName(), "V90-P1201-R2.1.eds");

    const ImportReport refused = importEdsFiles(folder, { path("missing.eds") });
    EXPECT_EQ(refused.lastFileName(), "");
    EXPECT_EQ(refused.summary().rfind("1 data sheet refused:\n\"missing.eds\"", 0), 0u) << refused.summary();
    EXPECT_EQ(importEdsFiles(folder, {}).summary(), "No data sheet was imported.");
}

} // namespace
} // namespace qs::eds
