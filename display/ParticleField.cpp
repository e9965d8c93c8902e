/*
 * Makes, keeps, moves and draws short-lived particles. prepare loads the pictures into GL textures
 * and starts the seed; addParticleAtX scatters a particle around a screen point and parks it in
 * the table of its kind, which stepParticles and drawParticles then walk. A slot is either null or
 * owns its particle, and a step that returns true frees it for a later one. prepare has to come
 * first: while one of the three textures is missing, addParticleAtX makes nothing.
 */
#include "display/ParticleField.h"

#include "engine/detect/random.h"
#include "os/core/Clock.h"
#include "os/core/log.h"
#include "os/gl/gles.h"
#include "os/graphics/BitmapContext.h"
#include "os/graphics/Image.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr const char* kParticleImages[] = {"blood00.png", "blood01.png", "blood02.png"};
constexpr int kParticleImageCount = 3;
constexpr float kPi = 3.141592f;
// Screen fractions to the face's drawing space.
constexpr float kScreenToDrawing = 2.0f * 480.0f / 320.0f;
// Offsets are scaled by the face against this eye distance.
constexpr float kOffsetFaceScale = 0.141f;

} // namespace

void ParticleField::prepare()
{
    initParticleTexture();
    // Particles draw from a sequence seeded with the view's creation time.
    m_seed = static_cast<int32_t>(std::floor(os::now().unixTime()));
    engine::animationSeed(static_cast<uint32_t>(m_seed));
    // Moves past the seed just used: at time 1000 this sequence starts from 1000, the first
    // particle's from 1001 and the second's from 1002.
    ++m_seed;
}

