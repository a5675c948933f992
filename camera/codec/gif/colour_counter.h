#pragma once
// The distinct colours of a block's pixels, each with how often it occurs and its index in the
// block's colour table once that is built: a hash table sized for the pixels it is given.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace gif {

inline constexpr int kNoIndex = -1;

struct CountedColour {
  std::uint32_t colour;  // 0x00RRGGBB
  std::uint32_t count;
  int index;  // in the colour table, when the colour is there exactly; kNoIndex otherwise
};

class ColourCounter {
 public:
  // Forgets every colour; up to `pixels` may be added before the next Clear.
  void Clear(std::size_t pixels);
  // Counts one pixel of `colour`; its entry's place in Colours().
  std::uint32_t Add(std::uint32_t colour);

  std::size_t Size() const { return colours_.size(); }
  std::span<CountedColour> Colours() { return colours_; }
  std::span<const CountedColour> Colours() const { return colours_; }
  // The colour's entry, or nullptr when it was not added.
  CountedColour* Find(std::uint32_t colour);

 private:
  struct Slot {
    std::uint32_t key;    // colour + 1; 0 when free
    std::uint32_t entry;  // into colours_
  };
  std::size_t SlotOf(std::uint32_t colour) const;
  void Grow();

  std::vector<Slot> slots_;  // a power of two, at most half full
  std::vector<CountedColour> colours_;
  // Screens repeat the pixel before more often than not.
  std::uint32_t lastColour_ = ~0u;
  std::uint32_t lastEntry_ = 0;
};

}  // namespace gif
