// Start-up as the user meets it: from exec of the program in a fresh process
// to its main window mapped and painted, in CPU seconds, beside the same for
// a bare Qt Widgets window (a QApplication and a QMainWindow shown) measured
// in the same run. The same bare window with a line of text gives what
// showing any text costs (no window with text comes near the empty one), and
// the main window's form and icon shown by a program that does nothing else
// give what Qt costs to show this window: the program's own start-up work is
// what lies beyond that last baseline. Goal: ratio_to_form under 1.05.
//
// The programs run unchanged on Qt's offscreen platform; the preloaded
// start-up probe stops each at its first exposed window and reports the CPU
// time the process has used by then. Their starts take turns, so that a busy
// machine weighs on all alike; a ratio is the median of the ratios of
// neighbouring starts.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr unsigned kTimeLimitSeconds = 60; // a program that never shows a window is stopped
constexpr const char* kMainWindowCaption = "Tavrix Strandel QS20418";

std::string g_workspace;

struct Start {
    double cpuSeconds = 0;
    std::string title; // of the window that was mapped
};

// Runs `arguments` (the program first) with the probe preloaded, until the
// probe reports its first mapped window; nothing when it never does.
std::optional<Start> startUntilMapped(const std::vector<std::string>& arguments)
{
    int report[2];
    if (::pipe(report) != 0)
        return std::nullopt;
    std::vector<std::string> environment { std::string("LD_PRELOAD=") + QS_STARTUP_PROBE,
        "QS_STARTUP_PROBE_FD=" + std::to_string(report[1]) };
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (std::string_view(*variable).rfind("LD_PRELOAD=", 0) != 0)
            environment.emplace_back(*variable);
    }
    std::vector<char*> argv, envp;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    for (const std::string& variable : environment)
        envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);

    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        // Qt's warnings about the offscreen platform stay out of the results.
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, STDOUT_FILENO);
        ::dup2(quiet, STDERR_FILENO);
        ::alarm(kTimeLimitSeconds); // kept across exec
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(report[1]);
    std::string line;
    char buffer[256];
    for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;)
        line.append(buffer, static_cast<std::size_t>(got));
    ::close(report[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    const std::size_t space = line.find(' ');
    if (space == std::string::npos || line.empty() || line.back() != '\n')
        return std::nullopt;
    return Start { std::stod(line.substr(0, space)), line.substr(space + 1, line.size() - space - 2) };
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void BM_StartUpToMappedWindow(benchmark::State& state)
{
    struct Contender {
        const char* ratioCounter; // of the program to this baseline; none for the program
        std::vector<std::string> arguments;
        std::vector<double> seconds {};
    };
    std::array<Contender, 4> contenders { {
        { nullptr, { QS_PROGRAM, "--workspace", g_workspace } },
        { "ratio_to_bare", { QS_BARE_WINDOW } },
        // A window that shows text, as the main window must.
        { "ratio_to_bare_with_text", { QS_BARE_WINDOW, "--with-text" } },
        // The same window, shown by a program that does nothing else.
        { "ratio_to_form", { QS_BARE_FORM } },
    } };
    // Once each unmeasured: the files are read from the cache from now on,
    // and the workspace's folders exist as after any first start.
    for (const Contender& contender : contenders) {
        if (!startUntilMapped(contender.arguments)) {
            state.SkipWithError("a program did not show its window");
            return;
        }
    }
    // The rounds' orders form a balanced Latin square: over four rounds each
    // program comes once in every place and follows each other one once, so
    // that whatever a start leaves behind weighs on all alike.
    constexpr std::size_t kOrders[4][4] = { { 0, 1, 3, 2 }, { 1, 2, 0, 3 }, { 2, 3, 1, 0 }, { 3, 0, 2, 1 } };
    std::size_t round = 0;
    for (auto _ : state) {
        for (const std::size_t index : kOrders[round % std::size(kOrders)]) {
            Contender& contender = contenders[index];
            const std::optional<Start> started = startUntilMapped(contender.arguments);
            if (!started || (!contender.ratioCounter && started->title.rfind(kMainWindowCaption, 0) != 0)) {
                state.SkipWithError("a program did not show its window, or the main window was not the one shown");
                return;
            }
            contender.seconds.push_back(started->cpuSeconds);
        }
        state.SetIterationTime(contenders.front().seconds.back());
        ++round;
    }
    // Each ratio is the median of the rounds' ratios: a round's starts lie
    // close together in time, so a slow spell of the machine weighs on both.
    const std::vector<double>& program = contenders.front().seconds;
    state.counters["program_cpu_s"] = median(program);
    for (const Contender& baseline : contenders) {
        if (!baseline.ratioCounter)
            continue;
        std::vector<double> ratios;
        for (std::size_t r = 0; r < program.size(); ++r)
            ratios.push_back(program[r] / baseline.seconds[r]);
        state.counters[baseline.ratioCounter] = median(ratios);
    }
    state.counters["bare_cpu_s"] = median(contenders[1].seconds); // the bare window
}
BENCHMARK(BM_StartUpToMappedWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(100);

} // namespace

int main(int argc, char** argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::string pattern = (fs::temp_directory_path() / "qs-bench-startup-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return 1;
    g_workspace = pattern;

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::error_code ignored;
    fs::remove_all(pattern, ignored);
    return 0;
}
