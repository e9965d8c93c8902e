#pragma once

// The answer of the last detection run as the point editor takes it: the
// work image the run handed back and, when it found a face, the right eye,
// the left eye and the mouth in the editor's normalised coordinates. Main
// thread.

#include "app/screens/face_points.h"
#include "engine/detect/rgba_photo.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

class DetectionAnswer {
public:
    // A face was found at `points` in `workImage` (width x height packed
    // pixels, row 0 the bottom of the picture).
    void setFound(std::vector<uint32_t> workImage, int32_t width, int32_t height, const app::FacePoints& points);
    // No face: the editor opens on `likely`, where a face most likely is,
    // or without points.
    void setNotFound(std::vector<uint32_t> workImage, int32_t width, int32_t height,
        std::optional<app::FacePoints> likely = std::nullopt);

    bool found() const { return m_found; }
    // The points of the last face found (the defaults before one was).
    const app::FacePoints& points() const { return m_points; }
    // The points for the editor: the face's, or without one the likely
    // face's (none when there is no guess).
    std::optional<std::array<float, 6>> editorPoints() const;

    // A copy of the work image as the editor shows it: turned upside down
    // when a face was found, mirrored left to right when not. Empty when the
    // run left no image.
    engine::RgbaPhoto editorImage() const;

private:
    std::vector<uint32_t> m_image;
    int32_t m_width = 0;
    int32_t m_height = 0;
    app::FacePoints m_points;
    std::optional<app::FacePoints> m_likely;
    bool m_found = false;
};
