/*
 * Checks particles through their public interface under a virtual clock, so ages are set exactly
 * by advancing time instead of waiting. The fixture makes a GL context current, builds varied but
 * repeatable particles, and the tests then draw them and read back lifetime, colours, shape and
 * accelerations. A recorder set as delegate shows whether a draw took place and what it reported.
 */
#include "display/Particle.h"

#include "os/core/Clock.h"
#include "os/gl/GLContext.h"
#include "os/gl/gles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Three different values, so a texture ID tells which picture index it was taken from.
const uint32_t kTextures[3] = {11, 12, 13};

// What the particle reported of its last draw.
struct ReportRecorder : ParticleDelegate {
    int reports = 0;
    uint32_t texture = 0;
    std::vector<float> parameters;
    void particleRecordParameters(const uint32_t* name, const float* values) override
    {
        ++reports;
        texture = *name;
        // Copied, so that the values can be compared after the draw has returned. Alpha of point i
        // lies at 40 + 4 * i + 3, behind 20 point floats and 20 texture coordinates.
        parameters.assign(values, values + Particle::kReportFloats);
    }
};

class ParticleTest : public ::testing::Test {
protected:
    ParticleTest()
    {
        context = os::GLContext::create();
        if (context)
            os::GLContext::setCurrent(context.get());
    }
    // Runs before the members are destroyed, so the context is no longer current when it is freed.
    ~ParticleTest() override { os::GLContext::setCurrent(nullptr); }

    // Particle i of a stream of blood: each at its own place, spread and
    // direction.
    static std::unique_ptr<Particle> streamParticle(int32_t kind, int i)
    {
        // Spray spreads run from 0 to 0.2 in seven steps, with i = 3 giving 0.1. Blood has spread
        // 0 at each fifth particle and otherwise 0.1 to 0.5, with i = 8 giving 0.5. These match
        // the spans the field's own scatter is built around.
        const float spread = kind == 0 ? 0.2f * float(i % 7) / 6 : (i % 5 == 0 ? 0.0f : 0.1f + 0.4f * (i % 9) / 8);
        return Particle::create(
            -1.5f + 0.011f * i, 0.7f - 0.007f * i, 0, spread, 0.05f * i, kTextures, kind, 0.141057f);
    }
    static std::vector<std::unique_ptr<Particle>> many(int32_t kind, int count)
    {
        std::vector<std::unique_ptr<Particle>> made;
        for (int i = 0; i < count; ++i)
            made.push_back(streamParticle(kind, i));
        return made;
    }

    // Declared before the context, so the virtual clock outlives it.
    os::VirtualClockScope time;
    std::unique_ptr<os::GLContext> context;
};

TEST_F(ParticleTest, LifetimesFollowTheKindAndPicture)
{
    struct Range {
        int32_t kind;
        int32_t texture;
        float low, high;
    };
    // The table also lists which pictures a kind may use: a spray particle with picture 1 matches
    // no row and fails the test.
    const Range ranges[] = {
        {0, 0, 3.0f, 3.5f},
        {0, 2, 3.0f, 3.5f},
        {1, 1, 1.5f, 2.0f},
        {1, 0, 5.0f, 5.5f},
        {1, 2, 6.5f, 7.0f},
    };
    // Counts hits per row, since a range that no particle falls into would otherwise pass
    // unnoticed.
    std::vector<int> seen(std::size(ranges));
    for (int32_t kind : {0, 1}) {
        for (const auto& particle : many(kind, 400)) {
            ASSERT_TRUE(particle);
            bool matched = false;
            for (size_t k = 0; k < std::size(ranges); ++k) {
                const Range& r = ranges[k];
                if (r.kind != kind || r.texture != particle->textureIndex())
                    continue;
                matched = true;
                ++seen[k];
                EXPECT_GE(particle->lifeTime(), r.low) << kind << " " << r.texture;
                EXPECT_LE(particle->lifeTime(), r.high) << kind << " " << r.texture;
                EXPECT_EQ(particle->textureID(), kTextures[r.texture]);
            }
            EXPECT_TRUE(matched) << "kind " << kind << " picture " << particle->textureIndex();
        }
    }
    for (size_t k = 0; k < std::size(ranges); ++k)
        EXPECT_GT(seen[k], 0) << "no particle of kind " << ranges[k].kind << " with picture " << ranges[k].texture;
}

