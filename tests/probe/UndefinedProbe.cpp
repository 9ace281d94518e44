// Undefined behaviour on purpose, for the sanitizer builds: an int overflows, and
// a line after it says the program went on. A build whose checks stop at their
// first report never prints that line. Built as a libFuzzer target in the fuzz
// build (the flags of the fuzz targets), as a program of its own otherwise.
#include <limits.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t size)
{
    volatile int largest = INT_MAX;
    const int sum = largest + (int)(size % 2 + 1);
    printf("the probe went on after the overflow (%d)\n", sum);
    fflush(stdout);
    return 0;
}

#if !defined(TARROW_PROBE_FUZZER)
int main()
{
    return LLVMFuzzerTestOneInput(nullptr, 0);
}
#endif
