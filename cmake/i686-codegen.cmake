# Code generation of the shipped 32-bit build. Every toolchain that builds the
# sources as 32-bit x86 includes this, so that the code its tests run is the
# shipped code; the top-level CMakeLists.txt applies the options to every target.
#
# gcc's i686 default, x87 arithmetic in extended precision, rounds differently
# from IEEE double: 29 / 100.0 * 100.0 gives 29 instead of 28.999999999999996.
# SSE2 computes in double itself; every Windows since 8 requires SSE2.
set(UPGRADE_CODEGEN_OPTIONS -msse2 -mfpmath=sse)
