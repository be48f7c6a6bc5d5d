// Runs a function in a forked child, for faults that would harm the test
// process itself (a file size limit standing in for a full disk).
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ketrun::testing {

// Runs `body` in a child whose files can't grow beyond `max_file_size` bytes
// (writes past it fail with EFBIG, as on a full disk) and returns what the
// body returned.
inline std::string run_with_file_size_limit(rlim_t max_file_size, const std::function<std::string()>& body)
{
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0)
        return "pipe failed";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_ends[0]);
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{max_file_size, max_file_size};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const std::string result = body();
        const ssize_t ignored = ::write(pipe_ends[1], result.data(), result.size());
        (void)ignored;
        ::_exit(0);
    }
    ::close(pipe_ends[1]);
    std::string result;
    char buffer[4096];
    for (ssize_t got; (got = ::read(pipe_ends[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, static_cast<std::size_t>(got));
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child ended abnormally";
    return result;
}

}  // namespace ketrun::testing
