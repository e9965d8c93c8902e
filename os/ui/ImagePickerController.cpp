/*
 * Builds the picker's screen for its source, either a scrolling grid of thumbnails or a viewfinder
 * with a shutter, and turns a tap into a decoded picture for the delegate. loadView chooses the
 * source once, so the source type has to be set before the view loads. Loading the library fills
 * m_files, and each cell keeps its index into that list. Grid taps and the shutter both end in
 * finishWith, which decodes the file anew rather than using the thumbnail. Without a delegate the
 * picker dismisses itself.
 */
#include "os/ui/ImagePickerController.h"

#include "os/core/log.h"
#include "os/ui/Button.h"
#include "os/ui/ImageView.h"
#include "os/ui/Label.h"
#include "os/ui/ScrollView.h"
#include "os/ui/ThumbnailCache.h"
#include "os/ui/Toolbar.h"
#include "os/ui/Window.h"
#include "os/ui/photo_album.h"
#include "os/ui/theme.h"

#include <cmath>
#include <cstdlib>

namespace os {

namespace {

constexpr double kBarHeight = 44;
constexpr int kColumns = 4;

std::filesystem::path cameraPicture()
{
    // An unset variable and an empty one both give an empty path, which means that no camera is
    // configured.
    const char* configured = std::getenv("VESPERINE_CAMERA");
    return configured && *configured ? std::filesystem::path(configured) : std::filesystem::path();
}

std::shared_ptr<Label> barTitle(const std::string& text)
{
    auto title = std::make_shared<Label>(Rect{80, 0, kScreenSize.width - 160, kBarHeight});
    title->setText(text);
    title->setFont(Font::boldSystemFont(20));
    title->setTextColor(theme::kLightText);
    title->setTextAlignment(TextAlignment::Center);
    return title;
}

} // namespace

ImagePickerController::ImagePickerController() = default;

bool ImagePickerController::isSourceTypeAvailable(ImagePickerSourceType type)
{
    if (type != ImagePickerSourceType::Camera)
        return true;
    std::filesystem::path picture = cameraPicture();
    // With the error_code overload a failed file lookup yields false instead of throwing.
    std::error_code ec;
    return !picture.empty() && std::filesystem::is_regular_file(picture, ec);
}

void ImagePickerController::loadView()
{
    auto root = std::make_shared<View>(screenBounds());
    root->setBackgroundColor(Paint::white(0.12));
    if (m_sourceType == ImagePickerSourceType::Camera)
        loadCamera(*root);
    else
        loadLibrary(*root);
    setView(root);
}

void ImagePickerController::loadLibrary(View& root)
{
    root.setBackgroundColor(Paint::white());
    auto grid = std::make_shared<ScrollView>(Rect{0, kBarHeight, kScreenSize.width, kScreenSize.height - kBarHeight});
    grid->setAlwaysBounceVertical(true);
    root.addSubview(grid);

    int side = static_cast<int>(ThumbnailSize);
    m_files.clear();
    ThumbnailCache thumbnails;
    for (auto& path : photoLibraryFiles()) {
        Error error;
        auto picture = thumbnails.thumbnail(path, side, &error);
        if (!picture) {
            log("image picker: leaving out %s: %s", path.c_str(), error.localizedDescription().c_str());
            continue;
        }
        // The index is taken after unreadable files have been skipped, so cells and m_files stay
        // in step and a skipped file leaves no gap in the grid.
        size_t index = m_files.size();
        m_files.push_back(path);
        // Each step is 75 + 4 = 79 points. Index 5, for example, is column 1 of row 1, so its cell
        // starts at x = 4 + 79 = 83 and y = 83.
        double x = ThumbnailSpacing + (index % kColumns) * (ThumbnailSize + ThumbnailSpacing);
        double y = ThumbnailSpacing + (index / kColumns) * (ThumbnailSize + ThumbnailSpacing);
        auto cell = std::make_shared<Button>(Rect{x, y, ThumbnailSize, ThumbnailSize});
        cell->setImage(picture);
        // The picker owns its view and through it the cells, so a shared pointer captured here
        // would form a cycle and keep the picker alive for good.
        std::weak_ptr<ViewController> weak = weak_from_this();
        cell->addAction([weak, index] {
            if (auto self = std::static_pointer_cast<ImagePickerController>(weak.lock()))
                self->pickPhotoAtIndex(index);
        });
        grid->addSubview(cell);
    }
    // This has to follow the loop, once the thumbnail of every listed file has been asked for.
    thumbnails.removeEntriesNotAskedFor();
    // Rounds up so that a part-filled last row counts: 5 files give (5 + 3) / 4 = 2 rows and a
    // content height of 4 + 2 * 79 = 162. No files give 0 rows.
    size_t rows = (m_files.size() + kColumns - 1) / kColumns;
    grid->setContentSize({kScreenSize.width, ThumbnailSpacing + rows * (ThumbnailSize + ThumbnailSpacing)});
    if (m_files.empty()) {
        auto empty = std::make_shared<Label>(Rect{0, 150, kScreenSize.width, 40});
        empty->setText("No Photos");
        empty->setFont(Font::boldSystemFont(20));
        empty->setTextColor({0.55, 0.55, 0.58, 1});
        empty->setTextAlignment(TextAlignment::Center);
        grid->addSubview(empty);
    }

    auto bar = std::make_shared<Toolbar>(Rect{0, 0, kScreenSize.width, kBarHeight});
    std::weak_ptr<ViewController> weak = weak_from_this();
    bar->setItems({std::make_shared<BarButtonItem>(BarButtonSystemItem::FlexibleSpace),
        std::make_shared<BarButtonItem>(BarButtonSystemItem::Cancel, [weak] {
            if (auto self = std::static_pointer_cast<ImagePickerController>(weak.lock()))
                self->cancel();
        })});
    bar->addSubview(barTitle(m_sourceType == ImagePickerSourceType::SavedPhotosAlbum ? "Saved Photos" : "Photos"));
    root.addSubview(bar);
}

void ImagePickerController::loadCamera(View& root)
{
    root.setBackgroundColor(Paint::black());
    auto finder = std::make_shared<ImageView>(Rect{0, 0, kScreenSize.width, kScreenSize.height - 54});
    finder->setContentMode(ContentMode::ScaleAspectFill);
    finder->setClipsToBounds(true);
    Error error;
    if (auto picture = Image::fromFile(cameraPicture().string(), &error))
        finder->setImage(picture);
    else
        log("camera: cannot read %s: %s", cameraPicture().c_str(), error.localizedDescription().c_str());
    root.addSubview(finder);

    auto bar = std::make_shared<Toolbar>(Rect{0, kScreenSize.height - 54, kScreenSize.width, 54});
    bar->setBarStyle(BarStyle::Black);
    std::weak_ptr<ViewController> weak = weak_from_this();
    // Locks the weak pointer anew at each tap, so a button action that outlives the picker does
    // nothing.
    auto self = [weak] { return std::static_pointer_cast<ImagePickerController>(weak.lock()); };
    auto shutter = std::make_shared<BarButtonItem>("Take Photo", BarButtonItemStyle::Done, [self] {
        if (auto picker = self())
            picker->takePicture();
    });
    bar->setItems({std::make_shared<BarButtonItem>(BarButtonSystemItem::Cancel,
                       [self] {
                           if (auto picker = self())
                               picker->cancel();
                       }),
        std::make_shared<BarButtonItem>(BarButtonSystemItem::FlexibleSpace), shutter});
    root.addSubview(bar);
}

// Decodes the file and reports it. A file that cannot be read is only logged: the delegate hears
// nothing and the picker stays up, so the user can choose again or cancel. The minimum short side
// is read here, so it applies to the camera's picture too and may be changed after the view has
// loaded.
void ImagePickerController::finishWith(const std::filesystem::path& path)
{
    Error error;
    auto picture = Image::fromFile(path.string(), m_minimumPictureShortSide, &error);
    if (!picture) {
        // The file changed since the grid was made.
        log("image picker: cannot read %s: %s", path.c_str(), error.localizedDescription().c_str());
        return;
    }
    ImagePickerInfo info;
    info.originalImage = picture;
    // The delegate may drop the last outside reference to the picker during the call, and this one
    // keeps the object alive until the method returns.
    auto keepAlive = shared_from_this();
    if (m_delegate)
        m_delegate->imagePickerControllerDidFinishPickingMediaWithInfo(*this, info);
    else
        dismissViewControllerAnimated(true);
}

void ImagePickerController::pickPhotoAtIndex(size_t index)
{
    // An index past the end is ignored, as is any index before the library has loaded, when
    // m_files is empty.
    if (index < m_files.size())
        finishWith(m_files[index]);
}

void ImagePickerController::takePicture()
{
    // The camera is checked again because its picture may have gone since the viewfinder was made.
    if (m_sourceType == ImagePickerSourceType::Camera && isSourceTypeAvailable(ImagePickerSourceType::Camera))
        finishWith(cameraPicture());
}

void ImagePickerController::cancel()
{
    auto keepAlive = shared_from_this();
    if (m_delegate)
        m_delegate->imagePickerControllerDidCancel(*this);
    else
        dismissViewControllerAnimated(true);
}

} // namespace os
