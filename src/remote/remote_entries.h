#pragma once
// What an SFTP server tells of an entry, as the program's own records of it.
//
// Identity. Version 3 knows no inode numbers, so an entry's identity is made
// from where it lies: the device is a number of the connection's server, the
// inode a hash of the entry's canonical path on that server (every link in
// it resolved, as the server's REALPATH resolves them). Two names of one
// folder, one of them through a link, thus have the same identity, which
// keeps the walks' loop guard sound; two hard links of one file have two,
// so that a remote source copies each name as a file of its own (and the
// server tells no link counts anyway). An entry put in another's place under
// the same path has the same identity: the time and size tell it apart
// where that matters.

#include "platform/directory.h"
#include "platform/side_file_system.h"
#include "remote/sftp_packets.h"

#include <cstdint>
#include <string>

namespace tf {

// A stable hash of bytes (FNV-1a), never 0: 0 means "unknown" in the records.
std::uint64_t StableHash(std::string_view bytes);

// The entry name with attrs as a listing gives it. linkItself: attrs are
// those of a link that was not followed (or led nowhere: dangling).
void FillRemoteEntry(DirEntry &entry, const SftpAttributes &attrs, bool isLink, bool dangling,
                     std::uint64_t device, const std::string &canonicalPath);

void FillRemoteMetadata(EntryMetadata &metadata, const SftpAttributes &attrs);

// metadata as attributes to set: permission bits and times (whole seconds).
SftpAttributes ModeAndTimes(const EntryMetadata &metadata);
// metadata's owner and group alone.
SftpAttributes OwnerOf(const EntryMetadata &metadata);

// The path of name in folder on the server, for a canonical folder.
std::string ServerChild(const std::string &folder, const std::string &name);

} // namespace tf
