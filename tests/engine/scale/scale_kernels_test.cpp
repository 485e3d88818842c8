#include "engine/scale/scale_kernels.h"

#include <gtest/gtest.h>

TEST(ScaleKernels, PrintedValues) {
  EXPECT_EQ(Kernel_Lanczos3(0.0), 1.0);
  EXPECT_EQ(Kernel_Mitchell(0.0), 0.8888888888888888);
  EXPECT_EQ(Kernel_Spline36(1.0), 0.0);
  EXPECT_EQ(Kernel_Triangle(1.0), 0.0);
  EXPECT_EQ(Kernel_Triangle(-0.25), 0.75);
  // Outside the supports every kernel is zero, and all are even functions.
  EXPECT_EQ(Kernel_Mitchell(2.0001), 0.0);
  EXPECT_NE(Kernel_Lanczos3(2.5), 0.0);
  for (double x : {3.0, 4.5})
    EXPECT_EQ(Kernel_Mitchell(x) + Kernel_Lanczos3(x) + Kernel_Spline36(x), 0.0) << x;
  for (double x : {0.3, 1.2, 2.7}) {
    EXPECT_EQ(Kernel_Mitchell(x), Kernel_Mitchell(-x));
    EXPECT_EQ(Kernel_Lanczos3(x), Kernel_Lanczos3(-x));
    EXPECT_EQ(Kernel_Spline36(x), Kernel_Spline36(-x));
  }
  // The Mitchell pieces meet at 1 and vanish at 2.
  EXPECT_NEAR(Kernel_Mitchell(1.0), Kernel_Mitchell(0.9999999999), 1e-9);
  EXPECT_NEAR(Kernel_Mitchell(2.0), 0.0, 1e-12);
  // Lanczos near zero uses the series, and crosses zero at the integers.
  EXPECT_NEAR(Kernel_Lanczos3(1e-6), 1.0, 1e-11);
  EXPECT_NEAR(Kernel_Lanczos3(1.0), 0.0, 1e-9);
}

TEST(ScaleKernels, CodesChooseKernelAndSupport) {
  // Codes 0 and 2 share one kernel, and codes outside the known range, here 9 and -1, fall back to
  // the triangle.
  struct { int code; ScaleKernelFn fn; double support; } rows[] = {
      {0, Kernel_Mitchell, 2}, {2, Kernel_Mitchell, 2}, {1, Kernel_Triangle, 1},
      {3, Kernel_Lanczos3, 3}, {4, Kernel_Spline36, 3}, {9, Kernel_Triangle, 1},
      {-1, Kernel_Triangle, 1},
  };
  for (const auto& r : rows) {
    ScaleKernelChoice c = ScaleKernel_ForCode(r.code);
    EXPECT_EQ(c.kernel, r.fn) << r.code;
    EXPECT_EQ(c.support, r.support) << r.code;
  }
}

TEST(ScaleKernels, VerticalShapingFollowsTheHeightRatio) {
  // Crop height, target height, and the expected shape, width and support. The width is the ratio
  // of the heights, capped at 1: 720 / 1080 gives 2/3, and half of that widens the support from 2
  // to 2 + 1/3.
  struct { unsigned ch, th; int shape; double d, support; } rows[] = {
      {1080, 720, 3, 1.0, 2.0 + 0.5 - 1e-7},        // shrinking
      {480, 1080, 0, 480.0 / 1080, 2.0 - 1e-7},      // growing by more than 2
      {720, 1080, 3, 720.0 / 1080, 2.0 + 1.0 / 3 - 1e-7},  // growing by 1.5
      {540, 1080, 0, 0.5, 2.0 - 1e-7},               // exactly 2: plain
  };
  for (const auto& r : rows) {
    ScaleKernelPair pair;
    // The first code selects the horizontal kernel and the second the vertical one; just the
    // vertical one is shaped.
    ScaleKernel_Setup(&pair, 3, 2, r.ch, r.th);
    EXPECT_EQ(pair.horizontal, Kernel_Lanczos3);
    EXPECT_EQ(pair.horizontalSupport, 3.0);
    EXPECT_EQ(pair.shape, r.shape) << r.ch << "->" << r.th;
    EXPECT_DOUBLE_EQ(pair.shapeWidth, r.d);
    EXPECT_NEAR(pair.verticalSupport, r.support, 1e-12);
    const double x = 0.3;
    // Shape 3 averages two copies of the kernel set half a width to either side. With a width of
    // 1, position 0.3 reads it at -0.2 and 0.8.
    const double expect = r.shape == 3 ? 0.5 * Kernel_Mitchell(x - r.d / 2) + 0.5 * Kernel_Mitchell(x + r.d / 2)
                                       : Kernel_Mitchell(x);
    EXPECT_DOUBLE_EQ(ScaleKernel_EvalShaped(x, &pair), expect);
    EXPECT_EQ(ScaleKernel_Eval(x, &pair), Kernel_Lanczos3(x));
  }
}

// Taking each output sample half a source pixel up and left: the kernels are
// evaluated that much further along, in their own units (a shrinking axis
// divides by its stretch), with the supports widened to match; an axis of
// unchanged size keeps its plain kernel.
TEST(ScaleKernels, MovedCentreShiftsBothKernels) {
  struct {
    unsigned cw, tw, ch, th;
    int shape;
    double hshift, vshift, hsupport, vsupport;
  } rows[] = {
      {720, 720, 540, 540, 0, 0.5, 0.5, 3.5, 2.5 - 1e-7},
      {720, 1080, 540, 810, 3, 0.5, 0.5, 3.5, 2.0 + 1.0 / 3 + 0.5 - 1e-7},
      {1080, 720, 810, 540, 3, 1.0 / 3, 1.0 / 3, 3.0 + 1.0 / 3, 2.5 + 1.0 / 3 - 1e-7},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(testing::Message() << r.cw << "x" << r.ch << "->" << r.tw << "x" << r.th);
    ScaleKernelPair pair;
    ScaleKernel_Setup(&pair, 3, 2, r.ch, r.th);
    ScaleKernelPair plain = pair;
    ScaleKernel_MoveCentre(&pair, -0.5, r.cw, r.tw, r.ch, r.th);
    EXPECT_EQ(pair.shape, r.shape);
    EXPECT_NEAR(pair.horizontalSupport, r.hsupport, 1e-12);
    EXPECT_NEAR(pair.verticalSupport, r.vsupport, 1e-12);
    for (double x : {-1.7, -0.5, 0.0, 0.3, 2.2}) {
      EXPECT_DOUBLE_EQ(ScaleKernel_Eval(x, &pair), Kernel_Lanczos3(x + r.hshift)) << x;
      plain.shape = r.shape;
      EXPECT_DOUBLE_EQ(ScaleKernel_EvalShaped(x, &pair), ScaleKernel_EvalShaped(x + r.vshift, &plain))
          << x;
    }
  }
}
