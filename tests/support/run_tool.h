// SPDX-License-Identifier: MIT
// Runs the command-line host as a user would (or another program: a peer) and collects what it
// printed and its exit status.
#ifndef QUORVANE_TESTS_RUN_TOOL_H
#define QUORVANE_TESTS_RUN_TOOL_H

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "test_support.h"

struct ToolRun {
    int status;  // the exit status; -1 when the tool did not exit normally (a signal, an abort,
                 // killed at the time limit)
    std::string out;
    std::string err;
};

struct ToolSetting {
    std::string input;           // given on standard input
    std::string stdoutPath;      // where standard output goes instead of being captured (/dev/full)
    rlim_t fileSizeLimit;        // > 0: files fail past that many bytes, as on a full disk
    std::string stdinPath = "";  // read on standard input instead of `input` (/dev/zero)
    bool silentStdin = false;    // standard input a pipe that stays open and is never written
    int seconds = kChildSeconds;  // killed after that long
};

// Runs `words` (the program's path, then its arguments) with `setting`.
inline ToolRun runProgram(std::vector<std::string> words, const ToolSetting& setting = {}) {
    ScratchDir io;
    const std::string in = io.file("in"), err = io.file("err");
    const std::string out = setting.stdoutPath.empty() ? io.file("out") : setting.stdoutPath;
    std::FILE* f = std::fopen(in.c_str(), "w");
    std::fputs(setting.input.c_str(), f);
    std::fclose(f);
    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);
    int silent[2] = {-1, -1};
    if (setting.silentStdin && pipe(silent) != 0) {
        return {-1, "", "cannot make a pipe"};
    }
    const pid_t child = forkChild();
    if (child == 0) {
        const std::string source = setting.stdinPath.empty() ? in : setting.stdinPath;
        const int fds[3] = {setting.silentStdin ? silent[0] : open(source.c_str(), O_RDONLY),
                            open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
                            open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)};
        for (int i = 0; i < 3; ++i) {
            dup2(fds[i], i);
        }
        if (setting.fileSizeLimit > 0) {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{setting.fileSizeLimit, setting.fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (setting.silentStdin) close(silent[0]);
    const int status = waitChild(child, setting.seconds);
    if (setting.silentStdin) close(silent[1]);
    if (status == -1) {
        return {-1, "", "cannot run the tool"};
    }
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1,
            setting.stdoutPath.empty() ? readFile(out) : "", readFile(err)};
}

#ifdef QUORVANE_TOOL_PATH
inline ToolRun runTool(const std::vector<std::string>& args, const ToolSetting& setting = {}) {
    std::vector<std::string> words{QUORVANE_TOOL_PATH};
    words.insert(words.end(), args.begin(), args.end());
    return runProgram(std::move(words), setting);
}
#endif

#endif  // QUORVANE_TESTS_RUN_TOOL_H
