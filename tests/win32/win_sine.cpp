// The sine the Windows program's sine kernel calls (SMP_Sine.h): under Wine,
// as on every Windows 10 and 11, the Universal C run time's from
// ucrtbase.dll, giving the same values as the sine mingw-w64 links.
#define DOCTEST_CONFIG_IMPLEMENT_WITH_MAIN
#include "SMP_Sine.h"

#include <doctest.h>

#include <cmath>
#include <string>

TEST_CASE("the sine kernel's sine is the system's and agrees with the linked one") {
    CHECK(std::string(SMP_SineSource()) == "ucrtbase.dll");
    // The arguments the kernel passes at 4096K, 0 to 102.375, every 97th.
    for (int i = 0; i < 4096; i += 97) {
        CAPTURE(i);
        CHECK(SMP_Sine(i * 0.025) == doctest::Approx(std::sin(i * 0.025)).epsilon(1e-15));
    }
}
