#pragma once

// The allocator policy of a process that runs the face engine.
//
// A detection and a synthesis allocate and free work buffers of up to a few
// megabytes each, step after step. By default the C library maps each
// buffer over 128 kB afresh and unmaps it when freed, and hands the top of
// its heaps back to the system, so every run faults in new zeroed pages for
// memory an earlier step or run already had; its adaptive threshold makes
// which buffers do so depend on what was freed before. The policy keeps
// buffers up to kWorkMemoryMappedFrom in the heaps and freed memory there
// up to kWorkMemoryKeptFree, so steps and runs reuse pages already touched.
namespace engine {

// Allocations of this size and over are still mapped on their own (photos
// decoded whole, for instance) and returned to the system when freed.
inline constexpr int kWorkMemoryMappedFrom = 16 << 20;
// Free memory at the top of a heap is handed back past this much.
inline constexpr int kWorkMemoryKeptFree = 64 << 20;

// Sets the policy; the first call does, later ones do nothing. Called where
// the engine is set up.
void keepWorkMemoryBetweenRuns();

} // namespace engine
