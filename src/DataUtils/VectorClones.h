#ifndef VECTORCLONES_H
#define VECTORCLONES_H

// Loops over whole captures and spectra are built for several instruction sets and the widest
// one the processor offers is chosen when the library is loaded. The library is compiled without
// fused multiply-add contraction, so every build gives the same numbers to the last bit.
#if defined(__GNUC__) && defined(__x86_64__) && defined(__linux__)
#define VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define VECTOR_CLONES
#endif

#endif // VECTORCLONES_H
