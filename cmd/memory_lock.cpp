/*
 * Routes every secret to the arena, then locks it and the stack.
 */
#include "memory_lock.h"

#include "secret_arena.h"

namespace quenvale {

bool lockSecretMemory() noexcept {
    SecretArena& arena = secretArena();
    useSecretStorage(arena);
    const bool arenaLocked = arena.lock();
    // lockStack stands first in the && so that it runs even when the arena's lock failed.
    return lockStack(stackLockDepth) && arenaLocked;
}

}  // namespace quenvale
