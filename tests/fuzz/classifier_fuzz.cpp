// Classifier files: any bytes either fail to decode or decode into a
// classifier that encodes back to the very same bytes (the file holds
// nothing the record does not keep).
#include "engine/detect/machine_param.h"
#include "tests/fuzz/fuzz_support.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    engine::MachineParam machine;
    if (engine::decodeMachine(machine, data, size, "input") != 0) {
        fuzz::check(!engine::machineLoaded(machine), "a refused file left a classifier behind");
        return 0;
    }
    const std::vector<uint8_t> again = engine::encodeMachine(machine);
    fuzz::check(std::equal(again.begin(), again.end(), data, data + size), "a decoded file encodes differently");
    engine::releaseMachine(machine);
    return 0;
}
