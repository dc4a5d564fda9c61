#pragma once

namespace quenvale {

// Linked dynamically, the C++ runtime binds its own calls into the C
// library (operator new's malloc, operator delete's free) at their first
// call, and the resolver then saves every vector register on the stack.
// This makes those first calls now, before any secret can be in a register.
// A static build (and the Windows one) binds nothing late: there it does
// nothing.
#if defined(QUENVALE_BINDS_LATE)
void bindLibraryCalls();
#else
inline void bindLibraryCalls() {}
#endif

}  // namespace quenvale
