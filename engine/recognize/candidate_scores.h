#pragma once

#include "engine/recognize/neural_net.h"

#include <cstdint>
#include <memory>

namespace engine {

namespace detail {

// The most nets a candidate search scores its candidates with.
inline constexpr int32_t kMaxCandidateNets = 3;

// Hands back count scored candidates in the order they were added:
// take(candidates[c], outputs) with outputs[g] net g's output for c.
template<typename Candidate, int32_t kGroup, typename Take>
void takeInOrder(const Candidate* candidates, const float (*outputs)[kGroup], int32_t nets, int32_t count, Take& take)
{
    for (int32_t c = 0; c < count; ++c) {
        float candidateOutputs[kMaxCandidateNets];
        for (int32_t g = 0; g < nets; ++g)
            candidateOutputs[g] = outputs[g][c];
        take(candidates[c], static_cast<const float*>(candidateOutputs));
    }
}

} // namespace detail

// The candidates of a search scored by one to three nets, up to
// kNetBatchSize candidates a net call (forwardNetBatch), and handed back one
// by one in the order they were added: a search that keeps the first best
// candidate keeps the same one as when it scores them one at a time, and
// every output has the same bits.
//
// Per candidate, write net g's inputs to inputs(g) for every net, then
// add(candidate, take). take(candidate, outputs) runs once per candidate,
// in the order of adding, with outputs[g] net g's output 0; it may run
// during add or during finish, which scores a last, smaller group.
// The nets are only read.
template<typename Candidate>
class CandidateScores {
public:
    static constexpr int32_t kMaxNets = detail::kMaxCandidateNets;

    // requires: 1 <= count <= kMaxNets, nets[g] initialised.
    CandidateScores(NeuralNet* const* nets, int32_t count)
        : m_count(count)
    {
        for (int32_t g = 0; g < count; ++g) {
            m_nets[g] = nets[g];
            m_inputCount[g] = nets[g]->InputLayer.NumberOfNodes;
            // Not cleared: every input of a candidate is written before it
            // is read.
            m_inputs[g] = std::make_unique_for_overwrite<float[]>(
                static_cast<size_t>(kNetBatchSize) * static_cast<size_t>(m_inputCount[g]));
        }
    }

    // Net g's inputs of the next candidate: as many floats as the net has inputs.
    float* inputs(int32_t g) { return inputs(g, 0); }

    // Net g's inputs of the candidate `ahead` places after the next one.
    // requires: ahead < room().
    float* inputs(int32_t g, int32_t ahead)
    {
        return m_inputs[g].get() + static_cast<size_t>(m_waiting + ahead) * m_inputCount[g];
    }

    // How many candidates can be added before the group is scored.
    int32_t room() const { return kNetBatchSize - m_waiting; }

    template<typename Take>
    void add(const Candidate& candidate, Take&& take)
    {
        m_candidates[m_waiting++] = candidate;
        if (m_waiting == kNetBatchSize)
            score(take);
    }

    template<typename Take>
    void finish(Take&& take)
    {
        if (m_waiting > 0)
            score(take);
    }

private:
    template<typename Take>
    void score(Take& take)
    {
        float outputs[kMaxNets][kNetBatchSize];
        for (int32_t g = 0; g < m_count; ++g) {
            const float* rows[kNetBatchSize];
            for (int32_t c = 0; c < m_waiting; ++c)
                rows[c] = m_inputs[g].get() + static_cast<size_t>(c) * m_inputCount[g];
            forwardNetBatch(m_nets[g], rows, m_waiting, outputs[g]);
        }
        detail::takeInOrder(m_candidates, outputs, m_count, m_waiting, take);
        m_waiting = 0;
    }

    int32_t m_count;
    const NeuralNet* m_nets[kMaxNets] = {};
    int32_t m_inputCount[kMaxNets] = {};
    std::unique_ptr<float[]> m_inputs[kMaxNets];
    Candidate m_candidates[kNetBatchSize] = {};
    int32_t m_waiting = 0;
};

// The candidates of a search scored by one to three nets kNetColumns at a
// time with their inputs stored input by input (forwardNetColumns), and
// handed back one by one in the order they were added, as CandidateScores
// hands them.
//
// Per candidate, put what its inputs are made from in lane lane(), then
// add(candidate, sample, take). When a group is full (or at finish, for a
// last, smaller group of `count`), sample(count) writes the inputs of all
// kNetColumns lanes to columns(g) for every net g, those of lanes from
// count on as it likes, and take(candidate, outputs) runs once per
// candidate added, outputs[g] net g's output.
template<typename Candidate>
class CandidateColumns {
public:
    static constexpr int32_t kMaxNets = detail::kMaxCandidateNets;

    // requires: 1 <= count <= kMaxNets, nets[g] initialised; columns[g]
    // holds kNetColumns floats for every input of nets[g].
    CandidateColumns(const NeuralNet* const* nets, float* const* columns, int32_t count)
        : m_count(count)
    {
        for (int32_t g = 0; g < count; ++g) {
            m_nets[g] = nets[g];
            m_columns[g] = columns[g];
        }
    }

    // The lane of the next candidate.
    int32_t lane() const { return m_waiting; }

    // Net g's inputs, input by input.
    float* columns(int32_t g) const { return m_columns[g]; }

    template<typename Sample, typename Take>
    void add(const Candidate& candidate, Sample&& sample, Take&& take)
    {
        m_candidates[m_waiting++] = candidate;
        if (m_waiting == kNetColumns)
            score(sample, take);
    }

    template<typename Sample, typename Take>
    void finish(Sample&& sample, Take&& take)
    {
        if (m_waiting > 0)
            score(sample, take);
    }

private:
    template<typename Sample, typename Take>
    void score(Sample& sample, Take& take)
    {
        sample(m_waiting);
        float outputs[kMaxNets][kNetColumns];
        for (int32_t g = 0; g < m_count; ++g)
            forwardNetColumns(m_nets[g], m_columns[g], outputs[g]);
        detail::takeInOrder(m_candidates, outputs, m_count, m_waiting, take);
        m_waiting = 0;
    }

    int32_t m_count;
    const NeuralNet* m_nets[kMaxNets] = {};
    float* m_columns[kMaxNets] = {};
    Candidate m_candidates[kNetColumns] = {};
    int32_t m_waiting = 0;
};

} // namespace engine
