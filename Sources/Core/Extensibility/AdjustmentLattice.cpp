#include "Core/Extensibility/AdjustmentLattice.h"

#include "Core/Support/Diagnostics.h"

#include <string>

namespace tavrin::core::AdjustmentLattice {

bool fits(std::int64_t tableSize, std::int64_t lattice)
{
    return tableSize >= minimum && lattice >= minimum && (lattice - 1) % (tableSize - 1) == 0;
}

std::int64_t bestFit(std::int64_t tableSize)
{
    if (tableSize < minimum || tableSize > maximum) return standard;
    for (std::int64_t lattice = tableSize; lattice <= maximum; ++lattice)
        if (fits(tableSize, lattice)) return lattice;
    return standard;
}

std::int64_t checkedSize(std::string_view adjustmentID, std::int64_t size)
{
    if (size >= minimum && size <= maximum) return size;
    std::string line(adjustmentID);
    line += ": latticeSize = " + std::to_string(size) + " liegt außerhalb " + std::to_string(minimum) + " … "
        + std::to_string(maximum) + " – gebacken wird mit " + std::to_string(standard);
    CoreDiagnostics::log(CoreDiagnostics::logger(), LogLevel::fault, line);
    return standard;
}

} // namespace tavrin::core::AdjustmentLattice
