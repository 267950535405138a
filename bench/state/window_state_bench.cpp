/*
 * Times reading and writing the window state file in a scratch folder under the system temp
 * directory: a typical one-window table read at start and written at exit, and a file read at the
 * size limit beside one far larger. Each benchmark makes its file, runs its loop, then removes the
 * folder holding that file, so bench_folder recreates the folder for the next one.
 */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "state/replace_file.h"
#include "state/state_file_place.h"
#include "state/state_file_reader.h"
#include "state/state_file_writer.h"

namespace {

using namespace vesk::state;

std::filesystem::path bench_folder() {
    const auto folder = std::filesystem::temp_directory_path() / "vesk-state-bench";
    std::filesystem::create_directories(folder);
    return folder;
}

state_table typical_table() {
    state_table table;
    table["main"] = {1280, 800, 320, 140, 0, 0, true, true, true, false};
    return table;
}

// Start: one read of the few hundred bytes the program writes.
void load_typical_file(benchmark::State& state) {
    const auto file = state_file_in(bench_folder());
    (void)replace_file(file, write_state_table(typical_table()));
    for (auto _ : state)
        benchmark::DoNotOptimize(read_state_file(file));
    std::filesystem::remove_all(file.parent_path());
}
BENCHMARK(load_typical_file);

// Exit: serialise and replace the file, flushed to the disk.
void save_typical_file(benchmark::State& state) {
    const auto file = state_file_in(bench_folder());
    const auto table = typical_table();
    for (auto _ : state)
        benchmark::DoNotOptimize(replace_file(file, write_state_table(table)));
    std::filesystem::remove_all(file.parent_path());
}
BENCHMARK(save_typical_file)->Unit(benchmark::kMicrosecond);

// A file at the size limit is read whole and parsed; anything larger is refused before reading.
void load_file_of_size(benchmark::State& state) {
    const auto file = bench_folder() / ("sized-" + std::to_string(state.range(0)) + ".json");
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << "{}";
    }
    // resize_file pads the file with zero bytes up to the requested size, behind the two bytes of
    // "{}".
    std::filesystem::resize_file(file, static_cast<std::uintmax_t>(state.range(0)));
    {
        std::fstream spaces(file, std::ios::binary | std::ios::in | std::ios::out);
        spaces.seekp(2);
        // The min caps the spaces at the limit: for the 100 MiB run only the limit's worth is
        // written from offset 2 and the rest of the file stays zero bytes.
        spaces << std::string(
            static_cast<std::size_t>(std::min<std::int64_t>(state.range(0), state_file_size_limit)) - 2, ' ');
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(read_state_file(file));
    std::filesystem::remove_all(file.parent_path());
}
BENCHMARK(load_file_of_size)
    ->Arg(static_cast<std::int64_t>(state_file_size_limit))
    ->Arg(std::int64_t{100} * 1024 * 1024)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
