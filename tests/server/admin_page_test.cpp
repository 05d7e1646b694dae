// The administration pages in a real browser: headless Chromium loads them
// from a server on 127.0.0.1, runs their script for five seconds of virtual
// time and hands back the resulting document or a screenshot.

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "server/admin_fixture.hpp"

namespace corvane {
namespace {

namespace fs = std::filesystem;

/// The Chromium program on the PATH, if any.
std::optional<std::string> find_chromium() {
    // Without PATH nothing is found. Otherwise "chromium" is tried in every PATH entry before
    // "chromium-browser" is tried in any, so the name order outranks the directory order.
    const char* path = std::getenv("PATH");
    if (path == nullptr) return std::nullopt;
    const std::string dirs = path;
    for (const std::string_view name : {"chromium", "chromium-browser"}) {
        std::size_t start = 0;
        // The `<=` bound together with clamping `npos` to the size also visits the last entry,
        // including an empty one after a trailing ':'. For PATH "/a:/b", ends fall at 2 and 5, and
        // start then reaches 6 and stops the loop.
        while (start <= dirs.size()) {
            const std::size_t end = std::min(dirs.find(':', start), dirs.size());
            const fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
            if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
            start = end + 1;
        }
    }
    return std::nullopt;
}

/// A fresh temporary folder, removed at the end.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "corvane-admin-XXXXXX").string();
        // mkdtemp replaces the Xs in place. On failure path_ stays empty, and the destructor then
        // removes nothing.
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TempDir() {
        // The error_code overload of remove_all keeps the destructor from throwing.
        std::error_code ignored;
        if (!path_.empty()) fs::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

/// Runs headless Chromium once with a new empty profile and the given
/// action ("--dump-dom" or "--screenshot=FILE") on `url`; its standard output.
std::string chromium(const std::string& program, const std::string& action, const std::string& url) {
    // Each run gets a new profile folder, which is removed when this function returns, after
    // pclose has waited for the browser. `timeout 90` ends a hung browser, and stderr is discarded
    // so that only the page output is returned.
    TempDir profile;
    const std::string command = "timeout 90 '" + program +
                                "' --headless --no-sandbox --disable-gpu --disable-quic --no-first-run"
                                " --disable-background-networking --disable-component-update --disable-sync"
                                " --hide-scrollbars --window-size=1280,1000 --user-data-dir='" +
                                profile.path().string() + "' --virtual-time-budget=5000 " + action + " '" + url +
                                "' 2>/dev/null";
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    // If the pipe cannot be opened, the result is empty, and the callers' text checks then fail on
    // it.
    if (pipe == nullptr) return out;
    std::array<char, 65536> chunk;
    // Reads in 64 KiB pieces until fread returns 0 at end of output.
    for (std::size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0;) out.append(chunk.data(), n);
    ::pclose(pipe);
    return out;
}

/// Pixels of an 8-bit RGB or RGBA PNG without interlacing, as RGB.
struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::array<std::uint8_t, 3>> pixels;  // row by row
    std::array<std::uint8_t, 3> at(std::uint32_t x, std::uint32_t y) const { return pixels[std::size_t(y) * width + x]; }
};

// Walks the chunks after the 8-byte signature. Each chunk is a 4-byte big-endian length, a 4-byte
// type, the data and a 4-byte CRC, so it takes 12 plus length bytes. CRCs are not checked, and
// every IDAT part is joined before a single uncompress call.
std::optional<Image> read_png(const std::string& file) {
    const auto be32 = [](const std::uint8_t* p) {
        return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
    };
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    constexpr std::array<std::uint8_t, 8> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() < 8 || !std::equal(signature.begin(), signature.end(), bytes.begin())) return std::nullopt;
    Image image;
    std::size_t channels = 0;
    std::vector<std::uint8_t> compressed;
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        const std::uint32_t length = be32(&bytes[at]);
        // A chunk whose stated length runs past the end of the file refuses the whole image.
        if (at + 12 + length > bytes.size()) return std::nullopt;
        const std::string type(bytes.begin() + at + 4, bytes.begin() + at + 8);
        const std::uint8_t* data = &bytes[at + 8];
        if (type == "IHDR") {
            image.width = be32(data);
            image.height = be32(data + 4);
            const std::uint8_t depth = data[8];
            const std::uint8_t colour = data[9];
            // Only 8-bit depth, colour type 2 (RGB) or 6 (RGBA), and interlace method 0 (byte 12)
            // are accepted.
            if (depth != 8 || (colour != 2 && colour != 6) || data[12] != 0) return std::nullopt;
            channels = colour == 2 ? 3 : 4;
        } else if (type == "IDAT") {
            compressed.insert(compressed.end(), data, data + length);
        }
        at += 12 + length;
    }
    // A file with no IHDR chunk leaves channels at 0 and is refused.
    if (channels == 0 || image.width == 0 || image.height == 0) return std::nullopt;
    const std::size_t stride = image.width * channels;
    // Each row of inflated data begins with one filter byte, hence stride plus 1 bytes per row.
    // For an RGBA image 1280 wide, stride is 5120 and each row is 5121 bytes. Data that inflates
    // to any other length is refused.
    std::vector<std::uint8_t> raw(image.height * (stride + 1));
    uLongf size = raw.size();
    if (::uncompress(raw.data(), &size, compressed.data(), compressed.size()) != Z_OK || size != raw.size()) {
        return std::nullopt;
    }
    // Undo the row filters (none, sub, up, average, Paeth).
    std::vector<std::uint8_t> previous(stride, 0);
    std::vector<std::uint8_t> row(stride);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        const std::uint8_t filter = raw[y * (stride + 1)];
        const std::uint8_t* line = &raw[y * (stride + 1) + 1];
        for (std::size_t i = 0; i < stride; ++i) {
            // a is the byte one pixel to the left in the row being rebuilt, b the byte above, and
            // c the byte above-left. Neighbours left of the first pixel count as 0.
            const int a = i >= channels ? row[i - channels] : 0;
            const int b = previous[i];
            const int c = i >= channels ? previous[i - channels] : 0;
            int predictor = 0;
            switch (filter) {
                case 1: predictor = a; break;
                case 2: predictor = b; break;
                // The average is floored in int arithmetic before the byte wrap; for example,
                // a=255 and b=0 give 127.
                case 3: predictor = (a + b) / 2; break;
                case 4: {
                    const int p = a + b - c;
                    const int pa = std::abs(p - a);
                    const int pb = std::abs(p - b);
                    const int pc = std::abs(p - c);
                    // On a tie, Paeth prefers a, then b, then c.
                    predictor = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
                    break;
                }
                default: break;
            }
            // The cast to a byte makes the sum wrap modulo 256, undoing the filter's subtraction.
            row[i] = static_cast<std::uint8_t>(line[i] + predictor);
        }
        for (std::uint32_t x = 0; x < image.width; ++x) {
            // Alpha is dropped, so RGB and RGBA images both end up as three bytes per pixel.
            image.pixels.push_back({row[x * channels], row[x * channels + 1], row[x * channels + 2]});
        }
        // The rebuilt row becomes the next row's "previous". Each byte of row is rewritten before
        // it is next read as a left neighbour.
        previous.swap(row);
    }
    return image;
}

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// Used as a room name, to check that the pages show names as text rather than as markup.
constexpr std::string_view hostile_name = "<img src=x onerror=alert(1)>";

