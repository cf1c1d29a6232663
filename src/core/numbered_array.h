// Points, triangles, grid columns and rows are numbered from 1 throughout the
// tool; 0 means "no point", "no slot" or "end of list". This is the one place
// that maps such a number to a storage position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace scarpix {

/// "No point", "no slot", "end of list".
inline constexpr std::int32_t NoEntry = 0;

/// An array whose entries are numbered 1 .. Count().
template <typename T>
struct NumberedArray {
    std::vector<T> entries;

    NumberedArray() = default;
    explicit NumberedArray(std::size_t count, const T& fill = T()) : entries(count, fill) {}

    T& operator[](std::int32_t number) { return entries[static_cast<std::size_t>(number) - 1]; }
    const T& operator[](std::int32_t number) const { return entries[static_cast<std::size_t>(number) - 1]; }
    std::int32_t Count() const { return static_cast<std::int32_t>(entries.size()); }
};

}  // namespace scarpix
