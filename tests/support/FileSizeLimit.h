#pragma once

#include <signal.h>
#include <sys/resource.h>

#include <optional>
#include <utility>

// A disk that fills up, without privileges: files that may not grow past a size.
// A write across the limit is cut short and one beyond it fails with EFBIG, as
// writes to a full disk are cut short or fail with ENOSPC.
namespace support
{
// Runs body while this process's files may not grow past limit bytes, and gives
// what it returned; nothing when the limit could not be set. The limit is the
// process's soft one and SIGXFSZ, which would end the process at the first write
// past it, is ignored meanwhile; both are as they were again before this returns,
// so assertions and their output are never limited. Only the body may write files
// meanwhile: everything runs in this process, on its own message loop and display.
template <typename Body>
auto withFileSizeLimit(rlim_t limit, Body&& body) -> std::optional<decltype(body())>
{
    rlimit previousLimit {};
    if (getrlimit(RLIMIT_FSIZE, &previousLimit) != 0 || limit > previousLimit.rlim_max)
        return std::nullopt;

    struct sigaction ignore {}, previousAction {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    if (sigaction(SIGXFSZ, &ignore, &previousAction) != 0)
        return std::nullopt;

    struct Restore
    {
        ~Restore()
        {
            setrlimit(RLIMIT_FSIZE, &limit);
            sigaction(SIGXFSZ, &action, nullptr);
        }
        const rlimit limit;
        const struct sigaction action;
    } restore { previousLimit, previousAction };

    // The hard limit stays where it was, so that the soft one can be raised back.
    const rlimit lowered { limit, previousLimit.rlim_max };
    if (setrlimit(RLIMIT_FSIZE, &lowered) != 0)
        return std::nullopt;

    return std::optional<decltype(body())>(std::in_place, std::forward<Body>(body)());
}
}
