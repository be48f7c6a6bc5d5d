// Children for fault tests: one bounded in time and file size, and one that
// runs without root's privileges so that permissions mean something.
#pragma once

#include "support/child_process.h"
#include "support/error_text.h"

#include <grp.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

namespace ketrun::testing {

// What a child reports when it can't drop root's privileges.
inline constexpr char cannot_drop_root[] = "(cannot drop root privileges)";

// Runs `body` in a child that is killed after `seconds` and whose files can't
// grow beyond 8 MiB: an input that never ends or never answers fails the
// test quickly instead of hanging it or filling the disk.
inline std::string run_bounded(const std::function<std::string()>& body, unsigned seconds = 20)
{
    return run_with_file_size_limit(rlim_t{8} << 20, [&] {
        ::alarm(seconds);
        return body();
    });
}

// Runs `body` in a bounded child as an ordinary user. Root ignores file
// permissions, so as root the child hands `folder` to "nobody" and becomes
// that user; it returns cannot_drop_root where the system won't allow it.
inline std::string run_unprivileged(const std::filesystem::path& folder, const std::function<std::string()>& body)
{
    return run_bounded([&] {
        if (::geteuid() == 0) {
            constexpr uid_t nobody = 65534;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
                if (::lchown(entry.path().c_str(), nobody, nobody) != 0)
                    return std::string(cannot_drop_root);
            if (::chown(folder.c_str(), nobody, nobody) != 0 || ::setgroups(0, nullptr) != 0 ||
                ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
                return std::string(cannot_drop_root);
        }
        return body();
    });
}

}  // namespace ketrun::testing
