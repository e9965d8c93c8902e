#pragma once

// The second half of the road of a face through the root: the confirmed
// points go back to the synthesis, the finished package is stored among the
// saved faces (or replaces a re-created face's package) on the synthesis
// worker thread, and the display opens the face. A saved face is re-created
// from its editing copy through the re-create screen. Main thread, but for
// the synthesis's messages.
//
// A part of the root controller (ZuTViewController.h lists them), above
// RootPhotoIntake.

#include "app/shell/RootPhotoIntake.h"

#include <array>
#include <string>
#include <string_view>

class RootFaceMaking : public RootPhotoIntake {
public:
    // The suffix of a face's own files in Documents.
    static constexpr std::string_view kFaceFileSuffix = "_nv120917";

    using RootPhotoIntake::RootPhotoIntake;

    void editViewControllerDone() override;
    void editViewControllerDidCancel() override;

    // The synthesis's answers (worker thread).
    void synthesisProcessDidSucceed(LocalSynthesis& synthesis, const std::string& facePath,
        const std::string& thumbnailPath, const os::Value& info) override;
    void synthesisProcessDidSucceedAfterUI(LocalSynthesis& synthesis, const std::string& facePath,
        const std::string& thumbnailPath, const os::Value& info) override;
    void synthesisProcessDidCancelled(LocalSynthesis& synthesis) override;

    // The display hand-off.
    void displayWithGeneratedData();
    // `facePath` without extension; `fresh` when it was just made.
    void displayWithFileSuffix(const std::string& facePath, bool fresh, int animationMode);
    void displayWithIndex(int index, int animationMode);
    void ZuTGalleryViewControllerSelected(int index) override;

    // Re-creating a saved face.
    bool ZuTDisplayViewEditCurrentFace() override;
    void ZuTModViewControllerDone(const std::array<float, 8>& values) override;
    void ZuTModViewControllerCancel() override;

private:
    // Moves the synthesis's package into Documents as `base` + ".data" (over
    // the old one at once, never a part of it); false with the error when
    // it cannot be written there, the package then removed from tmp.
    static bool storePackage(const std::string& packagePath, const std::string& base, os::Error* error);
    void storeNewFace(const std::string& packagePath, const std::string& thumbnailPath);
    void storeRecreatedFace(const std::string& packagePath, const std::string& thumbnailPath);
    // A synthesis whose package could not be stored: no face, back home,
    // with an alert naming the cause.
    void faceNotStored(const os::Error& error);
    // The alert's message for a face that could not be stored.
    static std::string faceNotStoredMessage(const os::Error& error);
    void deletePlateCaches(const std::string& facePath);
};
