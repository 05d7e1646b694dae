// Delivery of the lobby's answers through outboxes that have no writer: each
// outbox is a frame queue and a backlog counter that the test reads and sets.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "net/library.hpp"
#include "net/lobby/server.hpp"
#include "net/protocol.hpp"
#include "server/peer.hpp"

namespace corvane::serve {
namespace {

using net::lobby::Down;
using net::lobby::Messages;

// A short `Error` message whose JSON size depends only on the length of `text`.
Down error_text(std::string text) { return net::lobby::down::Error{.message = std::move(text)}; }

/// A `Down` whose JSON text is exactly `bytes` long.
Down of_json_size(std::size_t bytes) {
    // `frame` is the JSON size of an `Error` with an empty message. Each 'x' of padding adds one
    // byte, so the result is exactly `bytes` long; `bytes` must be at least `frame`.
    const std::size_t frame = json::to_string(error_text("")).size();
    return error_text(std::string(bytes - frame, 'x'));
}

// A lobby, outboxes keyed by connection id, and the channel behind each outbox, kept separately so
// the test can still read it after `send` removes the outbox. `totals` and `limits` are passed to
// every `send`.
struct Delivery : ::testing::Test {
    net::lobby::Server lobby = net::lobby::Server::make("Test", net::Library::base_only(), 0);
    Outboxes outboxes;
    std::map<std::uint64_t, std::shared_ptr<FrameChannel>> channels;
    Totals totals;
    Limits limits;

    /// An open connection known to the lobby, greeted, with an outbox.
    void open(std::uint64_t id) {
        auto channel = std::make_shared<FrameChannel>();
        // The channel is stored in `channels` as well, so a test can still check `closed()` and
        // `discarded()` after a drop removes the outbox.
        channels[id] = channel;
        outboxes.insert_or_assign(id, Outbox::make(channel));
        lobby.connect(id);
        lobby.conns.at(id).name = "player" + std::to_string(id);
        // The token is made distinct per connection by appending the id.
        lobby.conns.at(id).token = "token00000000000" + std::to_string(id);
    }

    void queue_for_match(std::uint64_t id) {
        // Using the id as the queue time puts connections in the match queue in id order.
        lobby.conns.at(id).queued_since = static_cast<double>(id);
    }

    // One call to `send` covers the whole batch. It updates `totals` and may remove slow or dead
    // connections from both `outboxes` and the lobby.
    void deliver(Messages messages) { send(outboxes, lobby, std::move(messages), totals, limits); }

    // The outbox's shared backlog counter. It counts frames, so two queued messages make it 2.
    std::size_t backlog(std::uint64_t id) const { return outboxes.at(id).backlog->load(); }

