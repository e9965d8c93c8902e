#pragma once

#include "os/graphics/ImagePickerInfo.h"
#include "os/ui/ViewController.h"

#include <filesystem>
#include <memory>
#include <vector>

namespace os {

class ImagePickerController;
class ScrollView;

enum class ImagePickerSourceType { PhotoLibrary = 0, Camera = 1, SavedPhotosAlbum = 2 };

class ImagePickerControllerDelegate {
public:
    virtual ~ImagePickerControllerDelegate() = default;
    // The user picked a photo: `info.originalImage` at its full pixel size,
    // or reduced as the picker's minimumPictureShortSide asks. The delegate
    // dismisses the picker.
    virtual void imagePickerControllerDidFinishPickingMediaWithInfo(
        ImagePickerController& picker, const ImagePickerInfo& info)
    {
        (void)picker;
        (void)info;
    }
    // The user cancelled; the delegate dismisses the picker (without a
    // delegate the picker dismisses itself).
    virtual void imagePickerControllerDidCancel(ImagePickerController& picker) { (void)picker; }
};

// The photo picker, presented modally. The library (and saved-photos) source
// shows the pictures of the photo-library folder (photo_album.h) as a grid of
// thumbnails in name order; a tap picks one. A file that is not a readable
// picture is left out with a log line. The camera source is available only
// when a camera is configured: VESPERINE_CAMERA names the picture the
// camera sees, shown in a viewfinder with a shutter button.
class ImagePickerController : public ViewController {
public:
    ImagePickerController();

    static bool isSourceTypeAvailable(ImagePickerSourceType type);

    ImagePickerSourceType sourceType() const { return m_sourceType; }
    void setSourceType(ImagePickerSourceType type) { m_sourceType = type; }
    // Kept for callers; the picker hands back the photo as it is.
    bool allowsEditing() const { return m_allowsEditing; }
    void setAllowsEditing(bool allows) { m_allowsEditing = allows; }
    // Above 0, a large JPEG picked is handed back decoded reduced, to the
    // fewest pixels whose short side keeps at least this many (its scale is
    // then below 1; Image::fromFile); 0, the default, hands back every
    // picture whole.
    int minimumPictureShortSide() const { return m_minimumPictureShortSide; }
    void setMinimumPictureShortSide(int pixels) { m_minimumPictureShortSide = pixels; }
    ImagePickerControllerDelegate* delegate() const { return m_delegate; }
    void setDelegate(ImagePickerControllerDelegate* delegate) { m_delegate = delegate; }

    // The library files shown, in grid order (after loading the view).
    const std::vector<std::filesystem::path>& shownFiles() const { return m_files; }
    // Picks the photo of grid cell `index`, as a tap on it does.
    void pickPhotoAtIndex(size_t index);
    // Takes the camera's picture, as the shutter button does.
    void takePicture();
    void cancel();

    void loadView() override;

    static constexpr double ThumbnailSize = 75;
    static constexpr double ThumbnailSpacing = 4;

private:
    void loadLibrary(View& root);
    void loadCamera(View& root);
    void finishWith(const std::filesystem::path& path);

    ImagePickerSourceType m_sourceType = ImagePickerSourceType::PhotoLibrary;
    bool m_allowsEditing = false;
    int m_minimumPictureShortSide = 0;
    ImagePickerControllerDelegate* m_delegate = nullptr;
    std::vector<std::filesystem::path> m_files;
};

} // namespace os
