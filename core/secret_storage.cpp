/*
 * Provides heap storage and a pointer to the storage that Secrets take from, changed by
 * useSecretStorage.
 */
#include "quenvale/secret_storage.h"

namespace quenvale {
namespace {

class HeapStorage final : public SecretStorage {
public:
    // The trailing () zeroes the new bytes, as take() promises.
    std::span<std::uint8_t> take(std::size_t size) override { return {new std::uint8_t[size](), size}; }
    void giveBack(std::span<std::uint8_t> storage) noexcept override { delete[] storage.data(); }
};

HeapStorage heap;
SecretStorage* current = &heap;

}  // namespace

SecretStorage& heapStorage() noexcept { return heap; }

void useSecretStorage(SecretStorage& storage) noexcept { current = &storage; }

SecretStorage& secretStorage() noexcept { return *current; }

}  // namespace quenvale