TEST_F(ParticleTest, FadesWithTheSquareOfItsAgeAndExpiresAfterItsLifetime)
{
    auto particle = Particle::create(0.2f, -0.3f, 0, 0.3f, 0.4f, kTextures, 1, 0.15f);
    ASSERT_TRUE(particle);
    ReportRecorder recorder;
    particle->setDelegate(&recorder);
    const float life = particle->lifeTime();
    // Taken before the first draw, as the unfaded colours that every later alpha is worked out
    // from.
    const auto base = particle->color();

    struct Step {
        double age;
        bool expired;
    };
    // The ages lie on both sides of the end of life: a millisecond before it the particle must
    // still draw, and a sixtieth of a second after it no longer.
    const Step steps[] = {{0.0, false}, {life * 0.5, false}, {life * 0.9, false}, {life - 0.001, false},
        {life + 1.0 / 60, true}, {life + 1, true}};
    double age = 0;
    for (const Step& step : steps) {
        // The clock takes differences while the table holds ages, so the previous age is
        // subtracted.
        time.advance(step.age - age);
        age = step.age;
        // Cleared for each step, so the count tells of this draw alone.
        recorder.reports = 0;
        EXPECT_EQ(particle->drawWithAcclX(0, 0), step.expired) << step.age;
        if (step.expired) {
            EXPECT_EQ(recorder.reports, 0) << "an expired particle draws nothing";
            continue;
        }
        ASSERT_EQ(recorder.reports, 1);
        EXPECT_EQ(recorder.texture, particle->textureID());
        const float ratio = float(age) / life;
        // At half its life a particle keeps 1 - 0.25 = 0.75 of its alpha, and at nine tenths 0.19.
        const float fade = 1 - ratio * ratio;
        for (int i = 0; i < Particle::kPoints; ++i) {
            const int alpha = int(base[4 * i + 3] * fade);
            // One unit of slack, because rounding in the age can tip the truncated alpha to its
            // neighbour.
            EXPECT_NEAR(particle->drawnColor()[4 * i + 3], alpha, 1) << step.age;
            // The report carries the drawn points and colours.
            EXPECT_EQ(recorder.parameters[40 + 4 * i + 3], float(particle->drawnColor()[4 * i + 3]));
            EXPECT_EQ(recorder.parameters[2 * i], particle->drawnVertex()[2 * i]);
            // vertex() is relative to the particle and drawnVertex() is not, so they differ by the
            // position.
            EXPECT_FLOAT_EQ(
                particle->drawnVertex()[2 * i + 1], particle->vertex()[2 * i + 1] + particle->position()[1]);
        }
    }
}

TEST_F(ParticleTest, EveryPointIsPulledAlongTheAccelerationAndTheLowestHardest)
{
    struct Case {
        float ax, ay;
        float gx, gy; // the pull's direction
    };
    const Case cases[] = {
        {0, 0, 0, -1},       // no acceleration: straight down
        {0, -0.5f, 0, -1},   // a downward reading changes nothing
        {0.6f, 0, 0.6f, -1}, // tilted: down and to the right
        {-0.4f, 0.9f, -0.4f, 0.8f},
    };
    for (const Case& c : cases) {
        for (int32_t kind : {0, 1}) {
            for (const auto& particle : many(kind, 40)) {
                // The 40 particles are made together and the clock moves on for each, so the last
                // is drawn at an age of 40 / 30, about 1.33 s. That is below the shortest lifetime
                // expected above, 1.5 s; more particles or longer steps could let some expire
                // undrawn.
                time.advance(1.0 / 30);
                particle->drawWithAcclX(c.ax, c.ay);
                const float n = std::hypot(c.gx, c.gy);
                float lowest = 0;
                float lowestPull = 0;
                bool first = true;
                for (int i = 0; i < Particle::kPoints; ++i) {
                    const float* acc = &particle->acceleration()[2 * i];
                    // Projecting on the pull drops the sideways part, which draws points together
                    // and may have either sign.
                    const float pull = (acc[0] * c.gx + acc[1] * c.gy) / n;
                    // The point farthest against the pull may get none at all, so rounding can
                    // leave it a hair below 0.
                    EXPECT_GE(pull, -1e-9f) << c.ax << "," << c.ay << " kind " << kind;
                    // Lowest along the pull: the point farthest in its direction.
                    const float along = (particle->vertex()[2 * i] * c.gx + particle->vertex()[2 * i + 1] * c.gy) / n;
                    // The first point is always taken, because projections can be negative and a
                    // start value of 0 would hide them.
                    if (first || along > lowest) {
                        lowest = along;
                        lowestPull = pull;
                        first = false;
                    }
                }
                EXPECT_GT(lowestPull, 0) << c.ax << "," << c.ay << " kind " << kind;
            }
        }
    }
}

