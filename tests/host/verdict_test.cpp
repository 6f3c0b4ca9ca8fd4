// SPDX-License-Identifier: MIT
// The verdicts of tests/verdicts/cases.json, the table every host runs: through the C host
// interface and through the command-line host, the same status, the same file named, the same
// secret.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "quorvane_host.h"
#include "run_tool.h"
#include "test_support.h"

namespace {

// Turns the status names in the table into the header's codes. A name missing here makes
// `kStatuses.at` throw, which fails the test, so a new status needs its entry before a case can
// use it.
const std::map<std::string, int> kStatuses = {
    {"QUORVANE_OK", QUORVANE_OK},
    {"QUORVANE_E_ARGUMENT", QUORVANE_E_ARGUMENT},
    {"QUORVANE_E_RANGE", QUORVANE_E_RANGE},
    {"QUORVANE_E_FILE", QUORVANE_E_FILE},
    {"QUORVANE_E_MEMORY", QUORVANE_E_MEMORY},
    {"QUORVANE_E_FORMAT", QUORVANE_E_FORMAT},
    {"QUORVANE_E_DUPLICATE", QUORVANE_E_DUPLICATE},
    {"QUORVANE_E_THRESHOLD", QUORVANE_E_THRESHOLD},
    {"QUORVANE_E_TOO_FEW", QUORVANE_E_TOO_FEW},
    {"QUORVANE_E_INCONSISTENT", QUORVANE_E_INCONSISTENT},
    {"QUORVANE_E_INTERNAL", QUORVANE_E_INTERNAL},
};

// Returned by value, because `at` refers into a parsed document that dies with the statement. A
// table that cannot be opened or parsed throws instead of passing as an empty one.
nlohmann::json cases() {
    std::ifstream in(QUORVANE_SOURCE_DIR "/tests/verdicts/cases.json");
    return nlohmann::json::parse(in).at("cases");
}

// The case's files under `dir`, in the table's order; a null content is a file not created.
std::vector<std::string> writeFiles(const nlohmann::json& c, const ScratchDir& dir) {
    std::vector<std::string> paths;
    for (const nlohmann::json& f : c.at("files")) {
        // The path is recorded even when no file is created, so the host is handed a missing file
        // and positions still match the table.
        paths.push_back(dir.file(f.at("name").get<std::string>()));
        if (!f.at("content").is_null()) {
            // Binary mode keeps line ends and NUL bytes as the table has them; the temporary
            // stream closes at the semicolon, before a host reads the file.
            std::ofstream(paths.back(), std::ios::binary) << f.at("content").get<std::string>();
        }
    }
    return paths;
}

TEST(Verdicts, TheCHostInterfaceGivesEveryVerdictOfTheTable) {
    for (const nlohmann::json& c : cases()) {
        SCOPED_TRACE(c.at("name").get<std::string>());
        ScratchDir dir;
        const std::vector<std::string> paths = writeFiles(c, dir);
        std::vector<const char*> argv;
        for (const std::string& p : paths) argv.push_back(p.c_str());
        // Starting values that a refusal must leave as they are, checked below.
        int64_t secret = -1;
        int verified = -1;
        quorvane_error error{};
        const int status =
            quorvane_recover_files(argv.data(), argv.size(), &secret, &verified, &error);
        ASSERT_EQ(status, kStatuses.at(c.at("status").get<std::string>())) << error.message;
        if (status == QUORVANE_OK) {
            EXPECT_EQ(secret, c.at("secret").get<int64_t>());
            EXPECT_EQ(verified, c.at("verified").get<bool>() ? 1 : 0);
            continue;
        }
        EXPECT_EQ(secret, -1) << "an output changed on a refusal";
        EXPECT_EQ(verified, -1);
        if (c.at("named").is_null()) {
            EXPECT_EQ(error.share_index, -1) << error.message;
        } else {
            // The index counts in `argv` order, which is the order of `files`: index 1 must be the
            // table's second file. The bounds are asserted first because the lookup relies on
            // them.
            ASSERT_GE(error.share_index, 0) << error.message;
            ASSERT_LT(static_cast<std::size_t>(error.share_index), paths.size());
            EXPECT_EQ(c.at("files")[static_cast<std::size_t>(error.share_index)].at("name"),
                      c.at("named"))
                << error.message;
        }
    }
}

TEST(Verdicts, TheCommandLineHostGivesEveryVerdictOfTheTable) {
    for (const nlohmann::json& c : cases()) {
        SCOPED_TRACE(c.at("name").get<std::string>());
        ScratchDir dir;
        std::vector<std::string> args = writeFiles(c, dir);
        // The subcommand goes in front of the paths, which keep their order.
        args.insert(args.begin(), "recover");
        const ToolRun r = runTool(args);
        if (c.at("status") == "QUORVANE_OK") {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.out, std::to_string(c.at("secret").get<int64_t>()) + "\n");
            continue;
        }
        // Every refusal exits with 1, so a failed start (127) or a signal (-1 from `runTool`)
        // cannot pass for one.
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.out, "");
        if (!c.at("named").is_null()) {
            EXPECT_NE(r.err.find(dir.file(c.at("named").get<std::string>())), std::string::npos)
                << r.err;
        }
    }
}

}  // namespace
