#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <string>

// A disk that fills up, without privileges: a process whose files may not grow
// past a size. A write across the limit is cut short and one beyond it fails with
// EFBIG, as writes to a full disk are cut short or fail with ENOSPC.
namespace support
{
// What the child handed back; finished is false when it failed, crashed or was
// killed for taking too long.
struct ChildOutcome
{
    bool finished = false;
    std::string answer;
};

// Runs body in a forked child whose files may not grow past limit bytes. The child
// shares the parent's display connection and has none of its other threads: it runs
// body and nothing else (no message loop, no assertions), hands body's answer back
// through a pipe and leaves with _exit, never returning into the test framework.
// The parent asserts on the answer and on the files.
inline ChildOutcome runWithFileSizeLimit(rlim_t limit, const std::function<std::string()>& body,
                                         int timeoutMs = 20000)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return {};

    const pid_t pid = fork();
    if (pid < 0)
    {
        close(fds[0]);
        close(fds[1]);
        return {};
    }

    if (pid == 0)
    {
        close(fds[0]);
        int code = 1;
        // Without this the first write past the limit would end the child.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit fileSize { limit, limit };

        if (setrlimit(RLIMIT_FSIZE, &fileSize) == 0)
        {
            try
            {
                const auto answer = body();
                code = 0;
                for (size_t done = 0; done < answer.size();)
                {
                    const auto n = write(fds[1], answer.data() + done, answer.size() - done);
                    if (n > 0)
                        done += (size_t) n;
                    else if (n < 0 && errno != EINTR)
                    {
                        code = 3;
                        break;
                    }
                }
            }
            catch (...)
            {
                code = 2;
            }
        }
        _exit(code);
    }

    close(fds[1]);
    ChildOutcome outcome;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool timedOut = false;

    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd readable { fds[0], POLLIN, 0 };
        const int ready = left.count() > 0 ? poll(&readable, 1, (int) left.count()) : 0;

        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
        {
            timedOut = true;
            break;
        }
        if (ready < 0)
            break;

        char chunk[4096];
        const auto n = read(fds[0], chunk, sizeof chunk);
        if (n > 0)
            outcome.answer.append(chunk, (size_t) n);
        else if (n == 0 || errno != EINTR)
            break;
    }

    if (timedOut)
        kill(pid, SIGKILL);

    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    close(fds[0]);

    outcome.finished = ! timedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return outcome;
}
}
