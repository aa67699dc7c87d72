# Attribute values count as changed by a comparison at 10 decimal places that
# has always been computed in the x87 80-bit type (64-bit mantissa). Where long
# double is another type (MSVC: 53 bits; AArch64: 113) the comparison would
# decide differently at the ties, so such a compiler is refused.
include(CheckCXXSourceCompiles)
check_cxx_source_compiles([=[
#include <limits>
static_assert(std::numeric_limits<long double>::digits == 64);
int main() { return 0; }
]=] CHANSPECT_EXTENDED_LONG_DOUBLE)
if(NOT CHANSPECT_EXTENDED_LONG_DOUBLE)
  message(FATAL_ERROR
    "This compiler's long double is not the x87 80-bit type (64-bit mantissa), which the "
    "comparison of attribute values at 10 decimal places needs. Build with g++ or clang on "
    "x86-64 (on Windows: MinGW-w64).")
endif()
