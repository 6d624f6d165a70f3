#include "eds/CatalogueImport.h"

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
        if (!result->error)
            return result->fileName;
    }
    return {};
}

std::string ImportReport::summary() const
{
    const auto files = [](std::size_t n) { return std::to_string(n) + (n == 1 ? " data sheet" : " data sheets"); };
    std::string text;
    const std::size_t imported = results.size() - refused();
    if (imported > 0) {
        text = files(imported) + " imported: " + std::to_string(count(ImportOutcome::Added)) + " new, "
            + std::to_string(count(ImportOutcome::Replaced)) + " replaced, "
            + std::to_string(count(ImportOutcome::Unchanged)) + " already in the catalogue.";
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
    if (text.empty())
        text = "No data sheet was imported.";
    return text;
}

ImportReport importEdsFiles(const std::string& folder, const std::vector<std::string>& paths)
{
    ImportReport report;
    report.results.reserve(paths.size());
    for (const std::string& path : paths)
        report.results.push_back(importEdsFile(folder, path));
    return report;
}

} // namespace qs::eds
