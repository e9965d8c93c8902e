#pragma once

#include <cstdint>
#include <optional>

// The engine's random numbers.
//
// The face engine and the face display draw from one process-wide sequence:
// the C library's generator behind rand()/srand(). Every draw and every seed
// goes through the functions below, so the sequence is the C library's own
// and a test can fix it by seeding.
namespace engine {

// Next value of the process-wide sequence (rand()), 0..RAND_MAX.
int32_t engineRand();

// Restarts the process-wide sequence at `seed` (srand(seed)).
void engineSeed(uint32_t seed);

// Reseeds from the wall clock (seconds since the epoch), unless a fixed clock
// seed is set; then the sequence restarts at that seed instead, so runs that
// reseed "with the current time" are reproducible in tests.
void engineSeedFromClock();

// Sets (or, with nullopt, clears) the seed engineSeedFromClock() uses in
// place of the clock.
void engineFixClockSeed(std::optional<uint32_t> seed);

// ((engineRand() & 0xFFFF) / 65535 - 0.5) * 2 in single precision, in [-1, 1].
// Consumes one value of the sequence.
float randSigned();

// (engineRand() & 0xFFFF) / 65535 in single precision, in [0, 1].
// Consumes one value of the sequence.
float randUnit();

// engineRand().
int32_t randInt();

// engineSeed(seed).
void seedRand(uint32_t seed);

} // namespace engine
