/*
 * Draws the simulated send error: with the option on, it logs, takes the next random value and
 * fails when n reaches 61. For example, r = 2^30 gives n = 50, which is no failure.
 */
#include "SimulateRandomError.h"

#include "CEnvironment.h"
#include "MessageBuildSources.h"
#include "PreferenceGetters.h"

#include <cstdint>

bool SimulatedErrorDrawn()
{
    if (!GetSimulateErrors())
        return false;
    if (gEnvironment != nullptr)
        gEnvironment->LogLine("Simulate: Random error");
    const uint64_t r = MessageBuildSources::NextRandom();
    const uint64_t n = (100 * r) >> 31;
    return n >= 61;
}
