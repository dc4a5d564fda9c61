#pragma once

// Keeping secrets out of swap: the program locks, once, every page that can
// hold one, so that the lock costs nothing per use.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "quenvale/wipe.h"

namespace quenvale {

// How far below the frame that calls lockSecretMemory() the stack is
// locked: wipeStack()'s area and the frames of its own calls below it, and
// room for a signal frame taken at that depth (every register, the vector
// ones too: a few KiB with AVX-512) with a page to spare.
inline constexpr std::size_t stackLockDepth = stackWipeSize + 8 * 1024;

// Makes the secrets' arena the storage of every Secret from now on (see
// secret_arena.h), then locks out of swap the arena, the pages of every
// secret that outgrew it, and the stack from stackLockDepth below the
// caller's frame up to its top. After it, no derivation, no keystroke and
// no growth of a secret within the arena makes a system call. Call it from
// the frame that later calls wipeStack(), before any secret is copied; a
// forked child that holds secrets calls it again first thing, since locks
// are not inherited. Returns false when a lock was refused (the
// locked-memory limit, the working set's quota): the program works on
// without it, and says so at a terminal (unlockedMemoryNotice).
bool lockSecretMemory() noexcept;

// Shown at the start of a dialogue at a terminal when lockSecretMemory()
// was refused; never in output that a script reads.
inline constexpr std::string_view unlockedMemoryNotice =
    "警告: 内存未能锁定, 机密可能被写入交换区(warning: insecure memory, the lock was refused)\n";

// Per platform (mlock and munlock; VirtualLock and VirtualUnlock). Locks
// the pages that hold `bytes`; false when refused.
bool lockPages(std::span<std::uint8_t> bytes) noexcept;
// Unlocks them: call only for pages that hold no other locked bytes.
void unlockPages(std::span<std::uint8_t> bytes) noexcept;
// Locks the stack from `depth` below the frame of the call up to its top.
bool lockStack(std::size_t depth) noexcept;
// The size of a page, which locks are counted in.
std::size_t pageSize() noexcept;

}  // namespace quenvale
