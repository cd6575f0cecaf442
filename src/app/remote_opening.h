#pragma once
// A remote file or folder handed to the desktop: its address opened with the
// program the desktop has for sftp:// addresses (a file manager that reaches
// servers over ssh), logged in as that program does it.

#include "remote/sftp_address.h"

#include <string>

namespace tf {

class Prompter;

// The address as the desktop's programs read it: the path absolute and
// percent-encoded byte by byte, so that blanks, "%", "#" and bytes that are
// not UTF-8 reach the server as they are.
std::string DesktopAddressOf(const SftpAddress &address, const std::string &absolutePath);

// Opens the address (its folder, with folderOfIt), or tells why not: no
// program is set for sftp:// addresses, or the server could not say where the
// login folder is. A path in the login folder is asked of the server first,
// on a thread of its own; the answer comes later.
void OpenRemoteAddress(Prompter &prompter, const std::string &address, bool folderOfIt);

} // namespace tf
