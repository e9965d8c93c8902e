#pragma once

#include <cstdint>

// The settings with which a face is synthesized. The synthesis controller
// makes one with the defaults below; the application replaces them once,
// right after creating the controller and before any request, and every
// synthesis run reads them when it starts the face synthesis.
class LocalSynthesisFaceParameter {
public:
    bool isDrillEyes() const { return m_isDrillEyes; }
    void setIsDrillEyes(bool value) { m_isDrillEyes = value; }

    int32_t expandLevel() const { return m_expandLevel; }
    void setExpandLevel(int32_t value) { m_expandLevel = value; }

    int32_t bokashiLevel() const { return m_bokashiLevel; }
    void setBokashiLevel(int32_t value) { m_bokashiLevel = value; }

    int32_t modelSize() const { return m_modelSize; }
    void setModelSize(int32_t value) { m_modelSize = value; }

    // The texture side; also the size limit of the photo intake.
    int32_t textureSize() const { return m_textureSize; }
    void setTextureSize(int32_t value) { m_textureSize = value; }

    float y() const { return m_y; }
    void setY(float value) { m_y = value; }

    float scale() const { return m_scale; }
    void setScale(float value) { m_scale = value; }

    bool isFilterUsed() const { return m_isFilterUsed; }
    void setIsFilterUsed(bool value) { m_isFilterUsed = value; }

    // Form of the face package: 0 one file, 1 zip container. Spelled as the
    // package writer and its callers know it.
    int32_t ouputDataType() const { return m_ouputDataType; }
    void setOuputDataType(int32_t value) { m_ouputDataType = value; }

private:
    bool m_isDrillEyes = false;
    int32_t m_expandLevel = 30;
    int32_t m_bokashiLevel = 20;
    int32_t m_modelSize = 256;
    int32_t m_textureSize = 512;
    float m_y = 0.5f;
    float m_scale = 0.33f;
    bool m_isFilterUsed = false;
    int32_t m_ouputDataType = 0;
};
