#pragma once
// A block's colour table, made from the block's own colours: all of them when they fit (the block
// is then lossless), else the frequent ones exactly (flat areas, text, the parts of a user
// interface) and the rest reduced by splitting the colour space where its variance is largest.
#include <cstdint>
#include <vector>

#include "camera/codec/gif/colour_counter.h"

namespace gif {

class PaletteBuilder {
 public:
  // Fills `palette` with at most `maxColours` colours (1..256) for the colours in `counter`, and
  // sets the index of every counted colour that is in it exactly. True when all of them are.
  bool Build(ColourCounter& counter, int maxColours, std::vector<std::uint32_t>& palette);

 private:
  struct Weighted {
    std::uint32_t colour;
    std::uint32_t count;
  };
  // Colours that pixels round to but which the table holds only approximately.
  void Quantise(std::vector<Weighted>& colours, int boxes, std::vector<std::uint32_t>& palette);

  std::vector<std::uint32_t> order_;
  std::vector<Weighted> rest_;
  std::vector<Weighted> merged_;
};

}  // namespace gif
