// Message frames: the plain and compressed forms, damaged and hostile frames,
// and the bound on what one compressed frame may inflate to.

#include "net/protocol.hpp"

#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "net/game_msg.hpp"

namespace corvane::net {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

/// A compressed frame made by hand: 0x00 and the zlib stream of `text` at `level`.
Bytes compressed(std::string_view text, int level = Z_DEFAULT_COMPRESSION) {
    Bytes frame(1 + compressBound(static_cast<uLong>(text.size())));
    uLongf size = static_cast<uLongf>(frame.size() - 1);
    EXPECT_EQ(compress2(frame.data() + 1, &size, reinterpret_cast<const Bytef*>(text.data()),
                        static_cast<uLong>(text.size()), level),
              Z_OK);
    frame.resize(1 + size);
    return frame;
}

/// A compressed frame of `n` zero bytes, made a piece at a time so that the test
/// never holds the inflated size itself.
Bytes zeros_frame(std::size_t n, int level) {
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, level), Z_OK);
    const Bytes piece(1 << 20, 0);
    Bytes frame{0x00};
    Bytes out(1 << 16);
    std::size_t left = n;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        if (z.avail_in == 0 && left > 0) {
            const std::size_t part = std::min(left, piece.size());
            z.next_in = const_cast<Bytef*>(piece.data());
            z.avail_in = static_cast<uInt>(part);
            left -= part;
        }
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        status = deflate(&z, left == 0 ? Z_FINISH : Z_NO_FLUSH);
        EXPECT_TRUE(status == Z_OK || status == Z_STREAM_END || status == Z_BUF_ERROR);
        frame.insert(frame.end(), out.data(), out.data() + (out.size() - z.avail_out));
    }
    deflateEnd(&z);
    return frame;
}

/// A JSON string value whose text is exactly `n` bytes long (its quotes included).
std::string text_of_length(std::size_t n) { return std::string(n - 2, 'a'); }

