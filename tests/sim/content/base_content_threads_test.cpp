// The process-wide base content. Its own program, so that the threads below
// make the very first calls of the process.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "sim/content/base.hpp"
#include "sim/content/content.hpp"
#include "sim/content/pack.hpp"

namespace corvane::content {
namespace {

// Every caller, on any thread, gets a handle to one and the same content, and
// it is what loading the base pack alone gives.
TEST(BaseContent, BuiltOnceAndSharedAcrossThreads) {
    constexpr int threads = 8;
    std::vector<std::shared_ptr<const Content>> handles(threads);
    {
        std::atomic<bool> go{false};
        std::vector<std::thread> pool;
        for (int i = 0; i < threads; ++i) {
            pool.emplace_back([&, i] {
                while (!go.load()) std::this_thread::yield();
                handles[i] = Content::base();
            });
        }
        go.store(true);
        for (std::thread& t : pool) t.join();
    }
    for (const auto& h : handles) EXPECT_EQ(h.get(), handles[0].get());
    EXPECT_EQ(Content::base().get(), handles[0].get());
    handles.clear();  // releasing every caller's handle keeps the content
    EXPECT_EQ(Content::base()->packs.size(), 1u);

    const std::array<PackSource, 1> sources{base_source()};
    const auto loaded = Content::load(sources);
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded->fingerprint, Content::base()->fingerprint);
    EXPECT_EQ(loaded->fingerprint, fingerprint(*loaded));
}

}  // namespace
}  // namespace corvane::content
