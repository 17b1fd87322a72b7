// Running the real ekbridge (and other programs) against a temporary store.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace ekbridge_test {

struct process_result {
    std::string out;
    std::string err;
    bool exited = false;
    int exit_status = -1;
};

struct process_options {
    // Variables to set (a value) or remove (no value) in the inherited environment.
    std::map<std::string, std::optional<std::string>> env;
    std::string input;                        // standard input
    std::function<void()> child_setup;        // runs in the child before exec
};

process_result run_process(const std::vector<std::string>& argv, const process_options& options = {});

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& text);
std::vector<std::string> file_names(const std::filesystem::path& dir);

// A temporary store root with helpers to fill it and run ekbridge on it.
class store_fixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path list_dir(const std::string& list) const { return m_root / list; }
    void make_list(const std::string& list, const std::optional<std::string>& displayname = std::nullopt) const;
    void put(const std::string& list, const std::string& href, const std::string& ics) const;

    // Runs ekbridge with `args` after the program path, checking the promises
    // every run keeps: exit status 0, nothing on standard error, one line.
    std::string ekbridge(const std::vector<std::string>& args, process_options options = {}) const;
    nlohmann::json ekbridge_json(const std::vector<std::string>& args, process_options options = {}) const;

    std::filesystem::path m_base;  // holds the root and anything else a test needs
    std::filesystem::path m_root;
};

// A minimal reminder file with the given VTODO body lines.
std::string vtodo(const std::string& body);

}  // namespace ekbridge_test
