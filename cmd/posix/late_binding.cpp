#include "late_binding.h"

#include <new>

#include "memory_lock.h"

namespace quenvale {

void bindLibraryCalls() {
    // What the program's containers and the secrets' own pages take and
    // give back: plain and page-aligned storage. The barrier keeps the
    // compiler from leaving the pairs out.
    void* plain = ::operator new(1);
    asm volatile("" : : "r"(plain) : "memory");
    ::operator delete(plain);
    void* aligned = ::operator new(1, std::align_val_t{pageSize()});
    asm volatile("" : : "r"(aligned) : "memory");
    ::operator delete(aligned, std::align_val_t{pageSize()});
}

}  // namespace quenvale
