#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

// Runs the current test again in a copy of the test binary inside a private
// network namespace (`unshare -n`), where loopback can be set up as the test
// needs (for example so that nothing answers an echo request) without
// touching the machine's own network.
//
//   TEST(Suite, Name) {
//       if (!qs::test::insidePrivateNetwork()) {
//           qs::test::expectPassesInPrivateNetwork({{"icmp_echo_ignore_all", "1"}});
//           return;
//       }
//       ... the test proper, run in the namespace ...
//   }
namespace qs::test {

inline constexpr const char* kPrivateNetworkVariable = "QS_TEST_IN_PRIVATE_NETWORK";

inline bool insidePrivateNetwork()
{
    return std::getenv(kPrivateNetworkVariable) != nullptr;
}

namespace detail {

inline int runAndWaitForExit(const std::vector<std::string>& argv)
{
    std::vector<char*> pointers;
    for (const std::string& argument : argv)
        pointers.push_back(const_cast<char*>(argument.c_str()));
    pointers.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execvp(pointers[0], pointers.data());
        ::_exit(127);
    }
    if (pid < 0)
        return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) { }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace detail

// `sysctls` are names below net.ipv4 and their values, set in the namespace
// after loopback is brought up. With `asNobody` the test then runs as the
// user and group nobody (65534). Skips the calling test, with the reason,
// where the namespace cannot be made (no CAP_SYS_ADMIN and no user
// namespaces, or no `unshare`/`ip`); fails it when the copy fails.
inline void expectPassesInPrivateNetwork(
    const std::vector<std::pair<std::string, std::string>>& sysctls, bool asNobody = false)
{
    constexpr int kSetupFailed = 77;
    // As root a bare network namespace will do; otherwise a user namespace
    // gives the rights inside it.
    const std::string unshare = ::geteuid() == 0 ? "-n" : "-rn";
    if (detail::runAndWaitForExit({ "unshare", unshare, "true" }) != 0)
        GTEST_SKIP() << "cannot create a private network namespace here (`unshare " << unshare
                     << "` failed: it needs CAP_SYS_ADMIN or unprivileged user namespaces)";

    std::string script = "ip link set lo up || exit 77\n";
    for (std::size_t i = 0; i < sysctls.size(); ++i)
        script += "printf '%s\\n' \"$" + std::to_string(i + 2) + "\" > /proc/sys/net/ipv4/" + sysctls[i].first
            + " || exit 77\n";
    script += "exec env " + std::string(kPrivateNetworkVariable) + "=1 ";
    if (asNobody)
        script = "command -v setpriv > /dev/null || exit 77\n" + script
            + "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    script += "\"$0\" \"$1\"\n";

    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string binary = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<std::string> argv = { "unshare", unshare, "sh", "-c", script, binary };
    argv.push_back("--gtest_filter=" + std::string(test->test_suite_name()) + "." + test->name());
    for (const auto& setting : sysctls)
        argv.push_back(setting.second);

    const int status = detail::runAndWaitForExit(argv);
    if (status == kSetupFailed)
        GTEST_SKIP() << "cannot set up loopback or the sysctls in the private network namespace";
    EXPECT_EQ(status, 0) << "the test failed inside the private network namespace (see its output above)";
}

} // namespace qs::test
