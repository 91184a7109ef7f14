// What checking update.ini's signature adds to the upgrader's start: the
// first check in a process (the library's own set-up included) and a warm one,
// with two keys built in and the list signed by the second, the slower case.
#include <benchmark/benchmark.h>

#include "download/instruction_check.h"
#include "download/signing_keys.h"
#include "signing/signed_fixtures.h"

namespace {

void Check(benchmark::State& state) {
    for (auto _ : state) {
        const bool trusted = InstructionsTrusted(kBuiltInSigningKeys, fixture::kList,
                                                 fixture::kLoad, fixture::kSignByA2);
        if (!trusted) state.SkipWithError("the fixture's signature does not verify");
        benchmark::DoNotOptimize(trusted);
    }
}

// Registered first, so that it runs first and alone pays the set-up.
BENCHMARK(Check)->Name("FirstCheckInTheProcess")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Check)->Name("Check")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
