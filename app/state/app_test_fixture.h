/*
 * Gives each test its own temporary home and points the bundle variable into it, so code under
 * test finds only what the test has written. The constructor clears the shared state and the
 * payment queue once the home and variables are in place, and the destructor clears them again
 * while these still exist. The write helpers fill the bundle and should run before the code that
 * loads from it. WriteRecorder can be added in a test to see which files are written atomically.
 */
#pragma once

// A fresh application state for one test: an empty sandbox, a bundle of the
// test's own (item folders, store catalogue, sample face, thumbnail mask)
// and no process-wide state left from an earlier test.

#include "app/state/ZuTCommonParts.h"
#include "app/state/ZuTFileUtils.h"
#include "app/state/store_products.h"

#include "engine/synthesis/ZipArchive.h"
#include "os/data/TemporaryHome.h"
#include "os/data/atomic_file.h"
#include "os/data/property_list.h"
#include "os/graphics/BitmapContext.h"
#include "os/services/PaymentQueue.h"
#include "os/services/services_test_support.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

class AppStateTest : public ::testing::Test {
public:
    AppStateTest()
        : m_bundle("VESPERINE_BUNDLE", (m_home.path() / "bundle").string())
    {
        std::filesystem::create_directories(bundle());
        // The members are already initialised here, so anything read from now on sees the
        // temporary home and the test's variables.
        ZuTCommonParts::forgetSharedState();
        os::PaymentQueue::resetDefaultQueue();
    }
    ~AppStateTest() override
    {
        // Pending main-loop work runs first, while the home and the variables still exist;
        // otherwise it could reach into the next test.
        os::test::drainMainRunLoop();
        // Removes a hook the test may have left behind, which would otherwise act on the writes of
        // later tests.
        os::setAtomicWriteInterruption(nullptr);
        ZuTCommonParts::forgetSharedState();
        os::PaymentQueue::resetDefaultQueue();
    }

    std::filesystem::path bundle() const { return m_home.path() / "bundle"; }
    static std::string documents() { return ZuTFileUtils::docDirSlash(); }

    // Makes missing parent folders first. A failed ASSERT leaves only this helper: the test is
    // marked as failed but goes on running.
    void writeBundleFile(const std::string& relativePath, std::string_view bytes)
    {
        auto path = bundle() / relativePath;
        std::filesystem::create_directories(path.parent_path());
        ASSERT_TRUE(os::writeFileAtomically(path, bytes));
    }

    // hgitem_dll/<word><index, five digits>/price.txt
    void writeItem(const std::string& word, int index, std::string_view priceText)
    {
        char folder[64];
        // "sp" and 0 give "hgitem_dll/sp00000/price.txt". snprintf() cuts a longer result to fit
        // the buffer, so words must stay short.
        std::snprintf(folder, sizeof folder, "hgitem_dll/%s%05d/price.txt", word.c_str(), index);
        writeBundleFile(folder, priceText);
    }

