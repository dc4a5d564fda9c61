#include "secret_arena.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <functional>
#include <new>

#include "memory_lock.h"

namespace quenvale {

// Heads the whole pages that a secret holds of its own; its bytes follow the
// head. The heads link every such secret, for a lock again after a fork.
struct SecretArena::OwnPages {
    OwnPages* previous;
    OwnPages* next;
    std::size_t size;  // of the whole, head included, in whole pages
};

namespace {

constexpr std::size_t headSize = 64;
static_assert(headSize >= sizeof(void*) * 3);

std::span<std::uint8_t> pagesOf(void* head, std::size_t size) noexcept {
    return {static_cast<std::uint8_t*>(head), size};
}

}  // namespace

std::span<std::uint8_t> SecretArena::take(std::size_t size) {
    if (size <= slotSize && used_ != ~std::uint32_t{0} >> (32 - slotCount)) {
        const auto slot = static_cast<std::size_t>(std::countr_one(used_));
        used_ |= std::uint32_t{1} << slot;
        return slots_.subspan(slot * slotSize, slotSize);
    }
    return takeOwnPages(size);
}

void SecretArena::giveBack(std::span<std::uint8_t> storage) noexcept {
    if (holds(storage)) {
        const auto slot = static_cast<std::size_t>(storage.data() - slots_.data()) / slotSize;
        used_ &= ~(std::uint32_t{1} << slot);
    } else {
        giveBackOwnPages(storage);
    }
}

bool SecretArena::holds(std::span<const std::uint8_t> storage) const noexcept {
    const std::less<const std::uint8_t*> before;
    return !before(storage.data(), slots_.data()) && before(storage.data(), slots_.data() + slots_.size());
}

bool SecretArena::lock() noexcept {
    bool locked = lockPages(slots_);
    for (OwnPages* p = ownPages_; p != nullptr; p = p->next) {
        locked = lockPages(pagesOf(p, p->size)) && locked;
    }
    return locked;
}

std::span<std::uint8_t> SecretArena::takeOwnPages(std::size_t size) {
    // Whole pages, so that unlocking them when they are given back unlocks
    // nothing that another secret holds.
    const std::size_t page = pageSize();
    if (size > SIZE_MAX - headSize - page) throw std::bad_alloc();
    const std::size_t whole = (headSize + size + page - 1) / page * page;
    void* head = ::operator new(whole, std::align_val_t{page});
    std::fill_n(static_cast<std::uint8_t*>(head), whole, std::uint8_t{0});
    ownPages_ = new (head) OwnPages{nullptr, ownPages_, whole};
    if (ownPages_->next != nullptr) ownPages_->next->previous = ownPages_;
    lockPages(pagesOf(head, whole));
    return pagesOf(head, whole).subspan(headSize);
}

void SecretArena::giveBackOwnPages(std::span<std::uint8_t> storage) noexcept {
    auto* head = reinterpret_cast<OwnPages*>(storage.data() - headSize);
    (head->previous != nullptr ? head->previous->next : ownPages_) = head->next;
    if (head->next != nullptr) head->next->previous = head->previous;
    const std::size_t whole = head->size;
    unlockPages(pagesOf(head, whole));
    ::operator delete(head, std::align_val_t{pageSize()});
}

namespace {

// Apart from the arena, so that they are zero pages (.bss), not data in the
// program's file.
alignas(4096) constinit SecretArena::Slots slots{};
constinit SecretArena arena(slots);

}  // namespace

SecretArena& secretArena() noexcept { return arena; }

}  // namespace quenvale
