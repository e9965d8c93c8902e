#include "app/shell/FaceRoad.h"

#include <gtest/gtest.h>

namespace {

TEST(FaceRoad, ProgressCodesSetTheirValuesAndOnlyMinusOneMeansNoFace)
{
    struct Case {
        int32_t code;
        float progress; // after 0.5 was set
        bool noFace;
    };
    const Case cases[] = {
        {1, 0.3f, false},
        {2, 0.5f, false},
        {3, 0.7f, false},
        {4, 0.8f, false},
        {5, 0.95f, false},
        {0, 0.5f, false},
        {6, 0.5f, false},
        {-1, 0.5f, true},
        {-2, 0.5f, false},
    };
    for (const Case& c : cases) {
        FaceRoad road;
        road.takeProgressCode(2);
        EXPECT_EQ(road.takeProgressCode(c.code), c.noFace) << c.code;
        EXPECT_EQ(road.progressValue(), c.progress) << c.code;
        road.resetProgress();
        EXPECT_EQ(road.progressValue(), 0);
    }
}

TEST(FaceRoad, ANewFaceAndADeletedFaceForgetTheGalleryPlace)
{
    FaceRoad road;
    EXPECT_EQ(road.galleryScrollIndex(), -1);
    road.setSynthesisMode(FaceRoad::Recreate);
    road.setGalleryScrollIndex(3);
    road.setCurrentFaceIndex(3);

    road.startNewFace({0, 120});
    EXPECT_EQ(road.synthesisMode(), FaceRoad::NewFace);
    EXPECT_EQ(road.galleryScrollIndex(), -1);
    EXPECT_EQ(road.galleryScrollOffset(), (os::Point{0, 120}));
    EXPECT_EQ(road.currentFaceIndex(), 3) << "the face on display is not the road's to change here";

    road.setSynthesisMode(FaceRoad::Recreate);
    road.setGalleryScrollIndex(2);
    road.forgetGalleryPlace();
    EXPECT_EQ(road.galleryScrollIndex(), -1);
    EXPECT_EQ(road.galleryScrollOffset(), (os::Point{0, 0}));
    EXPECT_EQ(road.synthesisMode(), FaceRoad::Recreate);
}

}
