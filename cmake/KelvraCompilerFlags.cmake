# Warnings and hardening for every target, in the form each compiler understands.

include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

# Volts and spectra must not depend on the instruction set a loop is built for, nor may a test's
# reference arithmetic differ from the library's: nowhere a contraction into fused multiply-adds,
# which aarch64 offers on every processor (MSVC does not contract unless asked to).
if(MSVC)
    add_compile_options(/W4 /permissive-)
else()
    add_compile_options(-Wall -Wextra -Wshadow -ffp-contract=off)
endif()

# What Debian builds its own packages with: stack protection, checked string and memory calls,
# and a read-only table of relocations, resolved when a program starts. The sanitizers take care
# of the same faults themselves and do not mix with the checked calls.
if(NOT MSVC AND NOT KELVRA_SANITIZE AND NOT KELVRA_FUZZ)
    add_compile_options(-fstack-protector-strong)
    # The checked calls need the optimiser; a Debug build has none.
    add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
    if(NOT APPLE)
        add_link_options(LINKER:-z,relro LINKER:-z,now)
    endif()
endif()
