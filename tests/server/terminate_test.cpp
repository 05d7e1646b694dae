// SIGTERM ends a process running a game server with status 0 after its
// announcement. The server runs in a child process, whose standard output
// comes back through a pipe.

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "server_fixture.hpp"

namespace corvane::serve::testing {
namespace {

/// Reads from `fd` until `text` has arrived, the pipe ends or the time is up.
std::string read_until(int fd, std::string_view text, std::chrono::milliseconds limit) {
    std::string got;
    const Clock::time_point deadline = Clock::now() + limit;
    while (got.find(text) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) break;
        pollfd ready{.fd = fd, .events = POLLIN, .revents = 0};
        if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) break;
        char buffer[256];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

/// The child: a server on port 0; "ready" once a client has been greeted,
/// which proves the loop has started and watches for SIGTERM.
[[noreturn]] void serve_in_child(int out) {
    ::dup2(out, STDOUT_FILENO);
    ServerConfig config;
    config.name = "Child";
    auto handle = spawn(std::move(config), net::Library::base_only());
    if (!handle.ok()) std::_Exit(2);
    {
        Client client(handle->addr.port);
        if (!client.open()) std::_Exit(3);
        client.send(hello("child"));
        if (!client.wait_for<down::Hello>()) std::_Exit(4);
    }
    // The signal is left to the server's threads, which were started before
    // this thread blocked it.
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &term, nullptr);
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    std::this_thread::sleep_for(60s);
    std::_Exit(5);  // only when the signal did not end the process
}

TEST(Terminate, SigtermPrintsTheLineAndExitsWithZero) {
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipe_ends[0]);
        serve_in_child(pipe_ends[1]);
    }
    ::close(pipe_ends[1]);

    const std::string ready = read_until(pipe_ends[0], "ready\n", 30s);
    EXPECT_EQ(ready, "ready\n");
    ::kill(child, SIGTERM);
    const std::string said = read_until(pipe_ends[0], "\n", 10s);
    ::close(pipe_ends[0]);

    // Wait for the child, at most 10 s; then it is killed.
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 1000 && ended == 0; ++i) {
        ended = ::waitpid(child, &status, WNOHANG);
        if (ended == 0) std::this_thread::sleep_for(10ms);
    }
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        FAIL() << "the child did not end";
    }
    EXPECT_EQ(said, "stopping: saving rooms\n");
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace corvane::serve::testing
