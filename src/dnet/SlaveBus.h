#pragma once

#include "bus/BusPlan.h"
#include "dnet/SlaveList.h"

#include <cstddef>
#include <string>
#include <vector>

namespace qs {

// The slaves of a list as the bus planner counts them: the rows in use (up
// to the first empty ID) whose ID and byte counts are whole numbers in
// range. The others are left out, by row number.
struct BusSlaves {
    std::vector<bus::BusSlave> slaves;
    std::vector<std::size_t> leftOutRows;
};
BusSlaves busSlaves(const SlaveRow* rows, std::size_t count);
inline BusSlaves busSlaves(const SlaveList& list)
{
    return busSlaves(list.data(), list.size());
}

// "row 3 is left out: its ID or byte counts are not whole numbers in range"
std::string leftOutText(const std::vector<std::size_t>& rows);

} // namespace qs
