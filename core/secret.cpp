#include "quenvale/secret.h"

#include <algorithm>
#include <utility>

namespace quenvale {

Secret::Secret(std::span<const std::uint8_t> bytes) { append(bytes); }

Secret::~Secret() { release(); }

Secret::Secret(Secret&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

Secret& Secret::operator=(Secret&& other) noexcept {
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

void Secret::reserve(std::size_t capacity) {
    if (capacity <= capacity_) {
        return;
    }
    auto* grown = new std::uint8_t[capacity];
    std::copy_n(data_, size_, grown);
    const std::size_t size = size_;
    release();
    data_ = grown;
    size_ = size;
    capacity_ = capacity;
}

void Secret::grow(std::size_t needed) {
    // Doubling keeps the number of copies (each one wiped) logarithmic.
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
    std::copy(bytes.begin(), bytes.end(), data_ + size_);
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
    wipe({data_, capacity_});
    delete[] data_;
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
}

}  // namespace quenvale
