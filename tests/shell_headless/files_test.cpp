// The POSIX file service the headless shell and lousaviva-sim use.

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/headless/headless_shell.h"
#include "platform/headless/posix_files.h"
#include "support/test_support.h"

namespace {

namespace posix = platform::posix;

// Views the string's own bytes as unsigned bytes without copying, so the span is valid only while
// s lives. Each use passes it straight into the call, where even a temporary string lasts to the
// end of the statement.
std::span<const uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Reads the whole file in binary mode so that the text compares byte for byte with what was
// written, line feeds included.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Each case checks the folder returned, that it exists as a directory, and that a second call
// still succeeds. The deep XDG case shows that nested folders are made. The relative and empty XDG
// cases expect the same fallback to HOME/.local/share as an absent one.
TEST(AppDataDir, FollowsXdgDataHomeThenHomeAndMakesTheFolders) {
    std::string root = testing_support::temp_dir("appdata");
    struct Case {
        std::optional<std::string> xdg, home;
        std::string expected;
    };
    const Case cases[] = {
        {root + "/xdg/deep", root + "/home", root + "/xdg/deep/Lousaviva"},
        {std::nullopt, root + "/home", root + "/home/.local/share/Lousaviva"},
        // A relative XDG_DATA_HOME is not valid and falls back to the home folder.
        {"relative/data", root + "/home2", root + "/home2/.local/share/Lousaviva"},
        {"", root + "/home3", root + "/home3/.local/share/Lousaviva"},
    };
    for (const auto& c : cases) {
        auto dir = posix::app_data_dir(c.xdg, c.home);
        ASSERT_TRUE(dir.has_value()) << dir.error();
        EXPECT_EQ(*dir, c.expected);
        struct stat st{};
        EXPECT_EQ(::stat(dir->c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        // Asking again finds the folder already there.
        EXPECT_TRUE(posix::app_data_dir(c.xdg, c.home).has_value());
    }
    // With neither XDG_DATA_HOME nor HOME there is no base folder, and the call must fail.
    EXPECT_FALSE(posix::app_data_dir(std::nullopt, std::nullopt).has_value());
}

TEST(AppDataDir, HeadlessShellReadsXdgDataHome) {
    std::string root = testing_support::temp_dir("shell_appdata");
    platform::HeadlessShell shell;
    shell.set_environment("XDG_DATA_HOME", root);
    auto dir = shell.app_data_dir();
    ASSERT_TRUE(dir.has_value()) << dir.error();
    // XDG_DATA_HOME plus Lousaviva, with no .local/share, matches the XDG case of app_data_dir.
    EXPECT_EQ(*dir, root + "/Lousaviva");
}

// Writing 5 bytes over 27 checks that the old tail is gone, and a listing of exactly t.json checks
// that no temporary file stays in the folder.
TEST(WriteFileReplacing, ReplacesTheWholeFileAndLeavesNoTemporary) {
    std::string dir = testing_support::temp_dir("replace");
    std::string path = dir + "/t.json";
    ASSERT_TRUE(posix::write_file_replacing(path, bytes_of("a much longer first version")).has_value());
    ASSERT_TRUE(posix::write_file_replacing(path, bytes_of("short")).has_value());
    EXPECT_EQ(slurp(path), "short");
    auto names = posix::list_dir(dir);
    ASSERT_TRUE(names.has_value());
    EXPECT_EQ(*names, std::vector<std::string>{"t.json"});
}

TEST(WriteFileReplacing, AFailedWriteLeavesTheOldFileWhole) {
    std::string dir = testing_support::temp_dir("replace_fail");
    std::string path = dir + "/t.json";
    const std::string old_text = "the old, complete file";
    ASSERT_TRUE(posix::write_file_replacing(path, bytes_of(old_text)).has_value());

    // A file size limit makes the write itself fail part-way (EFBIG), as a full disk would.
    rlimit saved{};
    // The old limit is saved so it can be put back right after the call; left at 8 bytes it would
    // break every later write in this test program.
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process when a write passes the limit; ignoring it makes the
    // write fail with EFBIG instead.
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // 8 bytes is below both the 4096 bytes written and the old file's 22, so a new file can take
    // only its first 8 bytes before the write fails.
    small.rlim_cur = 8;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    auto result = posix::write_file_replacing(path, bytes_of(std::string(4096, 'x')));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), std::strerror(EFBIG));
    EXPECT_EQ(slurp(path), old_text);
    auto names = posix::list_dir(dir);
    ASSERT_TRUE(names.has_value());
    EXPECT_EQ(*names, std::vector<std::string>{"t.json"}) << "the temporary file must be removed";
}

TEST(WriteFileReplacing, MissingFolderIsAnError) {
    std::string dir = testing_support::temp_dir("replace_missing");
    EXPECT_FALSE(posix::write_file_replacing(dir + "/no/such/t.json", bytes_of("x")).has_value());
}

// The success value is true when the file was written and false when the name was already taken;
// only a real failure, such as the missing folder at the end, is an error.
TEST(WriteFileNew, WritesAFreeNameAndNeverReplacesATakenOne) {
    std::string dir = testing_support::temp_dir("write_new");
    std::string path = dir + "/shot.png";
    auto first = posix::write_file_new(path, bytes_of("first"));
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(*first);
    auto second = posix::write_file_new(path, bytes_of("second"));
    ASSERT_TRUE(second.has_value()) << second.error();
    EXPECT_FALSE(*second) << "the name is taken";
    EXPECT_EQ(slurp(path), "first");
    auto names = posix::list_dir(dir);
    ASSERT_TRUE(names.has_value());
    EXPECT_EQ(*names, std::vector<std::string>{"shot.png"}) << "no temporary file is left";
    EXPECT_FALSE(posix::write_file_new(dir + "/no/such/shot.png", bytes_of("x")).has_value());
}

// An empty line still adds its line feed, and the first call makes the file.
TEST(AppendLine, AddsWholeLinesAndCreatesTheFile) {
    std::string dir = testing_support::temp_dir("append");
    std::string path = dir + "/log.jsonl";
    ASSERT_TRUE(posix::append_line(path, "{\"a\":1}").has_value());
    ASSERT_TRUE(posix::append_line(path, "").has_value());
    ASSERT_TRUE(posix::append_line(path, "{\"b\":2}").has_value());
    EXPECT_EQ(slurp(path), "{\"a\":1}\n\n{\"b\":2}\n");
}

// Four threads each append 50 lines of 3000 copies of their own letter, so 200 lines are expected,
// each a single letter repeated.
TEST(AppendLine, ConcurrentWritersNeverInterleaveALine) {
    std::string dir = testing_support::temp_dir("append_threads");
    std::string path = dir + "/log.jsonl";
    std::vector<std::thread> threads;
    for (char c : std::string("abcd"))
        threads.emplace_back([&, c] {
            // Results are not checked here; a lost or split line shows in the count or the line
            // checks below.
            for (int i = 0; i < 50; ++i) (void)posix::append_line(path, std::string(3000, c));
        });
    for (auto& t : threads) t.join();
    std::istringstream in(slurp(path));
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        ++count;
        ASSERT_EQ(line.size(), 3000u);
        // npos means every character equals the first, so no other thread's bytes landed inside
        // this line.
        EXPECT_EQ(line.find_first_not_of(line[0]), std::string::npos);
    }
    EXPECT_EQ(count, 200);
}