class Pages : public ::testing::Test {
protected:
    void SetUp() override {
        const auto found = find_chromium();
        // Skips the test when no browser is found. The fixture's server has already started by
        // this point, since members are built before SetUp.
        if (!found) GTEST_SKIP() << "chromium is not installed (scripts/install-deps.sh installs it): page tests skipped";
        program = *found;
    }

    static serve::Metrics figures() {
        // Room 9 is reshaped into an unstarted, empty World room in Operation mode. Its 75.5
        // seconds empty are what the overview shows as "1 dk 15 sn".
        net::lobby::RoomStats hostile = testing::war_room(9, std::string(hostile_name));
        hostile.started = false;
        hostile.members = {};
        hostile.absent = 0;
        hostile.empty_for = 75.5;
        hostile.packs = {"deniz", "kara"};
        hostile.mode = net::GameMode::Operation;
        hostile.size = net::MapSize::World;
        return testing::server_metrics({testing::war_room(7, "Kuzey"), hostile});
    }

    std::string dom(std::string_view path) { return chromium(program, "--dump-dom", server.url(path)); }

    /// Room 30 opened after the last sample: 25 wars, victory points.
    static serve::Metrics with_new_room(serve::Metrics m) {
        net::lobby::RoomStats room = testing::war_room(30, "Yeni");
        room.victory = {{1, 300}, {2, 1500}};
        room.wars.clear();
        // The 25 wars exceed the twenty the page lists, leaving "5 savaş daha". The one war with
        // figure -1000 appears as "-100,0 %".
        for (int i = 0; i < 25; ++i) room.wars.emplace_back("TUR", "GRE", i == 7 ? -1000 : i * 10);
        m.rooms.push_back(room);
        return m;
    }

