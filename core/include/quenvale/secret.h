#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quenvale {

// Overwrites the bytes with zeros in a way the compiler may not drop, even
// when the memory is never read again.
void wipe(std::span<std::uint8_t> bytes) noexcept;

// Keeps the pages that hold `bytes` out of swap for the rest of the
// process's life (they are never unlocked: a page freed by one secret may
// hold the next). A refusal (the locked-memory limit, or on Windows the
// working set's quota even once raised) is ignored: the program works all
// the same.
void lockPages(std::span<std::uint8_t> bytes) noexcept;

// How deep below its caller wipeStack() clears.
inline constexpr std::size_t stackWipeSize = 16 * 1024;

// Clears `stackWipeSize` bytes of the stack below the caller's frame. The
// frames of functions that have returned (and what the compiler spilled
// into them or below the stack pointer) keep copies of secrets that no
// wipe of a named buffer reaches; call this once such calls are done.
void wipeStack() noexcept;

// Wipes a fixed buffer (a digest, a key block) when the scope ends, on every
// way out of it.
class WipeGuard {
public:
    explicit WipeGuard(std::span<std::uint8_t> bytes) noexcept : bytes_(bytes) {}
    ~WipeGuard() { wipe(bytes_); }
    WipeGuard(const WipeGuard&) = delete;
    WipeGuard& operator=(const WipeGuard&) = delete;

private:
    std::span<std::uint8_t> bytes_;
};

// An owning byte buffer for secrets. It wipes its bytes when they are
// dropped, cleared or destroyed, and when it grows it wipes the old storage
// after copying, so no stale copy is left on the heap. Its storage is
// locked out of swap (lockPages) before any byte is put there, and bytes
// are copied in and moved one at a time through a general register, never
// through the vector registers, where the C library's copies leave them
// after the call. Moving hands the storage over; the source is left empty
// and holds no copy.
class Secret {
public:
    Secret() noexcept = default;
    explicit Secret(std::span<const std::uint8_t> bytes);
    ~Secret();

    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    Secret(Secret&& other) noexcept;
    Secret& operator=(Secret&& other) noexcept;

    void reserve(std::size_t capacity);
    void push_back(std::uint8_t byte);
    void append(std::span<const std::uint8_t> bytes);
    void pop_back() noexcept;  // precondition: not empty
    void clear() noexcept;

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    const std::uint8_t* data() const noexcept { return data_; }
    std::uint8_t operator[](std::size_t i) const noexcept { return data_[i]; }
    std::span<const std::uint8_t> bytes() const noexcept { return {data_, size_}; }

private:
    void grow(std::size_t needed);
    void release() noexcept;

    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace quenvale
