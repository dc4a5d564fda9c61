#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quenvale {

// Where Secrets keep their bytes. The core itself takes them from the heap
// and makes no system call; a program that keeps its secrets out of swap
// sets a storage of its own (the console program's locked arena), so that
// its policy costs nothing per use.
class SecretStorage {
public:
    // Storage for at least `size` bytes, all of them zero; the span is the
    // whole of what was given, often more. Throws std::bad_alloc when there
    // is none.
    virtual std::span<std::uint8_t> take(std::size_t size) = 0;

    // Takes back what take() gave, whole, and zero again: its holder has
    // wiped every byte that it wrote.
    virtual void giveBack(std::span<std::uint8_t> storage) noexcept = 0;

protected:
    ~SecretStorage() = default;
};

// The plain heap (new[] and delete[]), where Secrets keep their bytes until
// a program sets another storage.
SecretStorage& heapStorage() noexcept;

// Makes `storage` the one that Secrets take their bytes from from now on;
// each Secret gives its bytes back to the storage it took them from. The
// storage must outlive every Secret that takes from it. One thread.
void useSecretStorage(SecretStorage& storage) noexcept;

// The storage that Secrets take from now.
SecretStorage& secretStorage() noexcept;

}  // namespace quenvale
