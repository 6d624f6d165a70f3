// The device catalogue: importing, naming, and the index that makes opening
// fast and is never trusted beyond what it can prove.
#include "FolderTest.h"

#include "eds/Catalogue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace qs::eds {
namespace {

std::string fixture(const std::string& name)
{
    return std::string(QS_FIXTURES_DIR) + "/" + name;
}

// Builds a small valid sheet with fixed vendor and product codes and minor revision 0. Of the
// arguments just the revision reaches the file name: revision 2 gives V90-P77-R2.0.eds. The name
// and the sizes change the content alone.
std::string sheet(const std::string& name, int revision, int input, int output)
{
    return "[Device]\nVendCode = 90;\nVendName = \"Tavrix\";\nProdCode = 77;\nMajRev = " + std::to_string(revision)
        + ";\nMinRev = 0;\nProdName = \"" + name + "\";\n[IO_Info]\nPollInfo = 1, 1, 1;\nInput1 = "
        + std::to_string(input) + ";\nOutput1 = " + std::to_string(output) + ";\n";
}

class CatalogueTest : public test::FolderTest {
protected:
    // Gives the path without creating the folder; the first successful import creates it.
    std::string catalogueFolder() const { return path("EDS"); }
    // Keeps the order of the catalogue, so comparing the result checks the sorting too.
    std::vector<std::string> entryNames(const Catalogue& catalogue) const
    {
        std::vector<std::string> names;
        for (const CatalogueEntry& entry : catalogue.entries)
            names.push_back(entry.fileName);
        return names;
    }
};

TEST_F(CatalogueTest, ImportsUnderTheDevicesNameOnceAndNewerRevisionsBeside)
{
    EXPECT_TRUE(openCatalogue(catalogueFolder()).catalogue.entries.empty()); // no folder yet: empty, no error
    EXPECT_FALSE(openCatalogue(catalogueFolder()).error);

    const ImportResult first = importEdsFile(catalogueFolder(), fixture("poll_only.eds"));
    // The text after << is evaluated only when the check fails, so error is dereferenced just when
    // it holds a message.
    ASSERT_FALSE(first.error) << *first.error;
    EXPECT_EQ(first.outcome, ImportOutcome::Added);
    EXPECT_EQ(first.fileName, "V90-P1201-R2.1.eds");
    EXPECT_EQ(read(catalogueFolder() + "/V90-P1201-R2.1.eds"), read(fixture("poll_only.eds")));

    // The same file again, or the same device from another copy: one entry.
    EXPECT_EQ(importEdsFile(catalogueFolder(), fixture("poll_only.eds")).outcome, ImportOutcome::Unchanged);
    // The same codes with other bytes: the name stays the same and the outcome changes from
    // Unchanged to Replaced.
    write("copy.eds", read(fixture("poll_only.eds")) + "$ edited\n");
    EXPECT_EQ(importEdsFile(catalogueFolder(), path("copy.eds")).outcome, ImportOutcome::Replaced);

    // A Latin-1 file is copied byte for byte.
    ASSERT_FALSE(importEdsFile(catalogueFolder(), fixture("latin1.eds")).error);
    EXPECT_EQ(read(catalogueFolder() + "/V512-P7-R1.0.eds"), read(fixture("latin1.eds")));

    // The newer revision goes in first, so the import of the older one must not push it out. The
    // revision is part of the name, and so both files stay.
    write("old.eds", sheet("Gauge", 1, 2, 2));
    write("new.eds", sheet("Gauge", 2, 4, 2));
    ASSERT_FALSE(importEdsFile(catalogueFolder(), path("new.eds")).error);
    ASSERT_FALSE(importEdsFile(catalogueFolder(), path("old.eds")).error);

    const CatalogueOpen opened = openCatalogue(catalogueFolder());
    ASSERT_FALSE(opened.error);
    // The names are ordered as text, not by their numbers: V90-P1201 comes before V90-P77 because
    // "1" is less than "7".
    EXPECT_EQ(entryNames(opened.catalogue),
        (std::vector<std::string> {
            "V512-P7-R1.0.eds", "V90-P1201-R2.1.eds", "V90-P77-R1.0.eds", "V90-P77-R2.0.eds" }));
    // Index 3 is revision 2 in the order above, so the counts must be the 4 and 2 of new.eds.
    EXPECT_EQ(opened.catalogue.entries[3].counts, (ByteCounts { Connection::Poll, 4, 2 }));
}

TEST_F(CatalogueTest, RefusesABrokenFileAndWritesNothing)
{
    const ImportResult result = importEdsFile(catalogueFolder(), fixture("broken_number.eds"));
    ASSERT_TRUE(result.error);
    EXPECT_EQ(*result.error, "\"broken_number.eds\", line 3: ProdCode: the value \"12a\" is not a number");
    // Not even the folder may appear, so the sheet has to be read and accepted before anything is
    // created.
    EXPECT_FALSE(std::filesystem::exists(catalogueFolder()));
    EXPECT_TRUE(importEdsFile(catalogueFolder(), path("missing.eds")).error);
}

TEST_F(CatalogueTest, OpensFromTheIndexAndReadsOnlyWhatChanged)
{
    // Four imports and the two files copied below make the six files that the counts in this test
    // start from.
    for (const char* file : { "poll_only.eds", "cos_only.eds", "strobe_only.eds", "hex_sizes.eds" })
        ASSERT_FALSE(importEdsFile(catalogueFolder(), fixture(file)).error);
    // A file copied in by hand, and one that is no EDS: listed as a problem.
    std::filesystem::copy_file(fixture("multiline.eds"), catalogueFolder() + "/by hand.EDS");
    std::filesystem::copy_file(fixture("broken_string.eds"), catalogueFolder() + "/broken.eds");

    const EdsFiles listed = listEdsFiles(catalogueFolder());
    ASSERT_FALSE(listed.error);
    EXPECT_EQ(listed.paths.size(), 6u);
    // Capitals sort before small letters, so the names with V come first, then "broken.eds", then
    // "by hand.EDS".
    EXPECT_EQ(listed.paths.back(), catalogueFolder() + "/by hand.EDS");
    // A missing folder is an error for the listing, while openCatalogue takes it for an empty
    // catalogue.
    EXPECT_TRUE(listEdsFiles(path("nowhere")).error);

    const CatalogueOpen first = openCatalogue(catalogueFolder());
    ASSERT_FALSE(first.error);
    // Six files read give five entries and one problem. A file that cannot be parsed does not set
    // error, which would mean that the opening itself had trouble.
    EXPECT_EQ(first.filesRead, 6u);
    EXPECT_TRUE(first.indexRebuilt);
    EXPECT_EQ(first.catalogue.entries.size(), 5u);
    ASSERT_EQ(first.catalogue.problems.size(), 1u);
    EXPECT_EQ(first.catalogue.problems[0].text, "\"broken.eds\", line 6: a string has no closing quote on its line");

    const CatalogueOpen second = openCatalogue(catalogueFolder());
    // Zero files read includes broken.eds: the index has to keep problems as well as entries, or
    // the broken sheet would be read again at every opening.
    EXPECT_EQ(second.filesRead, 0u);
    EXPECT_FALSE(second.indexRebuilt);
    EXPECT_EQ(second.catalogue.entries, first.catalogue.entries);
    EXPECT_EQ(second.catalogue.problems, first.catalogue.problems);

    // A file replaced by a newer revision under the same name, one removed.
    write("EDS/by hand.EDS", sheet("DN-Mixed 32", 3, 16, 16));
    std::filesystem::remove(catalogueFolder() + "/V311-P44-R3.0.eds");
    const CatalogueOpen third = openCatalogue(catalogueFolder());
    // Just the changed sheet is read. The removed one costs no reading but must leave the index,
    // so the index is written again. Five entries less the removed one make four.
    EXPECT_EQ(third.filesRead, 1u);
    EXPECT_TRUE(third.indexRebuilt);
    ASSERT_EQ(third.catalogue.entries.size(), 4u);
    EXPECT_EQ(third.catalogue.entries[0].fileName, "V311-P12-R1.0.eds");
    EXPECT_EQ(third.catalogue.entries[3].fileName, "by hand.EDS");
    EXPECT_EQ(third.catalogue.entries[3].identity.MajRev, 3u);
    EXPECT_EQ(third.catalogue.entries[3].counts.input, 16u);
    // The index written by the third opening must be good enough to spare all reading.
    EXPECT_EQ(openCatalogue(catalogueFolder()).filesRead, 0u);
}

TEST_F(CatalogueTest, RebuildsADamagedIndex)
{
    for (const char* file : { "poll_only.eds", "latin1.eds", "cyclic_only.eds" })
        ASSERT_FALSE(importEdsFile(catalogueFolder(), fixture(file)).error);
    // This opening writes the index, so the index can be read only after it. Its entries and bytes
    // are what every repair below is measured against.
    const CatalogueOpen sound = openCatalogue(catalogueFolder());
    const std::string indexPath = catalogueFolder() + "/" + kIndexFileName;
    const std::string index = read(indexPath);

    std::string renamed = index;
    // Old and new text are both 9 characters long, so the size of the index gives nothing away and
    // the checksum has to catch the change.
    renamed.replace(renamed.find("DN-IO 8/8"), 9, "DN-IO 9/9"); // a changed value, the checksum unchanged
    std::string swappedCounts = index;
    // Both strings are 16 characters long, tabs included. The 2 after the third single digit
    // becomes 9, which still reads as a valid number.
    swappedCounts.replace(swappedCounts.find("\t1201\t2\t1\t1\t2\t1\t"), 16, "\t1201\t2\t1\t1\t9\t1\t");
    // The kinds of damage are no content, foreign text, a cut in the middle, a cut just before the
    // last "end", changed values, another beginning, and zero bytes of the full length.
    const std::string damaged[] = {
        "",
        "garbage",
        index.substr(0, index.size() / 2),
        index.substr(0, index.rfind("end")),
        renamed,
        swappedCounts,
        std::string(index).replace(0, 7, "qs20419"),
        std::string(index.size(), '\0'),
    };
    for (const std::string& text : damaged) {
        SCOPED_TRACE(text.substr(0, 40));
        // Overwrites the index that the pass before has repaired, so each pass starts with its own
        // damage and three sound sheets.
        write("EDS/" + std::string(kIndexFileName), text);
        const CatalogueOpen opened = openCatalogue(catalogueFolder());
        EXPECT_FALSE(opened.error);
        // All three sheets are read again: nothing is taken over from a damaged index, not even
        // the lines before a cut.
        EXPECT_EQ(opened.filesRead, 3u);
        EXPECT_TRUE(opened.indexRebuilt);
        EXPECT_EQ(opened.catalogue.entries, sound.catalogue.entries);
        // The rebuilt index has the same bytes as the first one, so it may not contain anything
        // that differs from one writing to the next.
        EXPECT_EQ(read(indexPath), index);
    }
    // A folder where the index belongs: the catalogue still opens and says why it is slow.
    std::filesystem::remove(indexPath);
    // A directory cannot be replaced by the index file. The entries then come from the sheets and
    // error is set beside them, so an error here does not mean that the catalogue is empty.
    std::filesystem::create_directory(indexPath);
    const CatalogueOpen unwritable = openCatalogue(catalogueFolder());
    EXPECT_EQ(unwritable.catalogue.entries, sound.catalogue.entries);
    EXPECT_TRUE(unwritable.error);
}

TEST_F(CatalogueTest, NamesAndTextsWithTabsAndLineEndsSurviveTheIndex)
{
    // No import runs in this test, so the folder has to be made by hand before the sheet is
    // written into it.
    std::filesystem::create_directory(catalogueFolder());
    // The index separates its fields by tabs, so a tab or a line end in a file name or a text
    // would break a record if it were stored as it is.
    write("EDS/tab\there\nand line.eds",
        "[Device]\nVendCode = 1;\nVendName = \"a\tb\\\\c\";\nProdCode = 2;\nMajRev = 1;\nMinRev = 0;\n"
        "ProdName = \"x\";\n");
    const CatalogueOpen first = openCatalogue(catalogueFolder());
    ASSERT_EQ(first.catalogue.entries.size(), 1u);
    // The C++ literal puts two backslashes into the file, and the parser turns them into one. The
    // tab stays a tab.
    EXPECT_EQ(first.catalogue.entries[0].identity.VendName, "a\tb\\c");
    const CatalogueOpen second = openCatalogue(catalogueFolder());
    // With no file read, the entry compared next comes from the index alone, which proves the way
    // there and back.
    EXPECT_EQ(second.filesRead, 0u);
    EXPECT_EQ(second.catalogue.entries, first.catalogue.entries);
}

// The catalogue writes only into its folder and never onto its own files: a
// link at the index or at an imported file's name that leads out of the
// folder, to nothing or to another file of the catalogue is replaced, never
// written through; the clean-up leaves temporaries beside the link's target.
TEST_F(CatalogueTest, NoCatalogueWriteFollowsALinkOutOfItsFolderOrOntoItsFiles)
{
    const std::string kVictim = "keep\n";
    struct Case {
        const char* name;
        const char* link; // in the catalogue folder
        std::string target; // relative to the scratch folder, or "EDS/…" for one in the catalogue
        bool import; // the writer: an import of poll_only.eds, else opening the catalogue
    };
    const Case cases[] = {
        { "the index a link to a file outside", kIndexFileName, "outside/victim", false },
        { "the index a link to a project file beside the catalogue", kIndexFileName, "PROJECTS/P/pargen.xml", false },
        { "the index a link to nothing", kIndexFileName, "outside/gone", false },
        { "the index a link to a data sheet", kIndexFileName, "EDS/V512-P7-R1.0.eds", false },
        { "an imported name a link to a file outside", "V90-P1201-R2.1.eds", "outside/victim", true },
        { "an imported name a link to another data sheet", "V90-P1201-R2.1.eds", "EDS/V512-P7-R1.0.eds", true },
        { "an imported name a link to the index", "V90-P1201-R2.1.eds", std::string("EDS/") + kIndexFileName, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts every case from an empty scratch folder, so that no link or replaced file is
        // carried over.
        std::filesystem::remove_all(folder());
        std::filesystem::create_directories(folder());
        // One sheet and a sound index exist before the link is made, so there is something in the
        // catalogue that a write through the link could damage.
        ASSERT_FALSE(importEdsFile(catalogueFolder(), fixture("latin1.eds")).error);
        ASSERT_FALSE(openCatalogue(catalogueFolder()).error);
        write("outside/victim", kVictim);
        write("outside/victim.tmp-aB3xY9", "someone's");
        write("PROJECTS/P/pargen.xml", kVictim);
        const std::string indexBefore = read(catalogueFolder() + "/" + kIndexFileName);
        const std::string link = catalogueFolder() + "/" + c.link;
        // create_symlink fails if the name is taken, as it is for the index. For an imported name
        // there is nothing yet, and remove then does nothing.
        std::filesystem::remove(link);
        std::filesystem::create_symlink(path(c.target), link);
        // Read after the link is in place and before the first write. In the case where the index
        // links to this sheet, a write through the link would show up here.
        const std::string sheetBefore = read(catalogueFolder() + "/V512-P7-R1.0.eds");

        if (c.import) {
            const ImportResult imported = importEdsFile(catalogueFolder(), fixture("poll_only.eds"));
            ASSERT_FALSE(imported.error) << *imported.error;
            EXPECT_EQ(read(link), read(fixture("poll_only.eds")));
        }
        // In the cases without an import this opening is the writer under test: it has to put a
        // real index file where the link is.
        const CatalogueOpen opened = openCatalogue(catalogueFolder());
        EXPECT_FALSE(opened.error);
        // symlink_status looks at the link itself. Plain is_regular_file on the path would follow
        // it and could be true with the link still there.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(link)));
        EXPECT_EQ(read(path("outside/victim")), kVictim);
        EXPECT_EQ(read(path("outside/victim.tmp-aB3xY9")), "someone's");
        EXPECT_EQ(read(path("PROJECTS/P/pargen.xml")), kVictim);
        EXPECT_EQ(read(catalogueFolder() + "/V512-P7-R1.0.eds"), sheetBefore);
        if (c.import) {
            EXPECT_EQ(
                entryNames(opened.catalogue), (std::vector<std::string> { "V512-P7-R1.0.eds", "V90-P1201-R2.1.eds" }));
        } else {
            EXPECT_EQ(entryNames(opened.catalogue), (std::vector<std::string> { "V512-P7-R1.0.eds" }));
            // The sheets have not changed, so the new index must equal the one from before the
            // link, byte for byte.
            EXPECT_EQ(read(link), indexBefore);
        }
    }
}

TEST(CatalogueFilter, MatchesEveryWordInNameVendorCatalogOrCode)
{
    // The words to find are spread over three texts and a number, so a filter can need more than
    // one field to match.
    CatalogueEntry entry;
    entry.identity.ProdName = "DN-IO 8/8";
    entry.identity.VendName = "Tavrix Test Devices";
    entry.identity.Catalog = "TX-1201";
    entry.identity.ProdCode = 4711;
    struct Case {
        const char* filter;
        bool matches;
    };
    // A filter without words matches everything. Words are split at blanks and tabs and may be
    // part of a longer text: "devices\tio" finds "Devices" in the vendor and "IO" in the product.
    // "tavrix  analog" fails because one word is missing, not because of the double blank.
    const Case cases[] = {
        { "", true },
        { "  ", true },
        { "dn-io", true },
        { "tavrix 8/8", true },
        { "tx-1201", true },
        { "4711", true },
        { "tavrix  analog", false },
        { "4712", false },
        { "devices\tio", true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(matchesFilter(entry, c.filter), c.matches) << c.filter;
}

} // namespace
} // namespace qs::eds
