#pragma once
// CrashReporter: the engine object through which the scripts deliver a crash
// report to a lobby server. It opens a link of its own to the address the
// script gives, sends the report as its one lobby message as soon as the link
// is open (no greeting precedes it), and tells whether the server thanked for
// it. The library knows no server address of its own.
//
// Nothing happens between calls: the script calls `poll` (once a frame, say)
// until it answers "sent" or "failed". There is no time limit; a new `send` or
// dropping the object abandons a delivery under way.

#include <optional>
#include <string_view>

#include "engine/binding.hpp"
#include "engine/object.hpp"
#include "engine/variant.hpp"
#include "server/connection.hpp"

namespace corvane::ext {

class CrashReporter : public engine::RefCounted {
    CORVANE_CLASS(CrashReporter, engine::RefCounted)

public:
    /// No link, an empty status and no report waiting.
    CrashReporter() = default;

    static void bind_methods(engine::ClassBinder<CrashReporter>& b);

    /// Starts delivering `report` to the server at `url`: a new link is opened,
    /// then the link of an earlier delivery is closed (its outcome is never
    /// reported); the status is empty again. The report is cut as the server
    /// keeps it (`lobby::cut_report`), so that a long one still fits a message.
    void send(const engine::String& url, const engine::String& report);

    /// Handles what the link has reported since the last call, never waiting:
    /// once open, the report goes out; the server's thanks make the status
    /// "sent"; the end of the link without thanks makes it "failed". The link is
    /// closed as soon as the outcome is known. Returns the status: "" while the
    /// delivery is under way or when nothing was sent, else "sent" or "failed".
    engine::String poll();

    // ---------------------------------------------------------------- state

    /// The link of the delivery under way; none before `send` and once the outcome is known.
    std::optional<serve::Connection> connection;
    /// "", "sent" or "failed".
    engine::String status;
    /// The report waiting for the link to open; taken when it is sent.
    std::optional<engine::String> pending;
};

}  // namespace corvane::ext
