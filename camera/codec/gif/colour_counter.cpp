/*
 * Counts colours in an open-addressing table of slots that map colour + 1 to an entry in colours_,
 * probed linearly under a power-of-two mask. It doubles once more than half full, and caches the
 * last colour looked up because runs of equal pixels are common. Clear must come before the Adds
 * of each block.
 */
#include "camera/codec/gif/colour_counter.h"

#include <algorithm>
#include <bit>

namespace gif {
namespace {

constexpr std::size_t kMinSlots = 1024;

}  // namespace

std::size_t ColourCounter::SlotOf(std::uint32_t colour) const {
  return static_cast<std::size_t>((colour * 2654435761u) ^ (colour >> 11)) & (slots_.size() - 1);
}

void ColourCounter::Clear(std::size_t pixels) {
  // Emptied slot by slot when few are taken: a large table left by a busy frame stays cheap.
  if (colours_.size() < slots_.size() / 16) {
    for (const CountedColour& counted : colours_) {
      std::size_t slot = SlotOf(counted.colour);
      while (slots_[slot].key != counted.colour + 1) slot = (slot + 1) & (slots_.size() - 1);
      slots_[slot].key = 0;
    }
  } else {
    std::fill(slots_.begin(), slots_.end(), Slot{0, 0});
  }
  // Room for a colour a pixel, up to the point where growing costs less than a table that big.
  const std::size_t wanted = std::bit_ceil(std::clamp<std::size_t>(2 * pixels, kMinSlots, std::size_t{1} << 16));
  if (slots_.size() < wanted) slots_.assign(wanted, Slot{0, 0});
  colours_.clear();
  // ~0u has its top byte set, so no 0x00RRGGBB colour matches the cache until a real lookup fills
  // it.
  lastColour_ = ~0u;
}

std::uint32_t ColourCounter::Add(std::uint32_t colour) {
  if (colour == lastColour_) {
    ++colours_[lastEntry_].count;
    return lastEntry_;
  }
  std::size_t slot = SlotOf(colour);
  while (slots_[slot].key != 0 && slots_[slot].key != colour + 1) slot = (slot + 1) & (slots_.size() - 1);
  if (slots_[slot].key == 0) {
    slots_[slot] = {colour + 1, static_cast<std::uint32_t>(colours_.size())};
    colours_.push_back({colour, 0, kNoIndex});
    // Grow rebuilds every slot, so the slot found here is stale; calling Add again finds the new
    // entry, still at count 0, and counts this pixel once.
    if (colours_.size() * 2 > slots_.size()) {
      Grow();
      return Add(colour);  // counted in the grown table
    }
  }
  lastColour_ = colour;
  lastEntry_ = slots_[slot].entry;
  ++colours_[lastEntry_].count;
  return lastEntry_;
}

void ColourCounter::Grow() {
  slots_.assign(slots_.size() * 2, Slot{0, 0});
  for (std::size_t i = 0; i < colours_.size(); ++i) {
    std::size_t slot = SlotOf(colours_[i].colour);
    while (slots_[slot].key != 0) slot = (slot + 1) & (slots_.size() - 1);
    slots_[slot] = {colours_[i].colour + 1, static_cast<std::uint32_t>(i)};
  }
  lastColour_ = ~0u;
}

CountedColour* ColourCounter::Find(std::uint32_t colour) {
  if (colour == lastColour_) return &colours_[lastEntry_];
  std::size_t slot = SlotOf(colour);
  while (slots_[slot].key != 0 && slots_[slot].key != colour + 1) slot = (slot + 1) & (slots_.size() - 1);
  if (slots_[slot].key == 0) return nullptr;
  lastColour_ = colour;
  lastEntry_ = slots_[slot].entry;
  return &colours_[lastEntry_];
}

}  // namespace gif
