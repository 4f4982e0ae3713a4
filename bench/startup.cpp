// SPDX-License-Identifier: MIT
// Start-up of Korvath against the toolkit's floor, measured side by side:
// runs the two programs alternately, each to its first painted frame, and
// prints the medians of exec-to-frame time and of peak resident memory.
//
// Usage: bench_startup REAL FLOOR [RUNS [LAUNCHER...]]
//   (DISPLAY or QT_QPA_PLATFORM set). With a LAUNCHER each program is run as
//   LAUNCHER... PROGRAM: the Windows build under Wine, for one.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

long long monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

struct Run {
    double ms;
    double rssKiB;
};

std::vector<char *> launcher; // what each program is run through, if anything

Run runOnce(const char *program)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    const long long started = monotonicNs();
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        std::vector<char *> command = launcher;
        command.push_back(const_cast<char *>(program));
        command.push_back(nullptr);
        execv(command.front(), command.data());
        std::perror(command.front());
        _exit(127);
    }
    close(pipeFds[1]);
    std::string out;
    char buffer[64];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, std::size_t(n));
    close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || out.empty()) {
        std::fprintf(stderr, "%s did not reach its first frame\n", program);
        std::exit(1);
    }
    // "+N": the program measured N ns itself, from its own creation.
    if (out[0] == '+')
        return {double(std::atoll(out.c_str() + 1)) / 1e6, double(usage.ru_maxrss)};
    const long long painted = std::atoll(out.c_str());
    return {double(painted - started) / 1e6, double(usage.ru_maxrss)};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_startup REAL FLOOR [RUNS [LAUNCHER...]]\n");
        return 2;
    }
    const int runs = argc > 3 ? std::atoi(argv[3]) : 31;
    launcher.assign(argv + std::min(argc, 4), argv + argc);
    runOnce(argv[1]); // warm the page cache and the font cache for both
    runOnce(argv[2]);

    std::vector<double> realMs, floorMs, realRss, floorRss;
    for (int i = 0; i < runs; ++i) {
        const Run real = runOnce(argv[1]);
        const Run floor = runOnce(argv[2]);
        realMs.push_back(real.ms);
        floorMs.push_back(floor.ms);
        realRss.push_back(real.rssKiB);
        floorRss.push_back(floor.rssKiB);
    }
    std::printf("startup_ms: %.2f\n", median(realMs));
    std::printf("startup_floor_ms: %.2f\n", median(floorMs));
    std::printf("startup_ratio: %.3f\n", median(realMs) / median(floorMs));
    std::printf("startup_rss_kib: %.0f\n", median(realRss));
    std::printf("startup_floor_rss_kib: %.0f\n", median(floorRss));
    std::printf("startup_rss_ratio: %.3f\n", median(realRss) / median(floorRss));
    return 0;
}
