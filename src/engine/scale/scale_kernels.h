// Resampling kernels of the scaling stages, and the callbacks through which
// the resampler evaluates them while it builds its coefficient tables.
#pragma once

// Each kernel is a function of the distance x from the output sample, in
// source pixels scaled to the kernel's own units.
double Kernel_Triangle(double x);
double Kernel_Mitchell(double x);  // Mitchell-Netravali, B = C = 1/3
double Kernel_Lanczos3(double x);
double Kernel_Spline36(double x);

typedef double (*ScaleKernelFn)(double x);

// The kernel and its support for a configured kernel code: 1 bilinear,
// 2 bicubic, 3 lanczos, 4 spline36; 0 (none named) is bicubic too.
struct ScaleKernelChoice {
  ScaleKernelFn kernel;
  double support;
};
ScaleKernelChoice ScaleKernel_ForCode(int code);

// Context of the two callbacks. It only lives while the resampler is created.
struct ScaleKernelPair {
  ScaleKernelFn horizontal;
  ScaleKernelFn vertical;
  double horizontalSupport;
  double verticalSupport;  // of the shaped vertical kernel, as handed on
  int shape;               // 0 plain, 3 two-point average
  double shapeWidth;       // d, the distance between the two averaged points
  // Where each kernel is centred, in its own units, off the output sample's
  // position (0 but for pictures that are moved while scaled).
  double horizontalShift;
  double verticalShift;
};

// Fills the pair for a source height ch scaled to th with the given codes.
// Shrinking, or growing by less than 2, averages the vertical kernel over two
// points d = min(1, ch / th) apart, which keeps interlaced detail from aliasing.
void ScaleKernel_Setup(ScaleKernelPair* pair, int horizontalCode, int verticalCode,
                       unsigned sourceHeight, unsigned targetHeight);

// Moves the point the kernels are centred on by `shift` source pixels on both
// axes (negative: up and left) for a source of cw x ch scaled to tw x th,
// widening the supports to match. An axis that keeps its size is filtered
// only for the move, with its plain kernel.
void ScaleKernel_MoveCentre(ScaleKernelPair* pair, double shift, unsigned cw, unsigned tw,
                            unsigned ch, unsigned th);

double ScaleKernel_Eval(double x, void* pair);
double ScaleKernel_EvalShaped(double x, void* pair);
