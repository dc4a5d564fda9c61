#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "quenvale/secret_storage.h"

namespace quenvale {

// The console program's storage of secrets: a page-aligned arena of fixed
// slots, each big enough for a typed answer whole, so that one lock of its
// pages at the start keeps every secret of a run out of swap and a Secret
// that grows within its slot is never copied. A secret that outgrows a slot,
// or finds none free, takes whole pages of its own instead, locked when they
// are taken and unlocked when they are given back (no other secret shares
// them); those are the only takes and gives that make a system call. One
// thread.
class SecretArena final : public SecretStorage {
public:
    static constexpr std::size_t slotSize = 256;
    static constexpr std::size_t slotCount = 32;
    using Slots = std::array<std::uint8_t, slotSize * slotCount>;

    // Over `slots`, which must be zero and outlive the arena; page-aligned,
    // so that their lock takes in as little else as can be.
    explicit constexpr SecretArena(Slots& slots) noexcept : slots_(slots) {}
    SecretArena(const SecretArena&) = delete;
    SecretArena& operator=(const SecretArena&) = delete;

    std::span<std::uint8_t> take(std::size_t size) override;
    void giveBack(std::span<std::uint8_t> storage) noexcept override;

    // Locks the arena's pages and those of every secret that took pages of
    // its own; false when a lock was refused. Again in a forked child: locks
    // are not inherited.
    bool lock() noexcept;

    // Whether `storage` lies in the arena's slots.
    bool holds(std::span<const std::uint8_t> storage) const noexcept;

private:
    struct OwnPages;

    std::span<std::uint8_t> takeOwnPages(std::size_t size);
    void giveBackOwnPages(std::span<std::uint8_t> storage) noexcept;

    std::span<std::uint8_t, slotSize * slotCount> slots_;
    std::uint32_t used_ = 0;  // bit i: slot i is taken
    OwnPages* ownPages_ = nullptr;
};
static_assert(SecretArena::slotCount <= 32, "one bit per slot in used_");

// The program's one arena (lockSecretMemory() puts it to use).
SecretArena& secretArena() noexcept;

}  // namespace quenvale
