/*
 * Walks one road through a re-creation, a new face and a deletion, checking what each reset clears
 * and what it leaves.
 */
#include "app/shell/FaceRoad.h"

#include <gtest/gtest.h>

namespace {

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

    // Mode and index are set again because startNewFace cleared both; otherwise the checks below
    // could not show that forgetGalleryPlace resets the index but keeps the mode.
    road.setSynthesisMode(FaceRoad::Recreate);
    road.setGalleryScrollIndex(2);
    road.forgetGalleryPlace();
    EXPECT_EQ(road.galleryScrollIndex(), -1);
    EXPECT_EQ(road.galleryScrollOffset(), (os::Point{0, 0}));
    EXPECT_EQ(road.synthesisMode(), FaceRoad::Recreate);
}

}