std::string as_text(std::span<const std::uint8_t> bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

/// The error the JSON reader itself gives for a text.
template <class T>
json::Error reader_error(std::string_view text) {
    auto r = json::from_string<T>(text);
    EXPECT_FALSE(r.ok()) << text;
    return r.ok() ? json::Error{} : r.error();
}

TEST(Frames, PlainUpToTheThresholdCompressedAbove) {
    struct Case {
        std::size_t json_size;
        bool compressed;
    };
    static constexpr Case cases[] = {{2, false}, {4095, false}, {4096, false}, {4097, true}, {300'000, true}};
    for (const Case& c : cases) {
        const std::string value = text_of_length(c.json_size);
        const std::string text = json::to_string(value);
        ASSERT_EQ(text.size(), c.json_size);
        const Bytes frame = protocol::encode(value);
        if (!c.compressed) {
            EXPECT_EQ(frame, bytes_of(text)) << c.json_size;
        } else {
            // 0x00, then a zlib header of a 32 KiB window at the fastest level.
            ASSERT_GE(frame.size(), 3U);
            EXPECT_EQ(frame[0], 0x00);
            EXPECT_EQ(frame[1], 0x78);
            EXPECT_EQ(frame[2], 0x01);
            EXPECT_LT(frame.size(), text.size());
            auto inflated = protocol::inflate(std::span(frame).subspan(1), limits::down_inflate);
            ASSERT_TRUE(inflated.ok()) << inflated.error().message;
            EXPECT_EQ(*inflated, text);
        }
        auto decoded = protocol::decode<std::string>(frame);
        ASSERT_TRUE(decoded.ok()) << decoded.error().display();
        EXPECT_EQ(*decoded, value);
    }
}

TEST(Frames, EitherFormDecodesAtAnySize) {
    // A compressed frame of a few bytes, as any zlib writer at any level makes it.
    for (int level : {0, 1, 9}) {
        auto resync = protocol::decode<ClientMsg>(compressed(R"("Resync")", level));
        ASSERT_TRUE(resync.ok()) << resync.error().message;
        EXPECT_EQ(*resync, ClientMsg{client_msg::Resync{}});
    }
    // A plain frame far above the threshold.
    const std::string value = text_of_length(1'000'000);
    auto long_plain = protocol::decode<std::string>(bytes_of(json::to_string(value)));
    ASSERT_TRUE(long_plain.ok());
    EXPECT_EQ(*long_plain, value);
    // White space around the message, in either form.
    for (std::string_view text : {R"("Resync" )", "\"Resync\"\n", "\r\n\t \"Resync\"\r\n"}) {
        EXPECT_TRUE(protocol::decode<ClientMsg>(bytes_of(text)).ok()) << text;
        EXPECT_TRUE(protocol::decode<ClientMsg>(compressed(text)).ok()) << text;
    }
}

TEST(Frames, DamagedFramesAreRefused) {
    const std::string long_text = json::to_string(text_of_length(10'000));
    const Bytes good = protocol::encode(text_of_length(10'000));
    ASSERT_EQ(good[0], 0x00);

    Bytes bad_adler = good;
    bad_adler.back() ^= 0x01;
    Bytes no_trailer(good.begin(), good.end() - 4);
    Bytes half_trailer(good.begin(), good.end() - 2);
    Bytes half_data(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
    Bytes trailing = good;
    trailing.push_back(' ');
    Bytes second_stream = good;
    second_stream.insert(second_stream.end(), good.begin() + 1, good.end());
    Bytes bad_method = good;
    bad_method[1] = 0x79;  // compression method 9
    Bytes bad_header_check = good;
    bad_header_check[2] = 0x02;  // 0x7802 is no multiple of 31
    Bytes big_window = {0x00, 0x88, 0x1C};  // window 2^16: no zlib stream has one
    Bytes preset_dictionary = {0x00, 0x78, 0xBB, 0x00, 0x00, 0x00, 0x01};
    Bytes bad_block = {0x00, 0x78, 0x01, 0x07, 0x00};  // final block of the reserved type 3

    struct Case {
        std::string_view name;
        Bytes frame;
        std::string_view kind;
    };
    const Case cases[] = {
        {"0x00 alone", Bytes{0x00}, "empty stream"},
        {"half a header", Bytes{0x00, 0x78}, "truncated stream"},
        {"header only", Bytes{0x00, 0x78, 0x01}, "truncated stream"},
        {"half the data", half_data, "truncated stream"},
        {"no trailer", no_trailer, "truncated stream"},
        {"half a trailer", half_trailer, "truncated stream"},
        {"wrong Adler-32", bad_adler, "bad checksum"},
        {"a byte after the stream", trailing, "trailing data"},
        {"a second stream", second_stream, "trailing data"},
        {"compression method 9", bad_method, "bad data"},
        {"header check", bad_header_check, "bad data"},
        {"window too large", big_window, "bad data"},
        {"preset dictionary", preset_dictionary, "bad data"},
        {"reserved block type", bad_block, "bad data"},
    };
    for (const Case& c : cases) {
        auto r = protocol::decode<std::string>(c.frame);
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.error(), (json::Error{"bad compressed message: " + std::string(c.kind), 0, 0})) << c.name;
        EXPECT_EQ(r.error().display(), "bad compressed message: " + std::string(c.kind)) << c.name;
    }
}

TEST(Frames, TheReadersErrorsPassThrough) {
    struct Case {
        std::string_view text;
        std::string_view message;
    };
    static constexpr Case cases[] = {
        {"", "EOF while parsing a value"},
        {R"("Resync"x)", "trailing characters"},
        {R"("Resync" x)", "trailing characters"},
        {"not json", "expected value"},
        {R"({"Checksum":{"tick":1}})", "missing field `value`"},
        {R"({"Turn":{"tick":0,"advance":true,"commands":[]}})",
         "unknown variant `Turn`, expected one of `Command`, `Checksum`, `Resync`, `Time`"},
    };
    for (const Case& c : cases) {
        const json::Error expected = reader_error<ClientMsg>(c.text);
        EXPECT_EQ(expected.message, c.message) << c.text;
        auto plain = protocol::decode<ClientMsg>(bytes_of(c.text));
        ASSERT_FALSE(plain.ok()) << c.text;
        EXPECT_EQ(plain.error(), expected) << c.text;
        if (!c.text.empty()) {
            auto packed = protocol::decode<ClientMsg>(compressed(c.text));
            ASSERT_FALSE(packed.ok()) << c.text;
            EXPECT_EQ(packed.error(), expected) << c.text;
        }
    }
}

TEST(Frames, DeepNestingIsRefusedWithoutACrash) {
    // Nested arrays where a message is expected, and under a key the reader skips.
    const std::string deep(100'000, '[');
    const std::string skipped = R"({"Turn":{"tick":0,"x":)" + deep;
    for (const Bytes& frame : {bytes_of(deep), compressed(deep)}) {
        auto r = protocol::decode<ServerMsg>(frame);
        EXPECT_FALSE(r.ok());
    }
    for (const Bytes& frame : {bytes_of(skipped), compressed(skipped)}) {
        auto r = protocol::decode<ServerMsg>(frame);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().message, "recursion limit exceeded");
    }
}

TEST(Frames, InflatingStopsAtTheBound) {
    const std::string text = json::to_string(text_of_length(50'000));
    const Bytes frame = compressed(text);
    const Bytes tiny = compressed(R"("ab")");
    struct Case {
        const Bytes& frame;
        std::size_t max_inflate;
        bool fits;
    };
    const Case cases[] = {
        {frame, text.size(), true},   {frame, text.size() + 1, true}, {frame, text.size() - 1, false},
        {frame, 4096, false},         {frame, 0, false},              {tiny, 4, true},
        {tiny, 3, false},             {tiny, 0, false},
    };
    for (const Case& c : cases) {
        auto r = protocol::decode<std::string>(c.frame, c.max_inflate);
        if (c.fits) {
            EXPECT_TRUE(r.ok()) << c.max_inflate;
        } else {
            ASSERT_FALSE(r.ok()) << c.max_inflate;
            EXPECT_EQ(r.error().display(), "bad compressed message: too large") << c.max_inflate;
        }
    }
}

TEST(Frames, BombsAreStoppedAtTheirSidesBound) {
    // 64 MiB from a frame of a few tens of kilobytes: a player's frame to the server.
    const Bytes bomb = zeros_frame(std::size_t{64} << 20, 9);
    ASSERT_LT(bomb.size(), 100'000U);
    auto up = protocol::decode<std::string>(bomb, limits::up_inflate);
    ASSERT_FALSE(up.ok());
    EXPECT_EQ(up.error().display(), "bad compressed message: too large");
    // The same frame is within the player's own bound: it inflates and fails as JSON.
    auto down = protocol::decode<std::string>(bomb);
    ASSERT_FALSE(down.ok());
    EXPECT_EQ(down.error().message, "expected value");

    // 300 MiB passes even the player's bound.
    auto huge = protocol::decode<std::string>(zeros_frame(std::size_t{300} << 20, 1));
    ASSERT_FALSE(huge.ok());
    EXPECT_EQ(huge.error().display(), "bad compressed message: too large");
}

TEST(Frames, GameMessagesTravelWhole) {
    const ServerMsg turn = server_msg::Turn{-298033, true,
                                            {{0, cmd::SetAi{CountryId{3}, false}},
                                             {2, cmd::DeclareWar{CountryId{1}, CountryId{2}}}}};
    const Bytes frame = protocol::encode(turn);
    EXPECT_EQ(as_text(frame), json::to_string(turn));
    auto back = protocol::decode<ServerMsg>(frame);
    ASSERT_TRUE(back.ok()) << back.error().display();
    EXPECT_EQ(*back, turn);

    // A refusal whose reason pushes it past the threshold goes compressed and comes back equal.
    const ServerMsg refused = server_msg::Refused{cmd::SetAi{CountryId{1}, true}, std::string(5000, 'r')};
    const Bytes packed = protocol::encode(refused);
    EXPECT_EQ(packed[0], 0x00);
    auto again = protocol::decode<ServerMsg>(packed, limits::up_inflate);
    ASSERT_TRUE(again.ok()) << again.error().display();
    EXPECT_EQ(*again, refused);
}

}  // namespace
}  // namespace corvane::net
