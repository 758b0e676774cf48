// Copies of short runs of bytes without a call of the C library.
//
// A call of memcpy would make the programs import it: the loader then binds
// it at its first call (or every import at start, with bind-now), checks the
// symbol version it brings, and a fortified build is left with an unchecked
// import. The copies of this system are short (a label and an image, a line
// of at most line_piece_length characters, a failure message), so a copy of
// its own costs less than that.
#pragma once

#include <cstddef>

namespace runtime {

// Copies `count` bytes from `from` to `to`. The two ranges must not overlap.
// Reads and writes nothing outside them, whatever their alignment.
void copy_bytes(void* to, const void* from, std::size_t count) noexcept;

}  // namespace runtime
