// SPDX-License-Identifier: MIT
// The tool run at a terminal (a pseudo-terminal): what it shows, what is typed, how it ends.
#ifndef QUORVANE_TESTS_AT_A_TERMINAL_H
#define QUORVANE_TESTS_AT_A_TERMINAL_H

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

// Waits for `child` at most `seconds`, then kills it; its wait status, or -1 when it was killed.
inline int waitAtMost(pid_t child, int seconds) {
    int status = 0;
    for (int i = 0; i < seconds * 100; ++i) {
        if (waitpid(child, &status, WNOHANG) == child) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return -1;
}

// The tool at a terminal: what it shows, what it gets, how it ends.
class AtATerminal {
public:
    explicit AtATerminal(const std::vector<std::string>& args) {
        EXPECT_EQ(openpty(&master_, &terminal_, nullptr, nullptr, nullptr), 0);
        std::vector<std::string> words{QUORVANE_TOOL_PATH};
        words.insert(words.end(), args.begin(), args.end());
        child_ = fork();
        if (child_ == 0) {
            close(master_);
            login_tty(terminal_);
            for (int s : {SIGINT, SIGTERM, SIGQUIT}) signal(s, SIG_DFL);
            std::vector<char*> argv;
            for (std::string& w : words) argv.push_back(w.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    ~AtATerminal() {
        if (child_ > 0 && status_ == -2) waitAtMost(child_, 0);
        close(master_);
        close(terminal_);
    }
    // Reads what the tool shows until `wanted` appears or 10 s pass; true when it did.
    bool readUntil(const std::string& wanted) {
        char buffer[512];
        while (seen.find(wanted, from_) == std::string::npos) {
            pollfd ready{master_, POLLIN, 0};
            if (poll(&ready, 1, 10000) <= 0) return false;
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n <= 0) return false;
            seen.append(buffer, static_cast<std::size_t>(n));
        }
        from_ = seen.find(wanted, from_) + wanted.size();
        return true;
    }
    void type(const std::string& text) {
        EXPECT_EQ(write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    bool echoOff() const {
        termios now{};
        tcgetattr(terminal_, &now);
        return (now.c_lflag & ECHO) == 0;
    }
    int finish() { return status_ = waitAtMost(child_, 10); }
    pid_t pid() const { return child_; }
    std::string seen;

private:
    int master_ = -1, terminal_ = -1;
    pid_t child_ = -1;
    std::size_t from_ = 0;
    int status_ = -2;
};

#endif  // QUORVANE_TESTS_AT_A_TERMINAL_H
