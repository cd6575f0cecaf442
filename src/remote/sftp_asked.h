#pragma once
// Several SFTP requests in flight together from a thread that then waits for
// their answers: each request is sent at once, and its answer is had from
// the future it gives.

#include "remote/sftp_client.h"

#include <future>
#include <memory>

namespace tf {

// start sends a request whose callback takes an R; the future gives that R.
template <class R, class Start> std::future<R> Asked(Start start) {
    auto promise = std::make_shared<std::promise<R>>();
    std::future<R> answer = promise->get_future();
    start([promise](R result) { promise->set_value(std::move(result)); });
    return answer;
}

using AskedAttributes = std::future<SftpResult<SftpAttributes>>;
using AskedText = std::future<SftpResult<std::string>>;
using AskedStatus = std::future<SftpError>;

inline AskedAttributes AskStat(SftpClient &client, const std::string &path) {
    return Asked<SftpResult<SftpAttributes>>([&](auto done) { client.stat(path, done); });
}
inline AskedAttributes AskLstat(SftpClient &client, const std::string &path) {
    return Asked<SftpResult<SftpAttributes>>([&](auto done) { client.lstat(path, done); });
}
inline AskedText AskRealpath(SftpClient &client, const std::string &path) {
    return Asked<SftpResult<std::string>>([&](auto done) { client.realpath(path, done); });
}

} // namespace tf
