// Runs a command inside a network namespace of its own, whose only interface is
// the loopback, brought up:
//
//     netns_run PROGRAM [ARGUMENT ...]
//
// Tests that send LAN announcements or bind the announcement port run through it,
// so that nothing they send leaves the namespace. Where no namespace can be made
// (no privilege, no user namespaces), it exits with status 77, which the test
// suite reports as a skipped test. It sets CORVANE_NETNS=1 for the command.

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int skipped = 77;

bool write_file(const char* path, const std::string& text) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok;
}

/// Enters a new network namespace; without the privilege for that, inside a new
/// user namespace that maps the caller's own user and group.
bool enter_namespace() {
    if (::unshare(CLONE_NEWNET) == 0) return true;
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) return false;
    return write_file("/proc/self/setgroups", "deny") &&
           write_file("/proc/self/uid_map", std::to_string(uid) + ' ' + std::to_string(uid) + " 1") &&
           write_file("/proc/self/gid_map", std::to_string(gid) + ' ' + std::to_string(gid) + " 1");
}

bool loopback_up() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool ok = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (ok) {
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
        ok = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    ::close(fd);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: netns_run PROGRAM [ARGUMENT ...]\n");
        return 2;
    }
    if (!enter_namespace()) {
        std::fprintf(stderr, "netns_run: cannot make a network namespace: %s\n", std::strerror(errno));
        return skipped;
    }
    if (!loopback_up()) {
        std::fprintf(stderr, "netns_run: cannot bring the loopback up: %s\n", std::strerror(errno));
        return skipped;
    }
    ::setenv("CORVANE_NETNS", "1", 1);
    ::execv(argv[1], argv + 1);
    std::fprintf(stderr, "netns_run: cannot run %s: %s\n", argv[1], std::strerror(errno));
    return 1;
}
