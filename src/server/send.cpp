// The frame channels between the loop and the writers, and the delivery of
// the lobby's answers.

#include <utility>

#include "net/protocol.hpp"
#include "server/peer.hpp"

namespace corvane::serve {

bool FrameChannel::push(Frame frame) {
    if (ended_) return false;
    if (discarded_) return true;  // the writer is closing the link; nothing more goes out
    bytes_ += frame.size();
    frames_.push_back(std::move(frame));
    wake();
    return true;
}

std::optional<Frame> FrameChannel::pop() {
    if (frames_.empty()) return std::nullopt;
    Frame frame = std::move(frames_.front());
    frames_.pop_front();
    bytes_ -= frame.size();
    return frame;
}

void FrameChannel::close() {
    if (closed_) return;
    closed_ = true;
    wake();
}

void FrameChannel::discard() {
    frames_.clear();
    bytes_ = 0;
    const bool was_discarded = discarded_;
    discarded_ = true;
    closed_ = true;
    if (!was_discarded) wake();
}

void FrameChannel::end() {
    ended_ = true;
    frames_.clear();
    bytes_ = 0;
    wake_ = nullptr;
}

FrameSender& FrameSender::operator=(FrameSender&& other) noexcept {
    if (this != &other) {
        if (channel_) channel_->close();
        channel_ = std::move(other.channel_);
    }
    return *this;
}

FrameSender::~FrameSender() {
    if (channel_) channel_->close();
}

void FrameSender::discard() {
    if (channel_) channel_->discard();
}

void send(Outboxes& outboxes, net::lobby::Server& lobby, net::lobby::Messages messages, Totals& totals,
          const Limits& limits) {
    // The connections to remove at the end of a pass, in the order found.
    std::vector<std::uint64_t> drop;
    while (!messages.empty()) {
        net::lobby::Messages pass = std::exchange(messages, {});
        drop.clear();
        for (auto& [id, message] : pass) {
            const auto found = outboxes.find(id);
            if (found == outboxes.end()) continue;
            Outbox& outbox = found->second;
            const std::size_t previous = outbox.backlog->fetch_add(1);
            const std::size_t waiting_bytes = outbox.tx.queued_bytes();
            Frame frame = net::protocol::encode(message);
            ++totals.messages_out_total;
            totals.bytes_out_total += frame.size();
            if (!outbox.tx.send(std::move(frame))) {
                drop.push_back(id);  // the writer has ended: a dead connection
                continue;
            }
            if (previous >= limits.slow_frames || waiting_bytes > limits.slow_bytes) {
                ++totals.dropped_slow_total;
                drop.push_back(id);
            }
        }
        for (const std::uint64_t id : drop) {
            const auto found = outboxes.find(id);
            if (found == outboxes.end()) continue;
            // A player that does not read gets none of what still waits for it;
            // its writer closes the link as soon as it can.
            found->second.tx.discard();
            outboxes.erase(found);
            net::lobby::Messages answers = lobby.disconnect(id);
            for (auto& answer : answers) messages.push_back(std::move(answer));
        }
    }
}

}  // namespace corvane::serve
