// The records shared with the filter keep their layout word for word.
#include <gtest/gtest.h>

#include <cstddef>

#include "engine/kvproc.h"

// A failure here stops the build: the filter reads the same bytes, so a moved field must change on
// both sides together.
static_assert(sizeof(VideoFormat) == 56, "");
static_assert(offsetof(VideoFormat, palette) == 12, "");
static_assert(offsetof(VideoFormat, startTime) == 32, "");
static_assert(offsetof(VideoFormat, fieldOrder) == 40, "");
static_assert(offsetof(VideoFormat, parX) == 48, "");
static_assert(sizeof(ProcessingConfig) == 88, "");
static_assert(offsetof(ProcessingConfig, quality) == 24, "");
static_assert(offsetof(ProcessingConfig, borderOn) == 64, "");
static_assert(offsetof(ProcessingConfig, borderColor) == 68, "");
static_assert(offsetof(ProcessingConfig, zoom) == 72, "");
static_assert(offsetof(ProcessingConfig, frcMethod) == 80, "");
static_assert(sizeof(EngineOptions) == 16, "");
static_assert(offsetof(EngineOptions, stageFlags) == 12, "");
// Four function pointers and the user pointer make 20 bytes only with 4-byte pointers, so this
// file compiles for 32-bit targets only.
static_assert(sizeof(EngineCallbacks) == 20, "");
static_assert(offsetof(EngineCallbacks, user) == 16, "");
static_assert(sizeof(BufferDescriptor) == 64, "");
// The sample pointer, three plane pointers and two pitches fill the first 24 bytes.
static_assert(offsetof(BufferDescriptor, flags) == 24, "");
static_assert(offsetof(BufferDescriptor, startTime) == 32, "");
static_assert(offsetof(BufferDescriptor, duration) == 40, "");
static_assert(offsetof(BufferDescriptor, rectX) == 48, "");

TEST(EngineDefaults, AllFourCountsAreTwo) {
  EXPECT_EQ(-1, Kvproc_GetDefaults(nullptr));
  // Starting from zeros shows that each 2 below was written by the call.
  EngineBufferCounts counts = {0, 0, 0, 0};
  ASSERT_EQ(0, Kvproc_GetDefaults(&counts));
  EXPECT_EQ(2, counts.inputMin);
  EXPECT_EQ(2, counts.inputWanted);
  EXPECT_EQ(2, counts.outputMin);
  EXPECT_EQ(2, counts.outputWanted);
}

TEST(EngineDefaults, NullHandleIsAcceptedEverywhere) {
  VideoFormat f = {};
  BufferDescriptor d = {};
  // A missing handle gives -1, distinct from the -2 that a live engine returns for a bad format.
  EXPECT_EQ(-1, Kvproc_SetOutput(nullptr, &f, nullptr));
  EXPECT_EQ(-1, Kvproc_SetInputFormat(nullptr, &f));
  EXPECT_EQ(-1, Kvproc_Receive(nullptr, &d));
  // These calls return nothing, so the check is that they come back without crashing. EngineHandle
  // relies on this for Destroy when creation failed.
  Kvproc_BeginFlush(nullptr);
  Kvproc_EndFlush(nullptr);
  Kvproc_Reset(nullptr);
  Kvproc_Drain(nullptr);
  Kvproc_Destroy(nullptr);
  EXPECT_EQ(nullptr, Kvproc_Create(nullptr, nullptr));
}
