// Address-library load and lookup on generated files of a real game's shape.
//
//   Load/N      read the file, decode, sort, into a fresh table (what the plugin does)
//   Istream/N   a straightforward decoder reading every operand from a std::istream
//   Floor/N     read the file and write the table: no decoding at all
//   Lookup/N    one lookup of a random present identifier
//   Latency/N   one dependent read of a random row of a table of that size: what a single probe
//               that misses the caches costs on this machine
//
// N is the number of entries. The generated spacing: identifiers mostly consecutive with short and
// rare long gaps; offsets mostly a short, pointer-aligned step from the previous one, with frequent
// jumps anywhere in a 128 MiB image (functions and globals of one identifier range lie apart).

#include "REL/Codec.h"
#include "REL/Encoder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <unistd.h>
#include <vector>

using namespace REL::database;

namespace
{
    const REL::Version kVersion(1, 14, 70, 0);

    std::vector<entry_t> game_rows(std::size_t a_count)
    {
        std::mt19937_64 random(a_count);
        std::vector<entry_t> rows(a_count);
        std::uint64_t id = 0;
        std::uint64_t offset = 0x1000;
        for (auto& row : rows) {
            const auto idRoll = random() % 100;
            id += idRoll < 80 ? 1 : idRoll < 97 ? 2 + random() % 200 : 256 + random() % 60000;
            const auto offsetRoll = random() % 100;
            if (offsetRoll < 55) {
                offset += 8 * (1 + random() % 64);
            } else if (offsetRoll < 75) {
                offset += 16 + random() % 0x3000;
            } else {
                offset = 0x1000 + random() % 0x8000000;
            }
            row = { id, offset };
        }
        return rows;
    }

    // The generated files on disk, made once per size.
    std::vector<std::pair<std::size_t, std::filesystem::path>> files;

    const std::filesystem::path& game_file(std::size_t a_count)
    {
        for (const auto& [count, path] : files) {
            if (count == a_count) {
                return path;
            }
        }
        const auto path = std::filesystem::temp_directory_path() /
            ("bench-versionlib-" + std::to_string(::getpid()) + "-" + std::to_string(a_count) + ".bin");
        const auto bytes = encode(game_rows(a_count), kVersion, "benchmark", 8);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        files.emplace_back(a_count, path);
        return files.back().second;
    }