    std::string program;
    // Declared before `server` because the server's initialiser reads it, and members are built in
    // declaration order.
    serve::Metrics metrics = figures();
    // Ten minutes of samples, ending now: the charts have points to draw.
    testing::AdminServer server{
        with_new_room(metrics), testing::grown_history(metrics, 60, static_cast<std::uint64_t>(std::time(nullptr)))};
};

TEST_F(Pages, Overview) {
    const std::string page = dom("/admin");
    // "Veri alınamadı" is the page's failure text (see MissingGameShowsTheFailure), so its absence
    // means the data request succeeded.
    ASSERT_TRUE(contains(page, "<html lang=\"tr\">")) << page;
    EXPECT_TRUE(contains(page, "<title>Deneme sunucusu — yönetim</title>")) << page;
    EXPECT_FALSE(contains(page, "Veri alınamadı"));
    EXPECT_TRUE(contains(page, "Sürüm 0.1.0-alpha.11 · protokol 11 · açık 1 sa 2 dk · 5 sn'de bir yenilenir · "));
    for (const std::string_view card : {
             R"(<div class="value">4</div><div class="label">çevrimiçi (5 bağlantı)</div>)",
             R"(<div class="value">3</div><div class="label">açık oyun (+1 kuruluyor)</div>)",
             R"(<div class="value">4</div><div class="label">oyunlardaki kişi</div>)",
             R"(<div class="value">1.234.567</div><div class="label">toplam bağlantı</div>)",
             R"(<div class="value">42</div><div class="label">açılan oyun</div>)",
             R"(<div class="value">1,50 ms</div><div class="label">döngü ort. (en çok 7,25 / 50 ms)</div>)",
             R"(<div class="value">7,0 MB</div><div class="label">gönderilen (18.000 mesaj)</div>)",
             R"(<div class="value">2,4 MB</div><div class="label">alınan (9.000 mesaj)</div>)",
             R"(<div class="value">5</div><div class="label">sorunlu bağlantı · 1 çökme raporu</div>)",
         }) {
        EXPECT_TRUE(contains(page, card)) << card;
    }
    // The rooms table: room 7 as a free game on a small map.
    for (const std::string_view cell : {
             R"(<td><a href="/admin/room/7">#7</a></td><td><a href="/admin/room/7">Kuzey</a></td><td>ayşe</td>)",
             R"(<td>serbest</td><td>küçük</td><td class="nowrap">1936-03-14</td><td>akıyor (hız 3)</td>)",
             "<td>ayşe (TUR), can (izliyor) · 1 kopuk</td>",
             "<td>harekât</td><td>dünya+deniz,kara</td>",
             "<td>boş, 1 dk 15 sn bekliyor</td><td>—</td>",
         }) {
        EXPECT_TRUE(contains(page, cell)) << cell;
    }
    // Four charts drawn, none waiting for samples.
    EXPECT_TRUE(contains(page, "<h3>Oyun döngüsü (ms, 50 ms'lik adım başına)</h3>"));
    // No empty-chart placeholder appears, because the history holds 60 samples.
    EXPECT_FALSE(contains(page, R"(<div class="empty">Henüz)"));
}

TEST_F(Pages, Game) {
    const std::string page = dom("/admin/room/7");
    ASSERT_TRUE(contains(page, R"(<a class="back" href="/admin">← tüm oyunlar</a>)")) << page;
    EXPECT_TRUE(contains(page, "<title>Kuzey — Corvane yönetim</title>")) << page;
    EXPECT_FALSE(contains(page, "Veri alınamadı"));
    EXPECT_TRUE(contains(page, R"(<h1 id="heading">#7 Kuzey</h1>)"));
    EXPECT_TRUE(contains(page, "Sahibi ayşe · serbest · küçük harita · tohum 12345678901234567890 · akıyor (hız 3)"));
    for (const std::string_view card : {
             R"(<div class="value">1936-03-14</div><div class="label">oyun tarihi</div>)",
             // 3 game hours per 10 s: 45 game days per hour.
             R"(<div class="value">45 gün/sa</div><div class="label">oyun temposu (son yarım saat)</div>)",
             R"(<div class="value">1+1</div><div class="label">oynayan + izleyen · 1 kopuk</div>)",
             R"(<div class="value">2</div><div class="label">ayakta ülke</div>)",
             R"(<div class="value">29</div><div class="label">tümen</div>)",
             R"(<div class="value">2</div><div class="label">süren muharebe</div>)",
             R"(<div class="value">1</div><div class="label">süren savaş</div>)",
             R"(<div class="value">0</div><div class="label">eşitleme (farklı dünya hesaplayan istemci)</div>)",
         }) {
        EXPECT_TRUE(contains(page, card)) << card;
    }
    // Countries and wars.
    EXPECT_TRUE(contains(page, "Türkiye<span class=\"tag\">TUR</span></td><td>ayşe</td>"));
    EXPECT_TRUE(contains(page, "Yunanistan<span class=\"tag\">GRE</span></td><td class=\"dim\">yapay zekâ</td>"));
    EXPECT_TRUE(contains(page, "<td>1 ülkeyle</td>"));
    EXPECT_TRUE(contains(page, "Yunanistan</td><td class=\"num\">+12,5 %</td>")) << page;
    EXPECT_FALSE(contains(page, "Süren savaş yok."));
    EXPECT_FALSE(contains(page, R"(<div class="empty">Henüz)"));
    // The victory section stays hidden for room 7. It shows for room 30, whose victory points are
    // set.
    EXPECT_TRUE(contains(page, "<section id=\"victory\" hidden=\"\">"));
}