void ParticleField::initParticleTexture()
{
    std::vector<uint8_t> flipped;
    for (int i = 0; i < kParticleImageCount; ++i) {
        os::Error error;
        auto image = os::Image::named(kParticleImages[i], &error);
        if (!image) {
            os::log("particle picture %s missing: %s", kParticleImages[i], error.localizedDescription().c_str());
            // A picture that fails leaves its texture name at 0, and one such gap is enough for
            // addParticleAtX to refuse both kinds.
            continue;
        }
        // The three pictures share the first one's size.
        if (m_particleTextureWidth == 0) {
            // Set by the first picture that loads, which is the second one if the first is
            // missing; later ones are scaled to this size when drawn.
            m_particleTextureWidth = image->pixelWidth();
            m_particleTextureHeight = image->pixelHeight();
        }
        const int w = m_particleTextureWidth;
        const int h = m_particleTextureHeight;
        auto context = os::BitmapContext::create(w, h, os::PixelFormat::RGBA, os::Origin::BottomLeft, &error);
        if (!context) {
            os::log(
                "particle picture %s cannot be drawn: %s", kParticleImages[i], error.localizedDescription().c_str());
            continue;
        }
        context->drawImage(*image, {0, 0, double(w), double(h)});
        // GL's first row is the picture's bottom.
        const size_t stride = size_t(w) * 4;
        flipped.resize(stride * h);
        // With h = 4, row 0 is filled from the context's row 3 and row 3 from its row 0.
        for (int row = 0; row < h; ++row)
            std::memcpy(&flipped[stride * row], context->data() + stride * (h - 1 - row), stride);
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        // No mipmaps are uploaded and GL's default minifying filter needs them, so without this
        // the texture would count as incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
        m_particleTexture[i] = name;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

void ParticleField::deleteParticleTextures()
{
    for (uint32_t& name : m_particleTexture) {
        if (name != 0) {
            GLuint texture = name;
            glDeleteTextures(1, &texture);
            // A second call then deletes nothing, and addParticleAtX refuses until the pictures
            // are loaded again.
            name = 0;
        }
    }
}

void ParticleField::addParticleAtX(float x, float y, int32_t kind, float faceScale)
{
    if (kind != 0 && kind != 1)
        return;
    for (int i = 0; i < kParticleImageCount; ++i) {
        if (m_particleTexture[i] == 0)
            return;
    }
    // A seed per particle keeps its scatter independent of how many numbers were drawn before it.
    // The order of the draws below is part of the result: swapping two changes what a seed gives.
    engine::animationSeed(static_cast<uint32_t>(m_seed));
    ++m_seed;
    const int32_t r0 = engine::animationLow16();

    float spread;
    float direction;
    float offsetX;
    float offsetY;
    if (kind == 0) {
        // Spray: around the point, mostly below it.
        spread = (0.1f + 0.1f * (float(r0) / 65535.0f)) * engine::animationUnit();
        direction = kPi * engine::animationUnit();
        // Seven of the eight patterns of these three bits negate the direction, which makes the
        // sine negative and puts the point below.
        if ((engine::animationLow16() & 0xE0) != 0)
            direction = -direction;
        offsetX = 1.5f * spread * std::cos(direction);
        offsetY = 0.75f * spread * std::sin(direction);
    } else {
        // Blood: thrown to the left or the right, or left where it is.
        spread = 0;
        // Low bytes 0 to 14, 15 of 256, keep the spread at 0, so the offset is 0 whatever the
        // direction.
        if ((r0 & 0xFF) >= 15) {
            spread = 0.1f + 0.05f * engine::animationUnit();
            spread += 0.35f * engine::animationUnit();
        }
        // The factor is 0.7 pi and half of it is taken off, so a draw of 0.5 points along the x
        // axis to the right; adding pi turns the throw to the left.
        direction = 2.1991144f * engine::animationUnit() - 1.0995572f;
        if ((engine::animationLow16() & 0x80) == 0)
            direction += kPi;
        offsetX = 1.2f * spread * std::cos(direction);
        offsetY = spread * std::sin(direction);
    }
    // A face scale of 0.282 doubles the offset. The point itself is centred and tripled: x = 0.5
    // becomes 0 and x = 1 becomes 1.5.
    const float scale = faceScale / kOffsetFaceScale;
    const float px = (x - 0.5f) * kScreenToDrawing + offsetX * scale;
    const float py = (y - 0.5f) * kScreenToDrawing + offsetY * scale;

    auto particle = Particle::create(px, py, 0, spread, direction, m_particleTexture.data(), kind, faceScale);
    if (!particle)
        return;
    // The raw pointer holds because the field owns its particles and cannot be copied.
    particle->setDelegate(this);
    for (auto& slot : slotsOfKind(kind)) {
        if (!slot) {
            slot = std::move(particle);
            return;
        }
    }
    // Every slot of the kind is taken: the particle is discarded.
}

void ParticleField::stepParticles()
{
    for (ParticleSlots* slots : {&m_particleArray, &m_bloodArray}) {
        for (auto& slot : *slots) {
            if (slot && slot->stepWithAcclX(m_acclX, m_acclY))
                slot.reset();
        }
    }
}

void ParticleField::drawParticles()
{
    setParticleDrawingState();
    for (ParticleSlots* slots : {&m_particleArray, &m_bloodArray}) {
        for (const auto& slot : *slots) {
            if (slot)
                m_particleBatch.add(*slot);
        }
    }
    // In few draw calls; the arrays are turned off again after them.
    m_particleBatch.draw();
}

const Particle* ParticleField::particleAt(int32_t kind, int slot) const
{
    // The kind is checked before the lookup because slotsOfKind takes every value but 1 for spray.
    if ((kind != 0 && kind != 1) || slot < 0 || slot >= kParticleSlots)
        return nullptr;
    // The slot keeps ownership, so the pointer is good only until a step frees the particle.
    return slotsOfKind(kind)[slot].get();
}

int ParticleField::liveParticleCount(int32_t kind) const
{
    if (kind != 0 && kind != 1)
        return 0;
    int live = 0;
    for (const auto& slot : slotsOfKind(kind))
        live += slot != nullptr;
    return live;
}
