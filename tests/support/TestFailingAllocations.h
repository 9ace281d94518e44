#ifndef TARROW_TESTS_TESTFAILINGALLOCATIONS_H
#define TARROW_TESTS_TESTFAILINGALLOCATIONS_H

// Replaces the test program's global allocation functions (include it in one
// source file of the program only) so that allocations fail on request:
// once TestAllocations::allowed more have been made (-1: never), nothrow
// allocations give null, and, when TestAllocations::throwing is set,
// throwing ones throw std::bad_alloc.
#include <stdlib.h>

#include <new>

namespace TestAllocations {
inline int allowed = -1;
inline bool throwing = false;

// The next allocation of that kind: null when it is to fail.
inline void* Next(size_t n, bool nothrow)
{
    if (nothrow || throwing) {
        if (allowed == 0) return nullptr;
        if (allowed > 0) allowed--;
    }
    return malloc(n ? n : 1);
}
}  // namespace TestAllocations

void* operator new(size_t n)
{
    void* p = TestAllocations::Next(n, false);
    if (!p) throw std::bad_alloc();
    return p;
}
void* operator new[](size_t n)
{
    return operator new(n);
}
void* operator new(size_t n, const std::nothrow_t&) noexcept
{
    return TestAllocations::Next(n, true);
}
void* operator new[](size_t n, const std::nothrow_t&) noexcept
{
    return TestAllocations::Next(n, true);
}
void operator delete(void* p) noexcept
{
    free(p);
}
void operator delete[](void* p) noexcept
{
    free(p);
}
void operator delete(void* p, size_t) noexcept
{
    free(p);
}
void operator delete[](void* p, size_t) noexcept
{
    free(p);
}

#endif
