#pragma once
// The remembered entries of one folder as the store keeps them: one value
// for the whole folder, so that reading a memory of many files costs a row
// per folder, not a row per file. Each entry is its kind (one byte: file,
// folder or link), the length of its name (7 bits to a byte, the last byte
// below 128), the name's bytes and, unless it is a folder, its size and its
// two times (8 bytes each, least significant first), in name order.

#include "engine/sync_memory.h"

#include <cstddef>
#include <string>

namespace tf {

std::string EncodeRememberedFolder(const RememberedFolder &rows);

// Adds the entries in bytes to rows. False when bytes are not such a value
// (cut short, or a kind that does not exist): rows then holds part of it.
bool DecodeRememberedFolder(const unsigned char *bytes, std::size_t size, RememberedFolder &rows);

} // namespace tf
