// A TCP relay on 127.0.0.1 that holds every chunk of data for a set time in
// each direction, so that a server on this machine answers as if it were
// across a network: the round trip is twice the delay. Throughput is not
// limited: what arrives meanwhile is queued behind, as on a long cable.
//
//   tandemfold-delay-relay TARGET_PORT DELAY_MS
//
// Listens on a free port of 127.0.0.1, prints that port on a line of its own,
// and forwards every connection to 127.0.0.1:TARGET_PORT until it is killed.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Chunk {
    Clock::time_point due;
    std::vector<char> bytes; // empty: the sender closed its side
};

// One direction of one connection: a reader that stamps what it reads, and
// a writer that passes it on when its time has come.
class DelayedPipe {
  public:
    DelayedPipe(int from, int to, Clock::duration delay) : from_(from), to_(to), delay_(delay) {}

    void read() {
        std::vector<char> buffer(256 * 1024);
        for (;;) {
            const ssize_t n = ::read(from_, buffer.data(), buffer.size());
            Chunk chunk{Clock::now() + delay_, {}};
            if (n > 0)
                chunk.bytes.assign(buffer.begin(), buffer.begin() + n);
            {
                std::lock_guard lock(mutex_);
                queue_.push_back(std::move(chunk));
            }
            ready_.notify_one();
            if (n <= 0)
                return;
        }
    }

    void write() {
        for (;;) {
            Chunk chunk;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return !queue_.empty(); });
                chunk = std::move(queue_.front());
                queue_.pop_front();
            }
            std::this_thread::sleep_until(chunk.due);
            if (chunk.bytes.empty()) {
                shutdown(to_, SHUT_WR);
                return;
            }
            for (std::size_t done = 0; done < chunk.bytes.size();) {
                const ssize_t n =
                    ::write(to_, chunk.bytes.data() + done, chunk.bytes.size() - done);
                if (n <= 0) {
                    // The receiver is gone: stop reading from the sender too.
                    shutdown(from_, SHUT_RD);
                    return;
                }
                done += std::size_t(n);
            }
        }
    }

  private:
    int from_, to_;
    Clock::duration delay_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Chunk> queue_;
};

void NoDelay(int socket) {
    const int on = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

sockaddr_in Loopback(int port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(std::uint16_t(port));
    return addr;
}

// Relays one accepted connection until both sides have closed.
void Relay(int client, int targetPort, Clock::duration delay) {
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in addr = Loopback(targetPort);
    if (server < 0 ||
        connect(server, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0) {
        if (server >= 0)
            close(server);
        close(client);
        return;
    }
    NoDelay(client);
    NoDelay(server);
    DelayedPipe up(client, server, delay), down(server, client, delay);
    std::thread threads[] = {
        std::thread(&DelayedPipe::read, &up), std::thread(&DelayedPipe::write, &up),
        std::thread(&DelayedPipe::read, &down), std::thread(&DelayedPipe::write, &down)};
    for (std::thread &thread : threads)
        thread.join();
    close(server);
    close(client);
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s TARGET_PORT DELAY_MS\n", argv[0]);
        return 2;
    }
    const int targetPort = std::atoi(argv[1]);
    const auto delay = std::chrono::microseconds(long(std::atof(argv[2]) * 1000));
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = Loopback(0);
    socklen_t length = sizeof addr;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
        listen(listener, 16) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr *>(&addr), &length) != 0) {
        std::perror("delay relay: listening on 127.0.0.1");
        return 1;
    }
    std::printf("%d\n", ntohs(addr.sin_port));
    std::fflush(stdout);
    for (;;) {
        const int client = accept(listener, nullptr, nullptr);
        if (client >= 0)
            std::thread(Relay, client, targetPort, delay).detach();
    }
}
