#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// The engine's random numbers.
//
// The face engine and the face display draw from one process-wide sequence,
// the one the C library's rand() gives after srand() (its additive feedback
// generator with 128 bytes of state), kept here rather than in the C
// library: other code's draws do not disturb it, and a run of draws takes
// its lock once. Every draw and every seed goes through the functions
// below, so a test can fix the sequence by seeding. Unseeded, it starts as
// rand() does, at seed 1.
namespace engine {

// Next value of the process-wide sequence (rand()), 0..RAND_MAX.
int32_t engineRand();

// The next n values of the sequence into out, as n calls of engineRand().
void engineRandFill(int32_t* out, size_t n);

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

// randUnit() of a value already drawn (engineRandFill).
inline float unitOfDraw(int32_t draw)
{
    return static_cast<float>(draw & 0xFFFF) / 65535.0f;
}

// The low 16 bits of engineRand(): the draw randUnit() scales.
inline int32_t randLow16()
{
    return engineRand() & 0xFFFF;
}

// engineRand().
int32_t randInt();

// engineSeed(seed).
void seedRand(uint32_t seed);

} // namespace engine