TEST_F(ParticleTest, StretchesDownwardAsItAges)
{
    for (int32_t kind : {0, 1}) {
        for (int i = 0; i < 20; ++i) {
            auto particle = streamParticle(kind, i);
            auto lowestY = [&] {
                float low = particle->vertex()[1];
                for (int i = 1; i < Particle::kPoints; ++i)
                    low = std::min(low, particle->vertex()[2 * i + 1]);
                return low;
            };
            const float before = lowestY();
            // Draws before advancing, so the first frame is at age 0 and the sixtieth just under a
            // second. Expiry ends the loop early.
            for (int frame = 0; frame < 60 && !particle->drawWithAcclX(0, 0); ++frame)
                time.advance(1.0 / 60);
            EXPECT_LT(lowestY(), before) << "kind " << kind;
        }
    }
}

TEST_F(ParticleTest, AShapeOnOneLineKeepsItsAccelerations)
{
    auto particle = Particle::create(0, 0, 0, 0.1f, 0.3f, kTextures, 0, 0.14f);
    ASSERT_TRUE(particle);
    time.advance(1.0 / 30);
    particle->drawWithAcclX(0, 0);
    // The reference has to come from a real step, as a shape starts with accelerations of 0 and
    // keeping those would prove little.
    const auto pulled = particle->acceleration();
    std::array<float, 2 * Particle::kPoints> line{};
    for (int i = 0; i < Particle::kPoints; ++i)
        line[2 * i] = 0.01f * i; // all on y = 0
    // The first shape has no height and the second, with all points at the origin, has neither
    // width nor height. Scaling by such an extent would divide by 0, which the finite check would
    // catch.
    for (const auto& shape : {line, std::array<float, 2 * Particle::kPoints>{}}) {
        particle->setVertex(shape);
        time.advance(1.0 / 30);
        particle->updateShapeWithKind(0, 0, 0, 0);
        EXPECT_EQ(particle->acceleration(), pulled);
        for (float a : particle->acceleration())
            EXPECT_TRUE(std::isfinite(a));
    }
}

TEST_F(ParticleTest, IsRefusedWithoutAFaceToScaleTo)
{
    // NaN needs its own case because it compares false with everything, so a test for "not above
    // 0" written as scale <= 0 would let it through.
    for (float scale : {0.0f, -0.1f, std::nanf(""), INFINITY})
        EXPECT_FALSE(Particle::create(0, 0, 0, 0.2f, 1, kTextures, 1, scale)) << scale;
    // An unknown kind is refused even with a usable scale; the next line passes the same arguments
    // with kind 0 to show that they are otherwise accepted.
    EXPECT_FALSE(Particle::create(0, 0, 0, 0.2f, 1, kTextures, 2, 0.14f));
    EXPECT_TRUE(Particle::create(0, 0, 0, 0.2f, 1, kTextures, 0, 0.14f));
}

TEST_F(ParticleTest, TheSamePlaceAndTimeMakeTheSameParticle)
{
    // Time is not advanced between the two calls. The results are compared exactly, so a random
    // draw that carried over from one particle to the next would show.
    auto a = Particle::create(0.3f, 0.1f, 0, 0.25f, 2.0f, kTextures, 1, 0.13f);
    auto b = Particle::create(0.3f, 0.1f, 0, 0.25f, 2.0f, kTextures, 1, 0.13f);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->vertex(), b->vertex());
    EXPECT_EQ(a->color(), b->color());
    EXPECT_EQ(a->lifeTime(), b->lifeTime());
}

} // namespace
