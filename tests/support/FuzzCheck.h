#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace support
{
// Stops the fuzzer at a property that does not hold, naming the fuzzer and the
// property; libFuzzer then keeps the input that broke it.
inline void check(bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf(stderr, "%s: violated: %s\n", program_invocation_short_name, what);
        std::abort();
    }
}
}
