#ifndef VECTORKERNEL_H
#define VECTORKERNEL_H

#include "InstructionSet.h"

// A loop over whole captures or spectra is written once, as the static run() of a kernel
// struct, and built for every level of InstructionSet; runVectorised() runs the active form.
// The baseline form, for whatever the target processor always has, is the reference that the
// wide forms must match, and the only form built where the x86 ones cannot be (aarch64).
// The library is compiled without fused multiply-add contraction, so every form gives the same
// numbers to the last bit, which the tests check form by form.
#if defined(__GNUC__) && defined(__x86_64__)
#define VECTOR_KERNEL static inline __attribute__((always_inline))
#define KELVRA_WIDE_FORMS 1
#else
#define VECTOR_KERNEL static inline
#define KELVRA_WIDE_FORMS 0
#endif

namespace VectorForms {

template <typename Kernel, typename... Args> void baseline(Args... args) {
    Kernel::run(args...);
}

// Kernels written with the compiler's vector types take the form's register width in bytes.
constexpr int BaselineRegisterBytes = 16;

template <typename Kernel, typename... Args> void baselineByWidth(Args... args) {
    Kernel::template run<BaselineRegisterBytes>(args...);
}

#if KELVRA_WIDE_FORMS
template <typename Kernel, typename... Args>
__attribute__((target("avx2"))) void avx2(Args... args) {
    Kernel::run(args...);
}

template <typename Kernel, typename... Args>
__attribute__((target("avx512f"))) void avx512(Args... args) {
    Kernel::run(args...);
}

template <typename Kernel, typename... Args>
__attribute__((target("avx2"))) void avx2ByWidth(Args... args) {
    Kernel::template run<32>(args...);
}

template <typename Kernel, typename... Args>
__attribute__((target("avx512f"))) void avx512ByWidth(Args... args) {
    Kernel::template run<64>(args...);
}
#endif

} // namespace VectorForms

template <typename Kernel, typename... Args> void runVectorised(Args... args) {
#if KELVRA_WIDE_FORMS
    switch (InstructionSet::active()) {
    case InstructionSet::Avx512:
        VectorForms::avx512<Kernel>(args...);
        return;
    case InstructionSet::Avx2:
        VectorForms::avx2<Kernel>(args...);
        return;
    case InstructionSet::Baseline:
        break;
    }
#endif
    VectorForms::baseline<Kernel>(args...);
}

template <typename Kernel, typename... Args> void runVectorisedByWidth(Args... args) {
#if KELVRA_WIDE_FORMS
    switch (InstructionSet::active()) {
    case InstructionSet::Avx512:
        VectorForms::avx512ByWidth<Kernel>(args...);
        return;
    case InstructionSet::Avx2:
        VectorForms::avx2ByWidth<Kernel>(args...);
        return;
    case InstructionSet::Baseline:
        break;
    }
#endif
    VectorForms::baselineByWidth<Kernel>(args...);
}

#endif // VECTORKERNEL_H