TEST(AppendLine, ALineThatDoesNotFitLeavesNoHalfLineBehind) {
    std::string dir = testing_support::temp_dir("append_limit");
    std::string path = dir + "/log.jsonl";
    ASSERT_TRUE(posix::append_line(path, "{\"a\":1}").has_value());

    // A file size limit lets only part of the next line in (EFBIG), as a full disk would.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // The first line is 8 bytes, so a 20-byte limit lets in 12 of the next line's 101 bytes before
    // EFBIG.
    small.rlim_cur = 20;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    auto result = posix::append_line(path, std::string(100, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);

    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), std::strerror(EFBIG));
    EXPECT_EQ(slurp(path), "{\"a\":1}\n") << "the part that went in was taken out again";
    // The next append lands right after the first line, which shows that the file was cut back to
    // its old length.
    ASSERT_TRUE(posix::append_line(path, "{\"b\":2}").has_value());
    EXPECT_EQ(slurp(path), "{\"a\":1}\n{\"b\":2}\n");
}

// ENOENT's text pins the failure to the missing folder, and the empty listing shows that the
// missing folder is not made.
TEST(AppendLine, MissingFolderIsAnErrorAndMakesNothing) {
    std::string dir = testing_support::temp_dir("append_missing");
    auto result = posix::append_line(dir + "/gone/log.jsonl", "x");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), std::strerror(ENOENT));
    auto names = posix::list_dir(dir);
    ASSERT_TRUE(names.has_value());
    EXPECT_TRUE(names->empty());
}

// The cap is inclusive: the 10-byte file reads with a cap of 10 and is refused at 9, and an empty
// file reads as an empty string even with a cap of 0.
TEST(ReadFile, ReadsUpToTheCapAndRefusesMore) {
    std::string dir = testing_support::temp_dir("read");
    std::string path = dir + "/f";
    ASSERT_TRUE(posix::write_file_replacing(path, bytes_of("0123456789")).has_value());
    EXPECT_EQ(posix::read_file(path, 10).value_or("?"), "0123456789");
    EXPECT_FALSE(posix::read_file(path, 9).has_value());
    EXPECT_FALSE(posix::read_file(dir + "/missing", 100).has_value());
    ASSERT_TRUE(posix::write_file_replacing(path, {}).has_value());
    EXPECT_EQ(posix::read_file(path, 0).value_or("?"), "");
}

TEST(ListDirAndRemove, ListFilesSortedAndRemoveThem) {
    std::string dir = testing_support::temp_dir("list");
    for (const char* name : {"b.json", "a.json", "c.txt"}) ASSERT_TRUE(posix::append_line(dir + "/" + name, "x"));
    ASSERT_EQ(::mkdir((dir + "/sub").c_str(), 0700), 0);
    auto names = posix::list_dir(dir);
    ASSERT_TRUE(names.has_value());
    // The sub folder is left out, and the names come back sorted, not in the creation order b, a,
    // c.
    EXPECT_EQ(*names, (std::vector<std::string>{"a.json", "b.json", "c.txt"}));
    ASSERT_TRUE(posix::remove_file(dir + "/b.json").has_value());
    EXPECT_FALSE(posix::remove_file(dir + "/b.json").has_value());
    EXPECT_EQ(posix::list_dir(dir).value(), (std::vector<std::string>{"a.json", "c.txt"}));
    EXPECT_FALSE(posix::list_dir(dir + "/missing").has_value());
}

}  // namespace
