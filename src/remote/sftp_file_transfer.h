#pragma once
// A file's bytes through an open handle, with many READs or WRITEs in flight
// at the largest length the server takes, so that a long round trip costs a
// file of many pieces about one round trip per window, not one per piece.
//
// The callbacks (sink, source, done) run on the connection's reader thread:
// they must be quick (a local read or write) and never wait for an answer.

#include "remote/sftp_client.h"

#include <functional>
#include <string_view>

namespace tf {

// How much of a file is in flight at once; each piece takes the server's
// largest READ or WRITE length.
inline constexpr std::size_t kBytesInFlightPerFile = 4u << 20;

// Reads the file from its start to its end. sink takes each piece in order;
// sink returning false stops the read with ECANCELED. done gets the number
// of bytes read. expectedSize (the size a listing showed) cuts the pieces so
// that the end is seen in the same round trip as the last data; the file is
// read to its real end all the same.
void ReadFile(SftpClient &client, const std::string &handle,
              std::function<bool(std::string_view piece)> sink,
              SftpClient::Then<std::uint64_t> done, std::uint64_t expectedSize = UINT64_MAX);

// Fills piece with the length bytes at offset of what is written; 0, else
// an errno value that stops the write.
using WriteSource =
    std::function<int(std::uint64_t offset, std::size_t length, std::string &piece)>;

// Writes size bytes from source, in order. lastSent, when given, is called
// once when the last WRITE is on its way (before its answer): the place to
// send the FSETSTAT and CLOSE of the same handle, which the server then
// handles after every WRITE. done gets the first error of any WRITE.
void WriteFile(SftpClient &client, const std::string &handle, std::uint64_t size,
               WriteSource source, SftpClient::Done done, std::function<void()> lastSent = {});

} // namespace tf
