// Fuzz target for KTX twins: any bytes either give a twin whose levels lie inside the file,
// one after the other, each of the ETC1 size of its dimensions, or a one-line problem.
#include "fuzz_check.h"
#include "texture/ktx_twin.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace korvane;
    KtxTwin twin;
    const std::string problem = ParseKtxTwin(data, size, twin);
    if (!problem.empty()) {
        FuzzCheck(problem.find('\n') == std::string::npos);
        return 0;
    }
    FuzzCheck(twin.width > 0 && twin.height > 0);
    FuzzCheck(twin.levels >= 1 && twin.levels <= FullChainLevels(twin.width, twin.height));
    FuzzCheck(twin.level_data.size() == twin.levels);
    size_t end = kKtxHeaderSize + size_t{twin.key_value_bytes};
    for (const KtxLevel& level : twin.level_data) {
        FuzzCheck(level.offset == end + 4);
        FuzzCheck(level.size == Etc1LevelBytes(level.width, level.height));
        FuzzCheck(level.offset + level.size <= size);
        end = level.offset + level.size;
    }
    return 0;
}
