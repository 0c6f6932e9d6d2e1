#ifndef INSTRUCTIONSET_H
#define INSTRUCTIONSET_H

// The instruction sets that the loops over whole captures and spectra are built for. The widest
// one that the processor offers is used; tests and benchmarks switch to the others, so that every
// form is run and measured on whatever machine they run on.
class InstructionSet {
public:
    enum Level { Baseline = 0, Avx2 = 1, Avx512 = 2 };

    static bool available(Level level);
    static Level widestAvailable();
    static Level active();
    // Makes the loops run in the given form; false, changing nothing, if the processor lacks it.
    static bool activate(Level level);
    static const char* name(Level level);
};

#endif // INSTRUCTIONSET_H