TEST_F(Pages, NewGameWithoutSamples) {
    // Room 30 has no samples, so the tempo card shows "—" and the charts show the empty
    // placeholder.
    const std::string page = dom("/admin/room/30");
    EXPECT_TRUE(contains(page, "<title>Yeni — Corvane yönetim</title>")) << page;
    EXPECT_TRUE(contains(page, R"(<div class="value">—</div><div class="label">oyun temposu (son yarım saat)</div>)"));
    EXPECT_TRUE(contains(page, R"(<div class="empty">Henüz yeterli örnek yok (10 saniyede bir alınıyor).</div>)"));
    // Victory points and more than twenty wars.
    EXPECT_TRUE(contains(page, "<section id=\"victory\">"));
    EXPECT_TRUE(contains(page, "<td>İttifak 2</td><td class=\"num\">1.500</td>"));
    EXPECT_TRUE(contains(page, "… 5 savaş daha (en taraflı olanlar üstte)"));
    EXPECT_TRUE(contains(page, "<td class=\"num\">-100,0 %</td>")) << page;
}

TEST_F(Pages, MissingGameShowsTheFailure) {
    // Room 8 exists in neither the figures nor the history. The page shows the failed request's
    // status and the JSON address it asked for, and its title falls back to "Oyun".
    const std::string page = dom("/admin/room/8");
    EXPECT_TRUE(contains(page, "Veri alınamadı: HTTP 404 Not Found: /admin/room/8.json")) << page;
    EXPECT_TRUE(contains(page, "<title>Oyun — Corvane yönetim</title>"));
}

TEST_F(Pages, NamesAreText) {
    const std::string escaped = "&lt;img src=x onerror=alert(1)&gt;";
    const std::string overview = dom("/admin");
    EXPECT_TRUE(contains(overview, R"(<a href="/admin/room/9">)" + escaped + "</a>")) << overview;
    // Finding no "<img" anywhere in the dumped document shows the hostile name never became an
    // element, only escaped text.
    EXPECT_FALSE(contains(overview, "<img"));
    const std::string game = dom("/admin/room/9");
    EXPECT_TRUE(contains(game, "<title>" + escaped + " — Corvane yönetim</title>")) << game;
    EXPECT_TRUE(contains(game, "<h1 id=\"heading\">#9 " + escaped + "</h1>"));
    EXPECT_FALSE(contains(game, "<img"));
}

TEST_F(Pages, Screenshots) {
    // Each page gets its own screenshot folder. A file that is missing or in a format read_png
    // refuses fails as "no PNG screenshot".
    for (const std::string_view path : {"/admin", "/admin/room/7"}) {
        TempDir shots;
        const std::string file = (shots.path() / "page.png").string();
        chromium(program, "--screenshot=" + file, server.url(path));
        const std::optional<Image> image = read_png(file);
        ASSERT_TRUE(image) << path << ": no PNG screenshot";
        const std::array<std::uint8_t, 3> background{0x0f, 0x1c, 0x2b};
        // All four corners must show the page background colour, and some pixel must differ from
        // the first one, so a blank or single-colour render fails.
        for (const auto& [x, y] : {std::pair{0u, 0u}, std::pair{image->width - 1, 0u}, std::pair{0u, image->height - 1},
                                   std::pair{image->width - 1, image->height - 1}}) {
            EXPECT_EQ(image->at(x, y), background) << path << " corner " << x << ',' << y;
        }
        const auto first = image->pixels.front();
        EXPECT_TRUE(std::any_of(image->pixels.begin(), image->pixels.end(), [&](const auto& p) { return p != first; }))
            << path << ": one colour";
    }
}

}  // namespace
}  // namespace corvane
