// A program of this build run as a child process: directly when the tests
// run on the processor they are built for, through the emulator (for instance
// qemu-aarch64) when a cross build's tests run under emulation. Run to its
// end with no toolkit (posix_spawn on Linux, CreateProcess on Windows), with
// what it wrote on stderr and how it ended; or, in a Qt test, set into a
// QProcess.
#pragma once

#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#ifdef QT_CORE_LIB
#include <QProcess>
#include <QStringList>
#endif

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

#ifndef SMP_EMULATOR
#define SMP_EMULATOR ""
#endif

struct TChildResult {
    bool Started = false;
    bool Exited = false; // ended by exiting, not by a signal, a crash or the time limit
    int Status = -1;
    std::string Error; // everything it wrote on stderr
};

class TBuiltProgram {
public:
    // The emulator command, words separated by spaces; empty for a native build.
    static std::vector<std::string> EmulatorWords() {
        std::vector<std::string> words;
        std::istringstream text(SMP_EMULATOR);
        for (std::string word; text >> word;)
            words.push_back(word);
        return words;
    }

    // The command that starts `program` with `arguments`.
    static std::vector<std::string> Command(const std::string& program,
                                            const std::vector<std::string>& arguments = {}) {
        std::vector<std::string> command = EmulatorWords();
        command.push_back(program);
        command.insert(command.end(), arguments.begin(), arguments.end());
        return command;
    }

    // Runs `program` to its end, or for `limit` at most (then it is killed).
    static TChildResult Run(const std::string& program, const std::vector<std::string>& arguments,
                            std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        return Start(Command(program, arguments), limit);
    }

#ifdef QT_CORE_LIB
    // For a test that watches the program while it runs: the emulator
    // command, and the whole command set into a QProcess.
    static QStringList Emulator() {
        QStringList words;
        for (const std::string& word : EmulatorWords())
            words << QString::fromStdString(word);
        return words;
    }
    static void Set(QProcess& process, const QString& program, const QStringList& arguments = {}) {
        QStringList command = Emulator() + QStringList{program} + arguments;
        process.setProgram(command.takeFirst());
        process.setArguments(command);
    }
#endif

private:
#ifdef _WIN32
    static TChildResult Start(const std::vector<std::string>& command,
                              std::chrono::milliseconds limit) {
        TChildResult result;
        std::string line;
        for (const std::string& word : command)
            line += (line.empty() ? "\"" : " \"") + word + "\"";
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE readEnd = nullptr, writeEnd = nullptr;
        if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
            return result;
        SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
        startup.hStdError = writeEnd;
        PROCESS_INFORMATION process{};
        result.Started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
        CloseHandle(writeEnd);
        if (result.Started) {
            char buffer[512];
            DWORD read = 0;
            while (ReadFile(readEnd, buffer, sizeof buffer, &read, nullptr) && read > 0)
                result.Error.append(buffer, read);
            DWORD code = 0;
            if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(limit.count())) ==
                    WAIT_OBJECT_0 &&
                GetExitCodeProcess(process.hProcess, &code)) {
                result.Exited = true;
                result.Status = static_cast<int>(code);
            } else {
                TerminateProcess(process.hProcess, 255);
            }
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
        CloseHandle(readEnd);
        return result;
    }
#else
    static TChildResult Start(const std::vector<std::string>& command,
                              std::chrono::milliseconds limit) {
        TChildResult result;
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0)
            return result;
        std::vector<char*> argv;
        for (const std::string& word : command)
            argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
        pid_t child = 0;
        result.Started =
            posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy(&actions);
        close(pipeEnds[1]);
        if (result.Started) {
            // Its stderr until it closes, within the time limit.
            const auto deadline = std::chrono::steady_clock::now() + limit;
            bool late = false;
            for (;;) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now());
                pollfd readable{pipeEnds[0], POLLIN, 0};
                if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) == 0) {
                    late = true;
                    break;
                }
                char buffer[512];
                const ssize_t read = ::read(pipeEnds[0], buffer, sizeof buffer);
                if (read <= 0)
                    break;
                result.Error.append(buffer, static_cast<size_t>(read));
            }
            if (late)
                kill(child, SIGKILL);
            int status = 0;
            waitpid(child, &status, 0);
            result.Exited = !late && WIFEXITED(status);
            result.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        close(pipeEnds[0]);
        return result;
    }
#endif
};
