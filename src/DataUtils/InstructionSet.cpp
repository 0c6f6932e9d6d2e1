#include "InstructionSet.h"

#include <initializer_list>

namespace {

InstructionSet::Level& activeLevel() {
    static InstructionSet::Level level = InstructionSet::widestAvailable();
    return level;
}

} // namespace

bool InstructionSet::available(Level level) {
    switch (level) {
    case Baseline:
        return true;
#if defined(__GNUC__) && defined(__x86_64__)
    // The processor's flags and the system's saving of the wide registers, both checked at once;
    // the first call may come before the run-time library has read them.
    case Avx2:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2");
    case Avx512:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f");
#else
    case Avx2:
    case Avx512:
        return false;
#endif
    }
    return false;
}

InstructionSet::Level InstructionSet::widestAvailable() {
    for (Level level : {Avx512, Avx2}) {
        if (available(level))
            return level;
    }
    return Baseline;
}

InstructionSet::Level InstructionSet::active() {
    return activeLevel();
}

bool InstructionSet::activate(Level level) {
    if (!available(level))
        return false;
    activeLevel() = level;
    return true;
}

const char* InstructionSet::name(Level level) {
    switch (level) {
    case Avx2:
        return "AVX2";
    case Avx512:
        return "AVX-512";
    case Baseline:
        break;
    }
    return "baseline";
}
