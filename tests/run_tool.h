// Runs the command-line host as a user would and collects what it printed and its exit status.
#ifndef QUORVANE_TESTS_RUN_TOOL_H
#define QUORVANE_TESTS_RUN_TOOL_H

#include "test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

struct ToolRun {
    int status;  // the exit status; -1 when the tool did not exit normally (a signal, an abort)
    std::string out;
    std::string err;
};

// `fileSizeLimit` > 0 runs the tool as on a disk that is full past that many bytes per file.
inline ToolRun runTool(const std::vector<std::string>& args, rlim_t fileSizeLimit = 0) {
    ScratchDir capture;
    const std::string outPath = capture.file("out"), errPath = capture.file("err");
    std::vector<std::string> words{QUORVANE_TOOL_PATH};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        dup2(open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDOUT_FILENO);
        dup2(open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
        if (fileSizeLimit > 0) {
            signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) {
        return {-1, "", "cannot run the tool"};
    }
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(outPath), readFile(errPath)};
}

#endif  // QUORVANE_TESTS_RUN_TOOL_H
