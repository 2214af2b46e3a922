// Address-library load and lookup on generated files of a real game's shape. Every load but Warm
// writes a fresh shared mapping, as the plugin's first load in a process does, and pays its faults.
//
//   Load/N       the plugin's path: bounded read, open, decode into the mapping
//   Warm/N       the same into one mapping kept across iterations: no page faults
//   Plain/N      a straightforward decoder: whole-file read, a switch per operand
//   Floor/N      whole-file read and a row written per entry: no decoding
//   Faults/N     one byte written per page of a fresh mapping: its faults alone
//   HalfFloor/N  the floor with 8-byte rows: what a smaller row would gain
//   Lookup/N     independent lookups of random present identifiers (throughput)
//   Chained/N    each lookup's identifier depends on the row the one before found (latency)
//   Latency/N    one dependent read of a random row: a cache-missing probe on this machine
//
// N is the number of entries. Identifiers are mostly consecutive with short and rare long gaps;
// offsets mostly a short pointer-aligned step, with frequent jumps anywhere in a 128 MiB image
// (functions and globals of one identifier range lie apart).

#include "REL/BoundedRead.h"
#include "REL/Codec.h"
#include "REL/Encoder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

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

    // Made once per size.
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

    std::size_t count_of(const benchmark::State& a_state) { return static_cast<std::size_t>(a_state.range(0)); }

    std::vector<std::uint8_t> read_file(const std::filesystem::path& a_path)
    {
        const int fd = ::open(a_path.c_str(), O_RDONLY);
        struct stat info
        {};
        ::fstat(fd, &info);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
        const auto got = ::read(fd, bytes.data(), bytes.size());
        ::close(fd);
        bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
        return bytes;
    }

    // As the plugin reads it: in chunks, no further than its header lets a reader go.
    std::optional<std::vector<std::uint8_t>> read_like_plugin(const std::filesystem::path& a_path)
    {
        const int fd = ::open(a_path.c_str(), O_RDONLY);
        auto bytes = read_bounded([fd](std::span<std::uint8_t> a_into) -> std::optional<std::size_t> {
            const auto got = ::read(fd, a_into.data(), a_into.size());
            return got < 0 ? std::nullopt : std::optional<std::size_t>(static_cast<std::size_t>(got));
        });
        ::close(fd);
        return bytes;
    }

    // Untouched, like the plugin's, so its pages fault in as the rows are written.
    class Mapping
    {
    public:
        explicit Mapping(std::size_t a_bytes) :
            _bytes(a_bytes), _view(::mmap(nullptr, a_bytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0))
        {}
        Mapping(const Mapping&) = delete;
        Mapping& operator=(const Mapping&) = delete;
        ~Mapping() { ::munmap(_view, _bytes); }

        template <class T>
        [[nodiscard]] std::span<T> rows() const noexcept
        {
            return { static_cast<T*>(_view), _bytes / sizeof(T) };
        }

    private:
        std::size_t _bytes;
        void* _view;
    };

    // Mapping and unmapping are not timed; the faults of the first writes are.
    template <class T, class F>
    void fresh_each_time(benchmark::State& a_state, std::size_t a_count, F a_load)
    {
        for (auto _ : a_state) {
            a_state.PauseTiming();
            auto mapping = std::make_unique<Mapping>(a_count * sizeof(T));
            a_state.ResumeTiming();
            if (!a_load(mapping->rows<T>())) {
                a_state.SkipWithError("decode failed");
                break;
            }
            benchmark::ClobberMemory();
            a_state.PauseTiming();
            mapping.reset();
            a_state.ResumeTiming();
        }
    }

    // REL::IDDatabase::read_and_map's steps.
    bool plugin_load(const std::filesystem::path& a_path, std::span<entry_t> a_table)
    {
        const auto bytes = read_like_plugin(a_path);
        if (!bytes) {
            return false;
        }
        auto opened = open(*bytes, &kVersion);
        return opened.error == status_t::none && opened.header.addressCount == a_table.size() &&
            decode(opened.entries, opened.header.pointerSize, a_table) == status_t::none;
    }

    void Load(benchmark::State& a_state)
    {
        const auto& path = game_file(count_of(a_state));
        fresh_each_time<entry_t>(
            a_state, count_of(a_state), [&](std::span<entry_t> a_table) { return plugin_load(path, a_table); });
    }

    void Warm(benchmark::State& a_state)
    {
        const auto& path = game_file(count_of(a_state));
        const Mapping mapping(count_of(a_state) * sizeof(entry_t));
        for (auto _ : a_state) {
            if (!plugin_load(path, mapping.rows<entry_t>())) {
                a_state.SkipWithError("decode failed");
                break;
            }
            benchmark::ClobberMemory();
        }
    }

    std::uint64_t form(const std::uint8_t*& a_at, unsigned a_code, std::uint64_t a_previous)
    {
        const auto take = [&a_at](std::size_t a_size) {
            std::uint64_t value = 0;
            std::memcpy(&value, a_at, a_size);
            a_at += a_size;
            return value;
        };
        switch (a_code) {
        case 0:
            return take(8);
        case 1:
            return a_previous + 1;
        case 2:
            return a_previous + take(1);
        case 3:
            return a_previous - take(1);
        case 4:
            return a_previous + take(2);
        case 5:
            return a_previous - take(2);
        case 6:
            return take(2);
        default:
            return take(4);
        }
    }

    // Each entry checked against the end; sorted only when the rows came out unordered.
    bool plain_load(const std::filesystem::path& a_path, std::span<entry_t> a_table)
    {
        const auto bytes = read_file(a_path);
        const std::uint8_t* at = bytes.data();
        const std::uint8_t* const end = at + bytes.size();
        const auto field = [&]() {
            std::uint32_t value = 0;
            if (end - at >= 4) {
                std::memcpy(&value, at, 4);
                at += 4;
            }
            return value;
        };
        if (field() != kFormat) {
            return false;
        }
        for (int i = 0; i < 4; ++i) {
            (void)field();
        }
        const auto nameLength = field();
        if (static_cast<std::size_t>(end - at) < nameLength) {
            return false;
        }
        at += nameLength;
        const auto pointerSize = field();
        const auto count = field();
        if (count != a_table.size() || pointerSize == 0) {
            return false;
        }
        std::uint64_t id = 0;
        std::uint64_t offset = 0;
        bool ascending = true;
        for (auto& row : a_table) {
            if (at == end) {
                return false;
            }
            const unsigned type = *at++;
            const unsigned idCode = type & 0xF;
            const unsigned offsetCode = (type >> 4) & 0x7;
            if (idCode > 7 || static_cast<std::size_t>(end - at) < kOperandSize[idCode] + kOperandSize[offsetCode]) {
                return false;
            }
            const auto previous = id;
            id = form(at, idCode, id);
            ascending = ascending && id >= previous;
            const bool scaled = (type & 0x80) != 0;
            offset = form(at, offsetCode, scaled ? offset / pointerSize : offset);
            if (scaled) {
                offset *= pointerSize;
            }
            row = { id, offset };
        }
        if (!ascending) {
            std::stable_sort(a_table.begin(), a_table.end(),
                [](const entry_t& a_lhs, const entry_t& a_rhs) { return a_lhs.id < a_rhs.id; });
        }
        return true;
    }

    void Plain(benchmark::State& a_state)
    {
        const auto& path = game_file(count_of(a_state));
        fresh_each_time<entry_t>(
            a_state, count_of(a_state), [&](std::span<entry_t> a_table) { return plain_load(path, a_table); });
    }

    struct half_row_t
    {
        std::uint32_t id;
        std::uint32_t offset;
    };

    template <class T>
    void floor_of(benchmark::State& a_state)
    {
        using field_t = decltype(T::id);
        const auto& path = game_file(count_of(a_state));
        fresh_each_time<T>(a_state, count_of(a_state), [&](std::span<T> a_table) {
            const auto bytes = read_file(path);
            for (std::size_t i = 0; i < a_table.size(); ++i) {
                a_table[i] = { static_cast<field_t>(i), static_cast<field_t>(bytes.size()) };
            }
            return true;
        });
    }

    void Floor(benchmark::State& a_state) { floor_of<entry_t>(a_state); }
    void HalfFloor(benchmark::State& a_state) { floor_of<half_row_t>(a_state); }

    void Faults(benchmark::State& a_state)
    {
        const auto pageSize = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
        fresh_each_time<std::uint8_t>(
            a_state, count_of(a_state) * sizeof(entry_t), [&](std::span<std::uint8_t> a_bytes) {
                for (std::size_t at = 0; at < a_bytes.size(); at += pageSize) {
                    a_bytes[at] = 1;
                }
                return true;
            });
    }

    // 65,536 random identifiers present in a sorted table.
    struct LookupCase
    {
        std::vector<entry_t> rows;
        std::vector<std::uint64_t> ids;

        explicit LookupCase(std::size_t a_count) : rows(game_rows(a_count)), ids(1 << 16)
        {
            sort(rows);
            std::mt19937_64 random(7);
            for (auto& id : ids) {
                id = rows[random() % rows.size()].id;
            }
        }
    };

    void Lookup(benchmark::State& a_state)
    {
        const LookupCase lookups(count_of(a_state));
        std::size_t next = 0;
        for (auto _ : a_state) {
            const auto* row = find(lookups.rows, lookups.ids[next++ & (lookups.ids.size() - 1)]);
            benchmark::DoNotOptimize(row);
        }
    }

    void Chained(benchmark::State& a_state)
    {
        // The next identifier depends on the offset just found: no lookup overlaps the one before.
        const LookupCase lookups(count_of(a_state));
        std::size_t next = 0;
        for (auto _ : a_state) {
            const auto* row = find(lookups.rows, lookups.ids[next]);
            next = (next + 1 + (row->offset & 1)) & (lookups.ids.size() - 1);
        }
        benchmark::DoNotOptimize(next);
    }

    void Latency(benchmark::State& a_state)
    {
        // One random cycle: each read gives the index of the next.
        const auto count = count_of(a_state);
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

    void lookup_sizes(benchmark::internal::Benchmark* a_bench)
    {
        a_bench->Arg(2'000'000)->Arg(100'000)->Unit(benchmark::kNanosecond);
    }
}

BENCHMARK(Load)->Apply(sizes);
BENCHMARK(Warm)->Apply(sizes);
BENCHMARK(Plain)->Apply(sizes);
BENCHMARK(Floor)->Apply(sizes);
BENCHMARK(Faults)->Apply(sizes);
BENCHMARK(HalfFloor)->Apply(sizes);
BENCHMARK(Lookup)->Apply(lookup_sizes);
BENCHMARK(Chained)->Apply(lookup_sizes);
BENCHMARK(Latency)->Apply(lookup_sizes);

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
