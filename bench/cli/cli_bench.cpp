// vilo-calc on whole processes: one million cases beside a plain program that calculates
// the same rows with the least work (std::from_chars, CalculateSlab, std::to_chars) and
// beside the same rows only read and written by vilo-calc's reader and writer; and its peak
// memory for ten million cases beside one million, both streamed through a pipe.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// A private home (the alias is seeded there on the first run) and the input of a million cases.
struct TFixture {
    std::string Dir;
    std::string Cases;
    TFixture()
    {
        char pattern[] = "/tmp/vilo-cli-bench-XXXXXX";
        if (!mkdtemp(pattern))
            std::abort();
        Dir = pattern;
        setenv("XDG_CONFIG_HOME", (Dir + "/config").c_str(), 1);
        setenv("XDG_DATA_HOME", (Dir + "/data").c_str(), 1);
        Cases = Dir + "/cases.csv";
        const std::string make = std::string(MAKE_CASES) + " 1000000 > " + Cases;
        if (std::system(make.c_str()) != 0)
            std::abort();
    }
    ~TFixture()
    {
        const std::string remove = "rm -rf '" + Dir + "'";
        if (std::system(remove.c_str()) != 0)
            std::fprintf(stderr, "could not remove %s\n", Dir.c_str());
    }
};

TFixture& Fixture()
{
    static TFixture fixture;
    return fixture;
}

struct TRun {
    double Seconds = 0;
    long PeakKiB = 0;
};

// Runs Argv with standard input from InputFd (or the file Input), standard output to
// /dev/null; the wall time and the peak memory of that one process.
TRun RunProcess(const std::vector<std::string>& argv, const std::string& input, int inputFd = -1)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (inputFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, inputFd, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0)
        std::abort();
    posix_spawn_file_actions_destroy(&actions);
    if (inputFd >= 0)
        close(inputFd);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    TRun run;
    run.Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.PeakKiB = usage.ru_maxrss;
    // vilo-calc ends with 0 when every case was calculated.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::abort();
    return run;
}

void Timed(benchmark::State& state, const std::vector<std::string>& argv)
{
    RunProcess(argv, Fixture().Cases);  // warms the file cache and seeds the tables
    long peak = 0;
    for (auto _ : state) {
        const TRun run = RunProcess(argv, Fixture().Cases);
        state.SetIterationTime(run.Seconds);
        peak = std::max(peak, run.PeakKiB);
    }
    state.counters["peak_KiB"] = static_cast<double>(peak);
}

void BM_ViloCalcMillion(benchmark::State& state)
{
    Timed(state, {VILO_CALC, "-"});
}
void BM_PlainCalcMillion(benchmark::State& state)
{
    Timed(state, {PLAIN_CALC});
}
void BM_CopyOnlyMillion(benchmark::State& state)
{
    Timed(state, {COPY_ONLY});
}

// Peak memory of vilo-calc fed Count cases from the generator through a pipe.
void PeakOf(benchmark::State& state, long long count)
{
    Fixture();
    long peak = 0;
    for (auto _ : state) {
        int pipeFds[2];
        if (pipe(pipeFds) != 0)
            std::abort();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        const std::string countText = std::to_string(count);
        char* makeArgs[] = {const_cast<char*>(MAKE_CASES), const_cast<char*>(countText.c_str()), nullptr};
        pid_t maker = 0;
        if (posix_spawn(&maker, MAKE_CASES, &actions, nullptr, makeArgs, environ) != 0)
            std::abort();
        posix_spawn_file_actions_destroy(&actions);
        close(pipeFds[1]);
        const TRun run = RunProcess({VILO_CALC}, std::string(), pipeFds[0]);
        int status = 0;
        waitpid(maker, &status, 0);
        state.SetIterationTime(run.Seconds);
        peak = std::max(peak, run.PeakKiB);
    }
    state.counters["peak_KiB"] = static_cast<double>(peak);
}

void BM_ViloCalcPeakMemoryMillion(benchmark::State& state)
{
    PeakOf(state, 1000000);
}
void BM_ViloCalcPeakMemoryTenMillion(benchmark::State& state)
{
    PeakOf(state, 10000000);
}

BENCHMARK(BM_ViloCalcMillion)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlainCalcMillion)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CopyOnlyMillion)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ViloCalcPeakMemoryMillion)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ViloCalcPeakMemoryTenMillion)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
