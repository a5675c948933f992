#pragma once
// A busy 640x480 region of a 1080p desktop (bench/msvc1's scene): the lower part of a document,
// the top of a photo, and a window dragged to and fro across them, while a line is typed into the
// document, a caret blinks and a progress bar fills. Every frame changes something.
#include <cstdint>
#include <vector>

#include "bench/msvc1/screen_scene.h"

class BusyRegion {
 public:
  static constexpr int kWidth = 640, kHeight = 480;

  BusyRegion();
  // Frame `index` as B,G,R,x rows, top row first, no padding.
  void RenderFrame(int index, std::vector<std::uint8_t>& bgrx) const;

 private:
  ScreenScene screen_;
};
