#pragma once
// What a user can do about the ways ssh fails to connect: ssh's last message,
// followed by what to do where the message is one of those people meet.

#include <string>

namespace tf {

// message, then " (" + what to do + ")" when it is known; message alone otherwise.
std::string WithSshAdvice(const std::string &message);

} // namespace tf
