#include "quenvale/secret.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <new>
#include <vector>

// A view of freed storage. The test binary's array new and delete go to
// malloc and free (a pair AddressSanitizer checks as well as its own); while
// a test watches, each array allocated is remembered with its size, and when
// it is freed, how many of its bytes are not zero is noted before the block
// goes back.
namespace {

struct FreedBlock {
    const void* address;
    std::size_t nonZeroBytes;
};

struct Watch {
    bool on = false;
    bool overflow = false;
    std::array<std::pair<void*, std::size_t>, 64> live = {};
    std::size_t liveCount = 0;
    std::array<FreedBlock, 64> freed = {};
    std::size_t freedCount = 0;
};

Watch watch;

void* allocateArray(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    if (watch.on) {
        if (watch.liveCount == watch.live.size()) {
            watch.overflow = true;
        } else {
            watch.live[watch.liveCount++] = {p, size};
        }
    }
    return p;
}

void freeArray(void* p) noexcept {
    for (std::size_t i = 0; i < watch.liveCount; ++i) {
        if (watch.live[i].first != p) continue;
        const auto* bytes = static_cast<const unsigned char*>(p);
        std::size_t nonZero = 0;
        for (std::size_t k = 0; k < watch.live[i].second; ++k) nonZero += bytes[k] != 0;
        if (watch.freedCount == watch.freed.size()) {
            watch.overflow = true;
        } else {
            watch.freed[watch.freedCount++] = {p, nonZero};
        }
        watch.live[i] = watch.live[--watch.liveCount];
        break;
    }
    std::free(p);
}

}  // namespace

void* operator new[](std::size_t size) { return allocateArray(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocateArray(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete[](void* p) noexcept { freeArray(p); }
void operator delete[](void* p, std::size_t) noexcept { freeArray(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { freeArray(p); }

namespace quenvale {
namespace {

// Watches the arrays allocated from here to stop(); blocks allocated before
// are not known, so they are not checked.
class FreedArrays {
public:
    FreedArrays() { watch = Watch{}; watch.on = true; }
    ~FreedArrays() { stop(); }
    void stop() { watch.on = false; }
    bool overflowed() const { return watch.overflow; }
    // The non-zero bytes this block held each time it was freed; empty if
    // it was never freed while watched.
    std::vector<std::size_t> nonZeroBytesWhenFreed(const void* address) const {
        std::vector<std::size_t> counts;
        for (std::size_t i = 0; i < watch.freedCount; ++i) {
            if (watch.freed[i].address == address) counts.push_back(watch.freed[i].nonZeroBytes);
        }
        return counts;
    }
};

// Bytes of a secret, none of them zero, so that any left behind shows.
std::uint8_t secretByte(std::size_t i) { return static_cast<std::uint8_t>(0x80 | (i * 7 % 127)); }

std::vector<std::uint8_t> contents(const Secret& s) { return {s.bytes().begin(), s.bytes().end()}; }

TEST(Secret, GrowsKeepsBytesAndErases) {
    Secret s;
    for (int i = 0; i < 200; ++i) {
        s.push_back(static_cast<std::uint8_t>(i));
    }
    ASSERT_EQ(s.size(), 200u);
    for (std::size_t i = 0; i < 200; ++i) {
        EXPECT_EQ(s[i], static_cast<std::uint8_t>(i));
    }
    s.pop_back();
    EXPECT_EQ(s.size(), 199u);
    EXPECT_EQ(s[198], 198);
    s.clear();
    EXPECT_TRUE(s.empty());
}

TEST(Secret, ClearZeroesTheStorage) {
    Secret s(std::array<std::uint8_t, 5>{1, 2, 3, 4, 5});
    const std::uint8_t* storage = s.data();
    s.clear();
    // The storage is still owned by `s`, so reading it is defined.
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(storage[i], 0) << i;
    }
}

TEST(Secret, NoFreedOrDroppedByteHoldsTheSecret) {
    FreedArrays freed;
    std::vector<const std::uint8_t*> outgrown;
    const std::uint8_t* replacedStorage = nullptr;
    const std::uint8_t* finalStorage = nullptr;
    {
        Secret s;
        for (std::size_t i = 0; i < 200; ++i) {
            const std::uint8_t* before = s.data();
            s.push_back(secretByte(i));
            if (before != nullptr && s.data() != before) outgrown.push_back(before);
        }
        for (std::size_t size = 199; size >= 190; --size) {
            s.pop_back();
            // Still owned by `s`: the dropped byte is inside its storage.
            EXPECT_EQ(s.data()[size], 0) << "dropped byte " << size;
        }

        Secret replaced(std::array<std::uint8_t, 3>{0x9a, 0x9b, 0x9c});
        replacedStorage = replaced.data();
        replaced = std::move(s);
        finalStorage = replaced.data();
    }
    freed.stop();

    ASSERT_FALSE(freed.overflowed());
    ASSERT_FALSE(outgrown.empty()) << "200 bytes never moved the storage";
    for (const std::uint8_t* block : outgrown) {
        const auto counts = freed.nonZeroBytesWhenFreed(block);
        ASSERT_FALSE(counts.empty()) << "outgrown storage not freed";
        for (std::size_t n : counts) EXPECT_EQ(n, 0u) << "outgrown storage";
    }
    for (const auto& [what, block] : {std::pair{"replaced by a move", replacedStorage},
                                       std::pair{"destroyed", finalStorage}}) {
        const auto counts = freed.nonZeroBytesWhenFreed(block);
        ASSERT_FALSE(counts.empty()) << what << ": storage not freed";
        for (std::size_t n : counts) EXPECT_EQ(n, 0u) << what;
    }
}

TEST(Secret, MoveLeavesNothingInTheSource) {
    Secret source(std::array<std::uint8_t, 3>{'p', 'w', '!'});
    const std::uint8_t* storage = source.data();
    Secret target(std::move(source));
    EXPECT_EQ(target.data(), storage);
    EXPECT_EQ(contents(target), (std::vector<std::uint8_t>{'p', 'w', '!'}));
    EXPECT_EQ(source.size(), 0u);          // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(source.data(), nullptr);     // NOLINT(bugprone-use-after-move)

    Secret other(std::array<std::uint8_t, 1>{'x'});
    other = std::move(target);
    EXPECT_EQ(contents(other), (std::vector<std::uint8_t>{'p', 'w', '!'}));
    EXPECT_EQ(target.data(), nullptr);     // NOLINT(bugprone-use-after-move)
}

TEST(Wipe, ZeroesEveryByte) {
    std::array<std::uint8_t, 7> buffer = {9, 9, 9, 9, 9, 9, 9};
    wipe(buffer);
    for (std::uint8_t b : buffer) {
        EXPECT_EQ(b, 0);
    }
    {
        std::array<std::uint8_t, 3> guarded = {1, 2, 3};
        std::uint8_t* p = guarded.data();
        {
            WipeGuard guard(guarded);
        }
        EXPECT_EQ(p[0] | p[1] | p[2], 0);
    }
}

}  // namespace
}  // namespace quenvale
