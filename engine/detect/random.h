#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

// The engine's random numbers.
//
// Two process-wide sequences, each the one the C library's rand() gives
// after srand() (its additive feedback generator with 128 bytes of state),
// kept here rather than in the C library: other code's draws do not disturb
// them, and a run of draws takes a lock once.
//
// The engine's sequence is drawn by the face engine (detection, recognition,
// synthesis), often on a worker thread. The animation's sequence is the
// live face's own: the animation director, the face's movements, the blood
// particles and the shuffles draw and seed it on the main thread. Kept
// apart, neither changes what the other draws, so a face made while another
// is animated is the same face, and a scripted session is repeatable.
//
// Every draw and every seed goes through the functions below, so a test can
// fix a sequence by seeding. Unseeded, each starts as rand() does, at seed 1.
namespace engine {

// Next value of the process-wide sequence (rand()), 0..RAND_MAX.
int32_t engineRand();

// The next n values of the sequence into out, as n calls of engineRand().
void engineRandFill(int32_t* out, size_t n);

// Restarts the process-wide sequence at `seed` (srand(seed)).
void engineSeed(uint32_t seed);

// Reseeds from the clock: with the whole seconds of `unixTime` (seconds
// since the epoch, as the caller's clock reads them; a virtual clock in a
// scripted or test run), unless a fixed clock seed is set; then the
// sequence restarts at that seed instead, so runs that reseed "with the
// current time" are reproducible in tests.
void engineSeedFromClock(double unixTime);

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

// Next value of the animation's sequence, 0..RAND_MAX.
int32_t animationRand();

// Restarts the animation's sequence at `seed`.
void animationSeed(uint32_t seed);

// randUnit() and randSigned() drawn from the animation's sequence.
float animationUnit();
float animationSigned();

// The low 16 bits of animationRand().
inline int32_t animationLow16()
{
    return animationRand() & 0xFFFF;
}

} // namespace engine
