// The entry libFuzzer calls: each fuzz executable links exactly one target.
#include "FuzzTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fuzz::targets().front().entry(data, size);
    return 0;
}
