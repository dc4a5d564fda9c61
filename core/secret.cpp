#include "quenvale/secret.h"

#include <algorithm>
#include <utility>

namespace quenvale {
namespace {

// A byte at a time: the empty statement that may touch memory keeps the
// compiler from turning the loop into a vector copy or a memmove call.
void copyBytes(const std::uint8_t* from, std::size_t size, std::uint8_t* to) noexcept {
    for (std::size_t i = 0; i < size; ++i) {
        to[i] = from[i];
        asm volatile("" : : : "memory");
    }
}

}  // namespace

Secret::Secret(std::span<const std::uint8_t> bytes) { append(bytes); }

Secret::~Secret() { release(); }

Secret::Secret(Secret&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      storage_(std::exchange(other.storage_, nullptr)) {}

Secret& Secret::operator=(Secret&& other) noexcept {
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        storage_ = std::exchange(other.storage_, nullptr);
    }
    return *this;
}

void Secret::reserve(std::size_t capacity) {
    if (capacity <= capacity_) {
        return;
    }
    SecretStorage& storage = secretStorage();
    const std::span<std::uint8_t> grown = storage.take(capacity);
    copyBytes(data_, size_, grown.data());
    const std::size_t size = size_;
    release();
    data_ = grown.data();
    size_ = size;
    capacity_ = grown.size();
    storage_ = &storage;
}

void Secret::grow(std::size_t needed) {
    // Doubling keeps the number of copies (each one wiped) logarithmic; the
    // locked arena's slots hold a typed answer whole from the first byte.
    if (needed > capacity_) {
        reserve(std::max({needed, capacity_ * 2, std::size_t{32}}));
    }
}

void Secret::push_back(std::uint8_t byte) {
    grow(size_ + 1);
    data_[size_++] = byte;
}

void Secret::append(std::span<const std::uint8_t> bytes) {
    grow(size_ + bytes.size());
    copyBytes(bytes.data(), bytes.size(), data_ + size_);
    size_ += bytes.size();
}

void Secret::pop_back() noexcept {
    --size_;
    wipe({data_ + size_, 1});
}

void Secret::clear() noexcept {
    wipe({data_, size_});
    size_ = 0;
}

void Secret::release() noexcept {
    if (data_ != nullptr) {
        wipe({data_, size_});
        storage_->giveBack({data_, capacity_});
    }
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
    storage_ = nullptr;
}

}  // namespace quenvale