    std::vector<std::uint8_t> read_file(const std::filesystem::path& a_path)
    {
        std::ifstream in(a_path, std::ios::binary);
        in.seekg(0, std::ios::end);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(in.tellg()));
        in.seekg(0);
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return bytes;
    }

    // A fresh, untouched table like a new mapping: its pages fault in as the rows are written.
    std::unique_ptr<entry_t[]> fresh_table(std::size_t a_rows)
    {
        return std::unique_ptr<entry_t[]>(new entry_t[a_rows]);
    }

    void Load(benchmark::State& a_state)
    {
        const auto& path = game_file(static_cast<std::size_t>(a_state.range(0)));
        for (auto _ : a_state) {
            const auto bytes = read_file(path);
            auto opened = open(bytes, &kVersion);
            auto table = fresh_table(opened.header.addressCount);
            const std::span rows(table.get(), opened.header.addressCount);
            if (opened.error != status_t::none ||
                decode(opened.entries, opened.header.pointerSize, rows) != status_t::none) {
                a_state.SkipWithError("decode failed");
                break;
            }
            benchmark::DoNotOptimize(table.get());
            benchmark::ClobberMemory();
        }
    }

    // Every field and operand read from the stream on its own, as the file's layout reads.
    template <class T>
    T get(std::istream& a_in)
    {
        T value{};
        a_in.read(reinterpret_cast<char*>(&value), sizeof(T));
        return value;
    }

    std::uint64_t form(std::istream& a_in, unsigned a_code, std::uint64_t a_previous)
    {
        switch (a_code) {
        case 0:
            return get<std::uint64_t>(a_in);
        case 1:
            return a_previous + 1;
        case 2:
            return a_previous + get<std::uint8_t>(a_in);
        case 3:
            return a_previous - get<std::uint8_t>(a_in);
        case 4:
            return a_previous + get<std::uint16_t>(a_in);
        case 5:
            return a_previous - get<std::uint16_t>(a_in);
        case 6:
            return get<std::uint16_t>(a_in);
        default:
            return get<std::uint32_t>(a_in);
        }
    }

    void Istream(benchmark::State& a_state)
    {
        const auto& path = game_file(static_cast<std::size_t>(a_state.range(0)));
        for (auto _ : a_state) {
            std::ifstream in(path, std::ios::binary);
            in.exceptions(std::ios::eofbit | std::ios::failbit | std::ios::badbit);
            get<std::uint32_t>(in);  // format
            for (int i = 0; i < 4; ++i) {
                get<std::uint32_t>(in);
            }
            const auto nameLength = get<std::uint32_t>(in);
            for (std::uint32_t i = 0; i < nameLength; ++i) {
                get<char>(in);
            }
            const auto pointerSize = get<std::uint32_t>(in);
            const auto count = get<std::uint32_t>(in);
            auto table = fresh_table(count);
            std::uint64_t id = 0;
            std::uint64_t offset = 0;
            for (std::uint32_t i = 0; i < count; ++i) {
                const auto type = get<std::uint8_t>(in);
                id = form(in, type & 0xF, id);
                const bool scaled = (type & 0x80) != 0;
                offset = form(in, (type >> 4) & 0x7, scaled ? offset / pointerSize : offset);
                if (scaled) {
                    offset *= pointerSize;
                }
                table[i] = { id, offset };
            }
            std::sort(table.get(), table.get() + count,
                [](const entry_t& a_lhs, const entry_t& a_rhs) { return a_lhs.id < a_rhs.id; });
            benchmark::DoNotOptimize(table.get());
            benchmark::ClobberMemory();
        }
    }

    void Floor(benchmark::State& a_state)
    {
        const auto count = static_cast<std::size_t>(a_state.range(0));
        const auto& path = game_file(count);
        for (auto _ : a_state) {
            const auto bytes = read_file(path);
            auto table = fresh_table(count);
            for (std::size_t i = 0; i < count; ++i) {
                table[i] = { i, bytes.size() };
            }
            benchmark::DoNotOptimize(table.get());
            benchmark::ClobberMemory();
        }
    }

    void Lookup(benchmark::State& a_state)
    {
        const auto count = static_cast<std::size_t>(a_state.range(0));
        auto rows = game_rows(count);
        sort(rows);
        std::vector<std::uint64_t> ids(1 << 16);
        std::mt19937_64 random(7);
        for (auto& id : ids) {
            id = rows[random() % rows.size()].id;
        }
        std::size_t next = 0;
        for (auto _ : a_state) {
            const auto* row = find(rows, ids[next++ & (ids.size() - 1)]);
            benchmark::DoNotOptimize(row);
        }
    }

    void Latency(benchmark::State& a_state)
    {
        // Rows linked in one random cycle: each read gives the index of the next.
        const auto count = static_cast<std::size_t>(a_state.range(0));
        std::vector<std::size_t> order(count);
        for (std::size_t i = 0; i < count; ++i) {
            order[i] = i;
        }
        std::shuffle(order.begin(), order.end(), std::mt19937_64(11));
        std::vector<entry_t> rows(count);
        for (std::size_t i = 0; i < count; ++i) {
            rows[order[i]].id = order[(i + 1) % count];
        }
        std::uint64_t at = order[0];
        for (auto _ : a_state) {
            at = rows[at].id;
            benchmark::DoNotOptimize(at);
        }
    }

    void sizes(benchmark::internal::Benchmark* a_bench)
    {
        a_bench->Arg(2'000'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
    }
}

BENCHMARK(Load)->Apply(sizes);
BENCHMARK(Istream)->Apply(sizes);
BENCHMARK(Floor)->Apply(sizes);
BENCHMARK(Lookup)->Arg(2'000'000)->Arg(100'000)->Unit(benchmark::kNanosecond);
BENCHMARK(Latency)->Arg(2'000'000)->Arg(100'000)->Unit(benchmark::kNanosecond);

int main(int a_argc, char** a_argv)
{
    benchmark::Initialize(&a_argc, a_argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto& [count, path] : files) {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    return 0;
}
