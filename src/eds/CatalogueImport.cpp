/*
 * Runs a batch of data sheet files through importEdsFile and words the outcome for the user.
 * importEdsFiles stores one ImportResult per path, and the ImportReport methods work everything
 * out from that vector on each call, keeping no totals of their own. A result with an error counts
 * as refused whatever its outcome says, so refusals, files left in place and imported files do not
 * overlap. summary joins the counts, the lines of wouldReplace and the error texts.
 */
#include "eds/CatalogueImport.h"

#include "common/Error.h"

#include <algorithm>

namespace qs::eds {

std::size_t ImportReport::count(ImportOutcome outcome) const
{
    return static_cast<std::size_t>(std::count_if(results.begin(), results.end(),
        [outcome](const ImportResult& result) { return !result.error && result.outcome == outcome; }));
}

std::size_t ImportReport::refused() const
{
    return static_cast<std::size_t>(std::count_if(
        results.begin(), results.end(), [](const ImportResult& result) { return result.error.has_value(); }));
}

std::string ImportReport::lastFileName() const
{
    for (auto result = results.rbegin(); result != results.rend(); ++result) {
        // The search runs from the back. A WouldReplace file was not taken into the catalogue, so
        // it is passed over like a refusal.
        if (!result->error && result->outcome != ImportOutcome::WouldReplace)
            return result->fileName;
    }
    return {};
}

std::string ImportReport::summary() const
{
    const auto files = [](std::size_t n) { return std::to_string(n) + (n == 1 ? " data sheet" : " data sheets"); };
    std::string text;
    // The groups exclude each other, so this unsigned subtraction cannot go below zero: 5 results
    // with 1 refusal and 1 WouldReplace give 3 imported.
    const std::size_t imported = results.size() - refused() - count(ImportOutcome::WouldReplace);
    if (imported > 0) {
        text = files(imported) + " imported: " + std::to_string(count(ImportOutcome::Added)) + " new, "
            + std::to_string(count(ImportOutcome::Replaced)) + " replaced, "
            + std::to_string(count(ImportOutcome::Unchanged)) + " already in the catalogue.";
    }
    if (const std::size_t kept = count(ImportOutcome::WouldReplace)) {
        if (!text.empty())
            text += '\n';
        text += files(kept) + " not imported, each of another product than the catalogue's file of its name:\n"
            + wouldReplace();
    }
    if (const std::size_t failed = refused()) {
        if (!text.empty())
            text += '\n';
        text += files(failed) + " refused:";
        for (const ImportResult& result : results) {
            if (result.error)
                text += '\n' + *result.error;
        }
    }
    // Reached only with no results at all, since each result adds to one of the three parts above.
    if (text.empty())
        text = "No data sheet was imported.";
    return text;
}

std::string ImportReport::wouldReplace() const
{
    std::string text;
    for (const ImportResult& result : results) {
        if (result.error || result.outcome != ImportOutcome::WouldReplace)
            continue;
        if (!text.empty())
            text += '\n';
        text += "would replace " + result.fileName + " (product " + quoted(result.replacedProduct) + ") with product "
            + quoted(result.identity.ProdName);
    }
    return text;
}

ImportReport importEdsFiles(const std::string& folder, const std::vector<std::string>& paths, OtherProduct otherProduct)
{
    ImportReport report;
    report.results.reserve(paths.size());
    for (const std::string& path : paths)
        report.results.push_back(importEdsFile(folder, path, otherProduct));
    return report;
}

} // namespace qs::eds
