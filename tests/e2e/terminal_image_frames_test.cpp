// SPDX-License-Identifier: MIT
// The terminal image encoders on the exercise's own pictures, decoded back independently.
#include <gtest/gtest.h>

#include "../platform/terminal_image_decoders.h"
#include "platform/terminal_image/kitty_encoder.h"
#include "platform/terminal_image/sixel_encoder.h"
#include "terminal_image_frames.h"

namespace grating {
namespace {

using exercise_pictures::ExercisePicture;

class ExercisePictures : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    pictures_ = new std::vector<ExercisePicture>{exercise_pictures::Overview(GRATING_BINARY_DIR),
                                                 exercise_pictures::GreenFilter(GRATING_BINARY_DIR)};
  }
  static void TearDownTestSuite() {
    delete pictures_;
    pictures_ = nullptr;
  }
  static const std::vector<ExercisePicture>& Pictures() { return *pictures_; }

 private:
  static std::vector<ExercisePicture>* pictures_;
};
std::vector<ExercisePicture>* ExercisePictures::pictures_ = nullptr;

// The pictures are the exercise's: the green band of order 1 at 0.3 m over the columns 417 to
// 419 in the overview and 417 to 418 in the filter's picture, the brown frame at row 50.
TEST_F(ExercisePictures, AreThePicturesOfTheExercise) {
  const Framebuffer& overview = Pictures()[0].frame;
  const Framebuffer& filter = Pictures()[1].frame;
  EXPECT_EQ(overview.At(417, 150), 2);
  EXPECT_EQ(overview.At(419, 150), 2);
  EXPECT_EQ(filter.At(418, 150), 2);
  EXPECT_EQ(filter.At(419, 150), 0);
  EXPECT_EQ(overview.At(200, 50), 6);
  EXPECT_EQ(filter.At(325, 300), 15);  // the ruler's axis
}

TEST_F(ExercisePictures, SixelDecodesBackToTheFramebuffer) {
  for (const ExercisePicture& picture : Pictures()) {
    SCOPED_TRACE(picture.name);
    const auto image = image_decoding::DecodeSixel(EncodeSixel(picture.frame, picture.palette));
    ASSERT_TRUE(image.has_value());
    image_decoding::ExpectSameFrame(picture.frame, *image, picture.palette);
  }
}

TEST_F(ExercisePictures, KittyDecodesBackExactly) {
  for (const ExercisePicture& picture : Pictures()) {
    SCOPED_TRACE(picture.name);
    const auto rgb =
        image_decoding::DecodeKittyTransmission(EncodeKitty(picture.frame, picture.palette, {}));
    ASSERT_TRUE(rgb.has_value());
    image_decoding::ExpectSameRgb(picture.frame, picture.palette, *rgb);
  }
}

}  // namespace
}  // namespace grating
