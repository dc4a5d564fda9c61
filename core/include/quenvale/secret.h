#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "quenvale/secret_storage.h"
#include "quenvale/wipe.h"

namespace quenvale {

// An owning byte buffer for secrets. It wipes its bytes when they are
// dropped, cleared or destroyed, and when it grows it wipes the old storage
// after copying, so no stale copy is left where it was. Its storage comes
// from the storage in use when it is taken (secretStorage(): the heap, or
// the program's locked arena) and goes back there. Bytes are copied in and
// moved one at a time through a general register, never through the vector
// registers, where the C library's copies leave them after the call. Moving
// hands the storage over; the source is left empty and holds no copy.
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

    // No byte past size_ is other than zero: the storage is zero when taken,
    // and whatever drops bytes wipes them, so the wipe of the bytes in use
    // leaves all of it zero.
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    SecretStorage* storage_ = nullptr;
};

}  // namespace quenvale
