// Runs the built ketrun-cli as a process, in a folder of the test's choosing.
#pragma once

#include "support/temp_folder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

namespace ketrun::testing {

struct CliResult {
    int exit_status = -1;  // -1 when the process did not exit normally
    std::string out;
    std::string err;
};

#ifdef _WIN32

// One argument quoted the way the C runtime splits a command line.
inline std::wstring quoted(const std::wstring& arg)
{
    std::wstring text = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        text.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        text += c;
    }
    text.append(2 * backslashes, L'\\');
    return text + L"\"";
}

inline HANDLE inheritable_file(const std::filesystem::path& file)
{
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return ::CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
}

// Arguments are UTF-8, as ketrun-cli reads its command line.
inline std::wstring wide(const std::string& utf8)
{
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end())).native();
}

// ketrun-cli.exe sits beside the test executable.
inline std::filesystem::path cli_program()
{
    std::wstring self(MAX_PATH, L'\0');
    self.resize(::GetModuleFileNameW(nullptr, self.data(), MAX_PATH));
    return std::filesystem::path(self).parent_path() / KETRUN_CLI_PATH;
}

inline CliResult run_cli(const std::vector<std::string>& args, const std::filesystem::path& folder,
                         const std::filesystem::path& capture)
{
    const std::filesystem::path program = cli_program();
    std::wstring command = quoted(program.native());
    for (const std::string& arg : args)
        command += L" " + quoted(wide(arg));
    HANDLE out = inheritable_file(capture / "stdout");
    HANDLE err = inheritable_file(capture / "stderr");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    CliResult result;
    // Wine now and then refuses a start while other tests start processes
    // too (CI saw it once): a start is tried again, and a
    // start that never happens says why in the result's standard error.
    bool started = false;
    DWORD start_error = 0;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        if (attempt > 0)
            ::Sleep(200);
        started = ::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(),
                                   &startup, &process);
        if (!started)
            start_error = ::GetLastError();
    }
    if (started) {
        ::WaitForSingleObject(process.hProcess, INFINITE);
        DWORD status = 0;
        if (::GetExitCodeProcess(process.hProcess, &status))
            result.exit_status = static_cast<int>(status);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
    ::CloseHandle(out);
    ::CloseHandle(err);
    result.out = read_file(capture / "stdout");
    result.err = read_file(capture / "stderr");
    if (!started)
        result.err += "ketrun-cli could not be started: Windows error " + std::to_string(start_error) + "\n";
    return result;
}

#else

// Runs ketrun-cli with `args` and `folder` as its working directory. Standard
// output and error go to files in `capture`, which must not be `folder`.
inline CliResult run_cli(const std::vector<std::string>& args, const std::filesystem::path& folder,
                         const std::filesystem::path& capture)
{
    const std::string program = KETRUN_CLI_PATH;
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const std::string out_file = capture / "stdout", err_file = capture / "stderr", cwd = folder;

    const pid_t child = ::fork();
    if (child == 0) {
        const int out = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 || ::chdir(cwd.c_str()) != 0)
            ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    CliResult result;
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status))
        result.exit_status = WEXITSTATUS(status);
    result.out = read_file(out_file);
    result.err = read_file(err_file);
    return result;
}

#endif

}  // namespace ketrun::testing
