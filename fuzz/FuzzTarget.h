#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// A fuzz target feeds one input to a family of decoders of outside data. Decoding may fail with the
// decoder's own error; anything else (a crash, undefined behaviour, a value that does not read back
// as itself after an encode) is a finding and ends the process through Fuzz::fail.
//
// A target is one file in fuzz/targets/ named after it, holding
//     SORVEL_FUZZ_TARGET(name) { ... use data and size ... }
// and a seed corpus in fuzz/corpus/<name>/. The libFuzzer build makes the executable fuzz_<name>;
// the ordinary test build replays the corpus through the same function under CTest.
namespace Fuzz {

using Entry = void (*)(const uint8_t *data, size_t size);

struct Target {
    std::string_view name;
    Entry entry;
};

bool registerTarget(std::string_view name, Entry entry);
const std::vector<Target> &targets();

// Reports a finding and aborts, so that libFuzzer keeps the input and the replay test fails.
[[noreturn]] void fail(std::string_view what);

template <typename T>
void expectEqual(const T &expected, const T &actual, std::string_view what)
{
    if (!(expected == actual))
        fail(what);
}

inline void expect(bool condition, std::string_view what)
{
    if (!condition)
        fail(what);
}

} // namespace Fuzz

#define SORVEL_FUZZ_TARGET(name)                                                                   \
    static void sorvelFuzz_##name(const uint8_t *data, size_t size);                               \
    [[maybe_unused]] static const bool sorvelFuzzRegistered_##name =                               \
        ::Fuzz::registerTarget(#name, &sorvelFuzz_##name);                                         \
    static void sorvelFuzz_##name([[maybe_unused]] const uint8_t *data, [[maybe_unused]] size_t size)
