/*
 * Keeps targets in a function-local static list, built on first use, so registrations run from
 * other files' static initializers always find it; fail reports, flushes and aborts.
 */
#include "FuzzTarget.h"

#include <cstdio>
#include <cstdlib>

namespace Fuzz {
namespace {

std::vector<Target> &registry()
{
    static std::vector<Target> all;
    return all;
}

} // namespace

bool registerTarget(std::string_view name, Entry entry)
{
    registry().push_back({name, entry});
    return true;
}

const std::vector<Target> &targets()
{
    return registry();
}

void fail(std::string_view what)
{
    std::fprintf(stderr, "fuzz finding: %.*s\n", static_cast<int>(what.size()), what.data());
    std::fflush(stderr);
    std::abort();
}

} // namespace Fuzz
