/*
 * Turns the texts of the rows in use into numbers for the bus planner and words a note on the rows
 * that do not convert. Both results carry row numbers from 1, so they can be matched to the list.
 */
#include "dnet/SlaveBus.h"

#include "common/WholeNumber.h"

namespace qs {

BusSlaves busSlaves(const SlaveRow* rows, std::size_t count)
{
    BusSlaves result;
    for (std::size_t index = 0; index < count && !rows[index].ID.empty(); ++index) {
        const SlaveRow& row = rows[index];
        const auto id = parseWholeNumber(row.ID);
        const auto in = parseWholeNumber(row.NB_IN);
        const auto out = parseWholeNumber(row.NB_OUT);
        const auto counts
            = [](const std::optional<std::int32_t>& value) { return value && *value >= 0 && *value <= 65535; };
        // A bad row is skipped, not the end of the walk: the rows below it still count. The range
        // tests also keep the unsigned casts below from wrapping a negative number.
        if (!id || *id < 0 || *id > 63 || !counts(in) || !counts(out)) {
            result.leftOutRows.push_back(index + 1);
            continue;
        }
        result.slaves.push_back({ index + 1, static_cast<std::uint32_t>(*id), static_cast<std::uint32_t>(*in),
            static_cast<std::uint32_t>(*out) });
    }
    return result;
}

std::string leftOutText(const std::vector<std::size_t>& rows)
{
    if (rows.empty())
        return std::string();
    std::string list;
    // Rows 2, 5 and 9 become "2, 5 and 9".
    for (std::size_t i = 0; i < rows.size(); ++i)
        list += (i == 0 ? "" : i + 1 == rows.size() ? " and " : ", ") + std::to_string(rows[i]);
    return (rows.size() == 1 ? "row " + list + " is" : "rows " + list + " are")
        + " left out: ID or byte counts are not whole numbers in range";
}

} // namespace qs
