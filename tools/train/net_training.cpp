/*
 * Trains a small perceptron by mini-batch gradient descent and evaluates it. NetSamples::add packs
 * inputs into bytes, which trainNet and netError both turn back into fractions by dividing by 255.
 * For each batch trainNet runs the net forward, sums the gradients backward and lets adamStep
 * update the four parameter arrays, each with its own moments. The weights, then the shuffles,
 * draw from one generator seeded by the plan, so the order of these draws affects the result.
 */
#include "tools/train/net_training.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

namespace train {

namespace {

constexpr int32_t kHidden = mkres::kHiddenUnits;
constexpr float kOutputFloor = 0.000001f;
constexpr float kOutputCeiling = 0.999999f;

float sigmoid(float a)
{
    // The clamp keeps outputs off exact 0 and 1, which float rounding reaches for large a.
    return std::clamp(1.0f / (std::exp(-a) + 1.0f), kOutputFloor, kOutputCeiling);
}

// Adam moments of one parameter array.
struct Moments {
    std::vector<float> m, v;
    explicit Moments(size_t n = 0)
        : m(n, 0.0f)
        , v(n, 0.0f)
    {
    }
};

// t counts from 1: at 0 both corrections would be zero and divide. At t = 1 the corrected moments
// are g and g squared, so a parameter moves by about `rate` whatever the gradient's size. Decay
// joins the gradient before the moments and is therefore scaled with it.
void adamStep(float* params, const float* grad, Moments& mo, size_t n, float rate, float decay, int64_t t)
{
    constexpr float kBeta1 = 0.9f, kBeta2 = 0.999f, kEps = 1e-8f;
    const float c1 = 1.0f - std::pow(kBeta1, static_cast<float>(t));
    const float c2 = 1.0f - std::pow(kBeta2, static_cast<float>(t));
    for (size_t i = 0; i < n; ++i) {
        const float g = grad[i] + decay * params[i];
        mo.m[i] = kBeta1 * mo.m[i] + (1 - kBeta1) * g;
        mo.v[i] = kBeta2 * mo.v[i] + (1 - kBeta2) * g * g;
        params[i] -= rate * (mo.m[i] / c1) / (std::sqrt(mo.v[i] / c2) + kEps);
    }
}

} // namespace

void NetSamples::add(const float* sampleInputs, float target, float weight)
{
    // Values outside 0 to 1 are clipped; 0.5 becomes 127.5, is stored as 128 and reads back as
    // about 0.502.
    for (int32_t i = 0; i < inputs; ++i)
        values.push_back(static_cast<uint8_t>(std::clamp(std::lround(sampleInputs[i] * 255.0f), 0l, 255l)));
    targets.push_back(target);
    weights.push_back(weight);
}

float netOutput(const mkres::NetWeights& net, const float* x)
{
    float s = -net.outputBias;
    for (int32_t j = 0; j < kHidden; ++j) {
        const float* w = net.inputToHidden.data() + static_cast<size_t>(j) * net.inputs;
        float a = -net.hiddenBiases[j];
        for (int32_t i = 0; i < net.inputs; ++i)
            a += w[i] * x[i];
        s += sigmoid(a) * net.hiddenToOutput[j];
    }
    return sigmoid(s);
}

double netError(const mkres::NetWeights& net, const NetSamples& samples)
{
    std::vector<float> x(static_cast<size_t>(samples.inputs));
    double sum = 0, weight = 0;
    for (size_t k = 0; k < samples.size(); ++k) {
        const uint8_t* v = samples.values.data() + k * samples.inputs;
        for (int32_t i = 0; i < samples.inputs; ++i)
            x[i] = v[i] / 255.0f;
        const double d = netOutput(net, x.data()) - samples.targets[k];
        sum += samples.weights[k] * d * d;
        weight += samples.weights[k];
    }
    // Zero also comes back for no samples or no weight, so it does not by itself mean a perfect
    // fit.
    return weight > 0 ? sum / weight : 0;
}

mkres::NetWeights trainNet(
    const NetSamples& samples, const NetPlan& plan, const std::function<void(const std::string&)>& log)
{
    const int32_t n = samples.inputs;
    std::mt19937 rng(plan.seed);
    std::normal_distribution<float> normal(0.0f, 1.0f);
    mkres::NetWeights net;
    net.inputs = n;
    net.inputToHidden.resize(static_cast<size_t>(kHidden) * n);
    // Dividing by the root of n keeps the spread of a hidden unit's sum at 1 or less for inputs up
    // to 1, however many there are. The random draws also make the hidden units differ, without
    // which they would learn alike.
    for (float& w : net.inputToHidden)
        w = normal(rng) / std::sqrt(static_cast<float>(n));
    for (float& w : net.hiddenToOutput)
        w = normal(rng);

    Moments m1(net.inputToHidden.size()), mb1(kHidden), m2(kHidden), mb2(1);
    std::vector<float> g1(net.inputToHidden.size()), gb1(kHidden), g2(kHidden);
    float gb2 = 0;
    std::vector<float> x(static_cast<size_t>(n)), a(kHidden), h(kHidden);
    std::vector<size_t> order(samples.size());
    std::iota(order.begin(), order.end(), 0);
    const double totalWeight = std::accumulate(samples.weights.begin(), samples.weights.end(), 0.0);
    // Brings the average sample weight to 1: four samples weighing 8 in total give 0.5.
    // Multiplying all weights by one factor thus leaves the balance between error and decay
    // unchanged.
    const float scale = totalWeight > 0 ? static_cast<float>(samples.size() / totalWeight) : 1.0f;
    int64_t step = 0;
    for (int32_t epoch = 0; epoch < plan.epochs; ++epoch) {
        // The rate falls to a tenth over the epochs (cosine), so the last
        // epochs settle instead of jumping between neighbouring minima.
        const float progress = plan.epochs > 1 ? static_cast<float>(epoch) / (plan.epochs - 1) : 0.0f;
        // The factor is 1 at the start, 0.55 halfway and 0.1 in the last epoch; a single epoch
        // runs at the full rate.
        const float rate = plan.learningRate * (0.55f + 0.45f * std::cos(progress * static_cast<float>(M_PI)));
        std::shuffle(order.begin(), order.end(), rng);
        for (size_t begin = 0; begin < order.size(); begin += static_cast<size_t>(plan.batch)) {
            // The last batch may be short: 3000 samples in batches of 64 leave 56. The gradient is
            // divided by the actual count, so it stays a mean. plan.batch must be positive for the
            // loop to advance.
            const size_t end = std::min(order.size(), begin + static_cast<size_t>(plan.batch));
            std::fill(g1.begin(), g1.end(), 0.0f);
            std::fill(gb1.begin(), gb1.end(), 0.0f);
            std::fill(g2.begin(), g2.end(), 0.0f);
            gb2 = 0;
            for (size_t b = begin; b < end; ++b) {
                const size_t k = order[b];
                const uint8_t* v = samples.values.data() + k * n;
                for (int32_t i = 0; i < n; ++i)
                    x[i] = v[i] / 255.0f;
                float s = -net.outputBias;
                for (int32_t j = 0; j < kHidden; ++j) {
                    const float* w = net.inputToHidden.data() + static_cast<size_t>(j) * n;
                    float sum = -net.hiddenBiases[j];
                    for (int32_t i = 0; i < n; ++i)
                        sum += w[i] * x[i];
                    a[j] = sum;
                    // Left unclamped, unlike sigmoid(), so that h * (1 - h) below is the slope of
                    // the value used.
                    h[j] = 1.0f / (std::exp(-sum) + 1.0f);
                    s += h[j] * net.hiddenToOutput[j];
                }
                const float y = 1.0f / (std::exp(-s) + 1.0f);
                // Slope of the weighted squared error by s, the sum before the sigmoid. With y
                // 0.5, target 0.9, scale and weight 1 and a batch of one, it is 2 * -0.4 * 0.25 =
                // -0.2, and the update then raises s.
                const float ds = 2.0f * scale * samples.weights[k] * (y - samples.targets[k]) * y * (1 - y) /
                    static_cast<float>(end - begin);
                // Biases enter the sums with a minus sign, so their gradients are subtracted, here
                // and for the hidden units.
                gb2 -= ds;
                for (int32_t j = 0; j < kHidden; ++j) {
                    g2[j] += ds * h[j];
                    const float da = ds * net.hiddenToOutput[j] * h[j] * (1 - h[j]);
                    gb1[j] -= da;
                    float* g = g1.data() + static_cast<size_t>(j) * n;
                    for (int32_t i = 0; i < n; ++i)
                        g[i] += da * x[i];
                }
            }
            ++step;
            // Only the input weights decay. All four updates share one step number and follow the
            // whole batch, so its samples see the same weights.
            adamStep(net.inputToHidden.data(), g1.data(), m1, g1.size(), rate, plan.weightDecay, step);
            adamStep(net.hiddenBiases.data(), gb1.data(), mb1, kHidden, rate, 0, step);
            adamStep(net.hiddenToOutput.data(), g2.data(), m2, kHidden, rate, 0, step);
            adamStep(&net.outputBias, &gb2, mb2, 1, rate, 0, step);
        }
        // Logs after epochs 10, 20 and so on, and after the last; each report costs a full pass
        // over the samples.
        if (epoch % 10 == 9 || epoch == plan.epochs - 1) {
            char line[96];
            std::snprintf(line, sizeof line, "epoch %d: error %.5f", epoch + 1, netError(net, samples));
            log(line);
        }
    }
    return net;
}

} // namespace train
