#include "ext/crash_reporter.hpp"

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "net/limits.hpp"
#include "net/lobby/clean.hpp"
#include "net/lobby/messages.hpp"

namespace corvane::ext {

namespace lobby = net::lobby;

void CrashReporter::bind_methods(engine::ClassBinder<CrashReporter>& b) {
    b.method<&CrashReporter::send>("send", "url", "report");
    b.method<&CrashReporter::poll>("poll");
}

void CrashReporter::send(const engine::String& url, const engine::String& report) {
    // The new link first: should its thread fail to start, the call fails and
    // the delivery under way goes on.
    serve::Connection next = serve::Connection::open(url);
    connection.emplace(std::move(next));
    // The server keeps at most this much of a report; a longer one would also
    // exceed the largest message it takes from a player.
    pending = lobby::cut_report(report);
    status.clear();
}

engine::String CrashReporter::poll() {
    if (!connection) return status;
    for (serve::connection::Event& event : connection->poll()) {
        if (std::holds_alternative<serve::connection::Connected>(event)) {
            if (pending) {
                std::string report = std::move(*pending);
                pending.reset();
                connection->send(lobby::up::CrashReport{std::string(net::PROGRAM_VERSION), std::move(report)});
            }
        } else if (const auto* message = std::get_if<serve::connection::Message>(&event)) {
            // Greetings, room lists and the like are no answer to a report.
            if (std::holds_alternative<lobby::down::Thanks>(message->value)) status = "sent";
        } else if (status.empty()) {
            status = "failed";
        }
    }
    // Known outcome: the link has served its purpose.
    if (!status.empty()) connection.reset();
    return status;
}

}  // namespace corvane::ext