    /// The messages waiting in a channel, decoded, oldest first.
    std::vector<Down> queued(std::uint64_t id) {
        std::vector<Down> out;
        // Drains the channel and decodes every frame, whether plain or compressed.
        while (std::optional<Frame> frame = channels.at(id)->pop()) {
            auto msg = net::protocol::decode<Down>(*frame);
            EXPECT_TRUE(msg.ok());
            if (msg.ok()) out.push_back(std::move(msg).value());
        }
        return out;
    }
};

TEST_F(Delivery, QueuesEachMessageInOrderAndCountsIt) {
    open(1);
    open(2);
    // Frames keep their order per connection. The backlog grows by one per frame, and the three
    // one-letter messages encode to the same size, so bytes_out is three times one of them.
    deliver({{1, error_text("a")}, {2, error_text("b")}, {1, error_text("c")}});
    EXPECT_EQ(backlog(1), 2u);
    EXPECT_EQ(backlog(2), 1u);
    EXPECT_EQ(queued(1), (std::vector<Down>{error_text("a"), error_text("c")}));
    EXPECT_EQ(queued(2), (std::vector<Down>{error_text("b")}));
    EXPECT_EQ(totals.messages_out_total, 3u);
    EXPECT_EQ(totals.bytes_out_total, 3 * json::to_string(error_text("a")).size());
    EXPECT_EQ(totals.dropped_slow_total, 0u);
}

TEST_F(Delivery, DropsAtFiftyThousandWaitingFrames) {
    struct Case {
        std::size_t waiting;
        bool dropped;
    };
    // A drop happens when 50,000 frames are already waiting before the new one; 49,999 still gets
    // its frame queued. The message counts in `messages_out_total` either way.
    for (const Case c : {Case{49'999, false}, Case{50'000, true}, Case{50'001, true}}) {
        SCOPED_TRACE(c.waiting);
        // Each case starts from a fresh lobby, empty outboxes and zero totals, because a drop
        // removes connection 1 from the lobby and from the outboxes.
        lobby = net::lobby::Server::make("Test", net::Library::base_only(), 0);
        outboxes.clear();
        totals = {};
        open(1);
        outboxes.at(1).backlog->store(c.waiting);
        const std::shared_ptr<FrameChannel> channel = channels.at(1);
        deliver({{1, error_text("late")}});
        EXPECT_EQ(totals.messages_out_total, 1u);
        EXPECT_EQ(totals.dropped_slow_total, c.dropped ? 1u : 0u);
        EXPECT_EQ(outboxes.contains(1), !c.dropped);
        EXPECT_EQ(lobby.conns.contains(1), !c.dropped);
        // A slow player's queue is dropped with it, and its writer told to close.
        EXPECT_EQ(channel->frames(), c.dropped ? 0u : 1u);
        EXPECT_EQ(channel->closed(), c.dropped);
        EXPECT_EQ(channel->discarded(), c.dropped);
    }
}

TEST_F(Delivery, DropsAboveTheQueuedBytesLimit) {
    // The first message fills exactly 100 bytes. The second is judged with 100 bytes waiting,
    // which is not above the limit. The third finds more than 100 waiting and drops the
    // connection, discarding its queued bytes.
    limits.slow_bytes = 100;
    open(1);
    const Down big = of_json_size(100);
    deliver({{1, big}});
    deliver({{1, error_text("at the limit")}});  // 100 bytes waited: not above it
    EXPECT_EQ(totals.dropped_slow_total, 0u);
    EXPECT_TRUE(outboxes.contains(1));

    deliver({{1, error_text("above it")}});
    EXPECT_EQ(totals.dropped_slow_total, 1u);
    EXPECT_FALSE(outboxes.contains(1));
    EXPECT_FALSE(lobby.conns.contains(1));
    EXPECT_EQ(channels.at(1)->bytes(), 0u);
}

TEST_F(Delivery, SlowConnectionIsCountedPerMessageAndRemovedOnce) {
    for (std::uint64_t id : {1, 2, 3}) {
        open(id);
        queue_for_match(id);
    }
    // Every message addressed to the slow connection counts in `dropped_slow_total`, giving 3. The
    // connection leaves the lobby only once, so players 2 and 3 each get one queue update, giving
    // 3 + 2 messages out.
    outboxes.at(1).backlog->store(50'000);
    deliver({{1, error_text("a")}, {1, error_text("b")}, {1, error_text("c")}});
    EXPECT_EQ(totals.messages_out_total, 3u + 2u);  // and one queue state to each of the two left
    EXPECT_EQ(totals.dropped_slow_total, 3u);
    EXPECT_FALSE(outboxes.contains(1));
    EXPECT_FALSE(lobby.conns.contains(1));
    // The one disconnection told each player still queued the new queue state once.
    for (std::uint64_t id : {2, 3}) {
        const std::vector<Down> got = queued(id);
        ASSERT_EQ(got.size(), 1u);
        const auto* queue = std::get_if<net::lobby::down::Queue>(&got[0]);
        ASSERT_NE(queue, nullptr);
        ASSERT_TRUE(queue->value.has_value());
        EXPECT_EQ(queue->value->waiting, 2u);
    }
}

TEST_F(Delivery, DeadWriterIsRemovedWithoutCountingAsSlow) {
    open(1);
    // An ended channel stands for a writer that is gone. Its message is still counted with its
    // encoded size, but removing the connection is not counted as slow.
    channels.at(1)->end();
    const Down msg = error_text("nobody reads this");
    deliver({{1, msg}});
    EXPECT_EQ(totals.messages_out_total, 1u);
    EXPECT_EQ(totals.bytes_out_total, net::protocol::encode(msg).size());
    EXPECT_EQ(totals.dropped_slow_total, 0u);
    EXPECT_FALSE(outboxes.contains(1));
    EXPECT_FALSE(lobby.conns.contains(1));
}

TEST_F(Delivery, AnswersToADroppedConnectionAreDiscarded) {
    // Two slow members of one room, dropped in the same pass: the member list
    // that the first one's leaving sends to the second is discarded.
    open(1);
    open(2);
    open(3);
    ASSERT_TRUE(lobby.create_room(1, "Room", net::RoomSettings{}).empty());
    // Creating a room leaves a world job. Running it here and passing the result to `room_ready`
    // opens the room before anyone joins it.
    for (net::lobby::RoomJob& job : lobby.take_jobs()) {
        Simulation world = job.world();
        (void)lobby.room_ready(std::move(job), std::move(world));
    }
    const std::uint32_t room = lobby.conns.at(1).room->first;
    (void)lobby.join_room(2, room);
    outboxes.at(1).backlog->store(50'000);
    outboxes.at(2).backlog->store(50'000);
    // Members 1 and 2 are both over the frame limit, while 3 is untouched. The member list sent to
    // 2 when 1 leaves is discarded without being counted, so only the three given messages count.
    // The room closes once both members are gone.
    deliver({{1, error_text("a")}, {2, error_text("b")}, {3, error_text("c")}});
    EXPECT_EQ(totals.messages_out_total, 3u);
    EXPECT_EQ(totals.dropped_slow_total, 2u);
    EXPECT_TRUE(outboxes.contains(3));
    EXPECT_FALSE(lobby.rooms.contains(room));
}

TEST_F(Delivery, NothingToSendOrNobodyToSendItTo) {
    open(1);
    deliver({});
    // Ids 7 and 0 have no outbox, so nothing is counted or queued.
    deliver({{7, error_text("unknown")}, {0, error_text("never")}});
    EXPECT_EQ(totals, Totals{});
    EXPECT_EQ(backlog(1), 0u);
    EXPECT_EQ(channels.at(1)->frames(), 0u);
}

// A text of 4096 bytes goes out plain, starting with '{'. At 4097 it goes out compressed, with a
// leading 0x00 byte, exactly as `frame_text` builds it. `bytes_out_total` counts the size on the
// wire.
TEST_F(Delivery, CompressesOnlyAboveFourKilobytes) {
    open(1);
    const Down plain = of_json_size(4096);
    const Down compressed = of_json_size(4097);
    ASSERT_EQ(json::to_string(plain).size(), 4096u);

    deliver({{1, plain}});
    EXPECT_EQ(totals.bytes_out_total, 4096u);
    const Frame first = *channels.at(1)->pop();
    EXPECT_EQ(first.front(), '{');

    deliver({{1, compressed}});
    const Frame second = *channels.at(1)->pop();
    ASSERT_EQ(second.front(), 0x00);
    EXPECT_LT(second.size(), 4097u);
    EXPECT_EQ(totals.bytes_out_total, 4096u + second.size());
    EXPECT_EQ(second, net::protocol::frame_text(json::to_string(compressed)));
}

// Destroying an outbox closes its channel without discarding it, so the writer can still take the
// queued frame. `on_change` fires once for the send and once for the close. After `discard`, sends
// still return true, but the frames are dropped and `queued_bytes` stays at 0.
TEST(FrameSender, DroppingItLetsTheWriterFinishTheQueue) {
    auto channel = std::make_shared<FrameChannel>();
    int woken = 0;
    channel->on_change([&] { ++woken; });
    {
        Outbox outbox = Outbox::make(channel);
        EXPECT_TRUE(outbox.tx.send(Frame{1, 2, 3}));
        EXPECT_FALSE(outbox.tx.is_closed());
        EXPECT_EQ(outbox.tx.queued_bytes(), 3u);
    }
    EXPECT_EQ(woken, 2);  // the frame, then the close
    EXPECT_TRUE(channel->closed());
    EXPECT_FALSE(channel->discarded());
    EXPECT_EQ(channel->pop(), (Frame{1, 2, 3}));

    Outbox other = Outbox::make(std::make_shared<FrameChannel>());
    EXPECT_TRUE(other.tx.send(Frame{4}));
    other.tx.discard();
    EXPECT_TRUE(other.tx.send(Frame{5}));  // accepted and dropped: the writer is closing
    EXPECT_EQ(other.tx.queued_bytes(), 0u);
}

}  // namespace
}  // namespace corvane::serve
