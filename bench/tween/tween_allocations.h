// The heap allocations the tween benchmark binary has made so far (its counting operator new is in
// tween_bench.cpp).
#pragma once

long TweenBenchAllocations();