    // A picture of width x height: each pixel's colour from its column and
    // row, opaque.
    static std::shared_ptr<os::Image> patternImage(int width, int height)
    {
        auto context = os::BitmapContext::create(width, height, os::PixelFormat::RGBA);
        uint8_t* pixels = context->data();
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Four bytes per pixel, with rows following each other without padding. The cast
                // makes the product size_t rather than int.
                uint8_t* pixel = pixels + (static_cast<size_t>(y) * width + x) * 4;
                pixel[0] = static_cast<uint8_t>(x);
                pixel[1] = static_cast<uint8_t>(y);
                // Red and green wrap at 256, so blue records which block of 256 the pixel is in.
                // Column 300, row 400 gives red 44, green 144 and blue 1 + 2 = 3, which keeps the
                // pixels of a 320 x 480 picture distinct.
                pixel[2] = static_cast<uint8_t>(x / 256 + 2 * (y / 256));
                pixel[3] = 255;
            }
        }
        return context->makeImage();
    }

    static std::string bytesOf(const std::vector<uint8_t>& data) { return std::string(data.begin(), data.end()); }

    // def_face.data.zip holding def_face.data, def_thumb.jpg (320 x 480) and
    // thumb_alpha.jpg (64 x 64, white inside an 8-pixel black frame).
    void writeSampleFace(std::string_view package = "sample face package bytes")
    {
        // The scratch folder lies beside the bundle, so the unpacked package never appears as a
        // bundle resource.
        auto scratch = m_home.path() / "scratch";
        std::filesystem::create_directories(scratch);
        ASSERT_TRUE(os::writeFileAtomically(scratch / "def_face.data", package));
        ZipArchive zip;
        ASSERT_TRUE(zip.CreateZipFile2((bundle() / "def_face.data.zip").string()));
        ASSERT_TRUE(zip.addFileToZip((scratch / "def_face.data").string(), "def_face.data"));
        // The archive has to be closed before anything reads it, since a zip's directory is
        // written at its end.
        ASSERT_TRUE(zip.CloseZipFile2());
        writeBundleFile("def_thumb.jpg", bytesOf(patternImage(320, 480)->jpegData(0.9)));
        auto mask = os::BitmapContext::create(64, 64, os::PixelFormat::RGBA);
        mask->fillRect(os::Rect(0, 0, 64, 64), os::Color{0, 0, 0, 1});
        // The white square runs from 8 to 56 in both directions, which leaves the 8-pixel frame.
        mask->fillRect(os::Rect(8, 8, 48, 48), os::Color{1, 1, 1, 1});
        writeBundleFile("thumb_alpha.jpg", bytesOf(mask->makeImage()->jpegData(1.0)));
    }

    // The store catalogue in the bundle's format, every product at $0.99.
    void writeCatalogue()
    {
        os::Array products;
        // Built from the application's own product table, so a product added there appears here as
        // well. Those with infinite spirits are the ones marked as not consumable.
        for (const StoreProductCredit& product : kStoreProducts) {
            products.push_back(
                os::Dictionary{{"ProductIdentifier", std::string(kStoreProductPrefix) + std::string(product.name)},
                    {"LocalizedTitle", os::Dictionary{{"en", std::string(product.name)}}}, {"Price", "0.99"},
                    {"PriceLocale", "en_US@currency=USD"}, {"CurrencySymbol", "$"},
                    {"Consumable", !product.infiniteSpirits}});
        }
        ASSERT_TRUE(os::writePropertyList(bundle() / os::StoreCatalogueFileName,
            os::Dictionary{{"Products", std::move(products)}}, os::PropertyListFormat::Xml));
    }

    // A missing or unreadable file gives an empty Value, so a comparison in the test fails instead
    // of an empty result being dereferenced.
    static os::Value readPlist(const std::string& path)
    {
        auto value = os::readPropertyList(path);
        return value ? *value : os::Value();
    }

    // Must stay declared before m_bundle, whose initialiser uses its path. Members are destroyed
    // in reverse order, so the variables are restored before the home goes.
    os::TemporaryHome m_home;
    os::test::EnvironmentVariable m_bundle;
    // nullopt unsets a variable for the length of the test, so a setting in the developer's
    // environment cannot change the result.
    os::test::EnvironmentVariable m_schemes{"VESPERINE_INSTALLED_URL_SCHEMES", std::nullopt};
    os::test::EnvironmentVariable m_canPay{"VESPERINE_STORE_CAN_MAKE_PAYMENTS", std::nullopt};
    os::test::EnvironmentVariable m_answer{"VESPERINE_STORE_PURCHASE_ANSWER", std::nullopt};
};

// Records the files written atomically while it lives (the writes go on).
class WriteRecorder {
public:
    // The hook holds a pointer to this object, so a recorder must stay where it was created.
    // Returning true lets the write go on.
    WriteRecorder()
    {
        os::setAtomicWriteInterruption([this](const std::filesystem::path& target) {
            written.push_back(target.filename().string());
            return true;
        });
    }
    ~WriteRecorder() { os::setAtomicWriteInterruption(nullptr); }
    std::vector<std::string> written;
};
