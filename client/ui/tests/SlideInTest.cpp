#include "ui/SlideIn.h"

#include <gtest/gtest.h>

namespace kembo::client {
namespace {

TEST(SlideIn, RestsAtTheBottomRightAndGrowsUpwardsInThreePixelSteps)
{
    const QRect workArea(0, 0, 1280, 1000);
    const QRect resting = SlideIn::restingPlace(workArea, QSize(183, 197));
    EXPECT_EQ(resting, QRect(1280 - 183 - 3, 1000 - 113, 183, 197));
    const SlideIn slide(workArea, resting);
    EXPECT_EQ(slide.frames(), 66); // heights 0, 3, ..., 195
    const std::pair<int, QRect> steps[] = {
        {0, QRect(1086, 992, 183, 0)},
        {1, QRect(1086, 989, 183, 3)},
        {2, QRect(1086, 986, 183, 6)},
        {10, QRect(1086, 962, 183, 30)},
        {65, QRect(1086, 797, 183, 195)},
    };
    for (const auto& [n, frame] : steps)
        EXPECT_EQ(slide.frame(n), frame) << n;
}

TEST(SlideIn, FollowsAWorkAreaThatDoesNotStartAtTheOrigin)
{
    const QRect workArea(100, 40, 800, 600); // a panel on the left and at the top
    const QRect resting = SlideIn::restingPlace(workArea, QSize(183, 9));
    EXPECT_EQ(resting.topLeft(), QPoint(900 - 186, 640 - 113));
    const SlideIn slide(workArea, resting);
    EXPECT_EQ(slide.frames(), 4); // 0, 3, 6, 9: the full height is reached exactly
    EXPECT_EQ(slide.frame(3), QRect(900 - 186 - 8, 632 - 9, 183, 9));
}

} // namespace
} // namespace kembo::client
