#include "camera/codec/gif/lzw_coder.h"

#include <algorithm>
#include <stdexcept>

namespace gif {
namespace {

constexpr int kMaxCodeBits = 12;
constexpr std::uint32_t kTableCodes = 1u << kMaxCodeBits;
// Twice the codes a table can hold, so that probes stay short.
constexpr int kSlotBits = 13;
constexpr std::uint32_t kEmptySlot = ~0u;
constexpr std::size_t kMaxSubBlock = 255;

std::uint32_t SlotOf(std::uint32_t key) { return (key * 2654435761u) >> (32 - kSlotBits); }

// Packs codes least significant bit first into data sub-blocks, each led by its length.
class SubBlockWriter {
 public:
  explicit SubBlockWriter(std::vector<std::uint8_t>& out) : out_(out), lengthAt_(out.size()) { out_.push_back(0); }

  void Put(std::uint32_t code, int width) {
    bits_ |= static_cast<std::uint64_t>(code) << count_;
    count_ += width;
    while (count_ >= 8) {
      Byte(static_cast<std::uint8_t>(bits_));
      bits_ >>= 8;
      count_ -= 8;
    }
  }

  // Writes the last partial byte and the terminator.
  void Finish() {
    if (count_ > 0) Byte(static_cast<std::uint8_t>(bits_));
    const std::size_t filled = out_.size() - lengthAt_ - 1;
    out_[lengthAt_] = static_cast<std::uint8_t>(filled);
    if (filled > 0) out_.push_back(0);
  }

 private:
  void Byte(std::uint8_t byte) {
    if (out_.size() - lengthAt_ - 1 == kMaxSubBlock) {
      out_[lengthAt_] = static_cast<std::uint8_t>(kMaxSubBlock);
      lengthAt_ = out_.size();
      out_.push_back(0);
    }
    out_.push_back(byte);
  }

  std::vector<std::uint8_t>& out_;
  std::size_t lengthAt_;  // where the open sub-block's length goes
  std::uint64_t bits_ = 0;
  int count_ = 0;
};

}  // namespace

LzwCoder::LzwCoder() : slots_(std::size_t{1} << kSlotBits) {}

void LzwCoder::ClearTable() { std::fill(slots_.begin(), slots_.end(), kEmptySlot); }

void LzwCoder::Append(std::span<const std::uint8_t> indices, int bits, std::vector<std::uint8_t>& out) {
  if (indices.empty() || bits < 1 || bits > 8) throw std::invalid_argument("GIF: no pixels to code");
  // GIF's codes are at least 3 bits wide, so a 2-colour table still codes with a minimum of 2.
  const int minimumBits = std::max(2, bits);
  const std::uint32_t clearCode = 1u << minimumBits;
  const std::uint32_t firstFree = clearCode + 2;  // after the clear and end codes

  out.push_back(static_cast<std::uint8_t>(minimumBits));
  out.reserve(out.size() + indices.size() / 2 + 64);
  SubBlockWriter writer(out);
  int width = minimumBits + 1;
  std::uint32_t next = firstFree;
  ClearTable();
  writer.Put(clearCode, width);

  std::uint32_t prefix = indices[0];
  for (std::size_t i = 1; i < indices.size(); ++i) {
    const std::uint32_t key = prefix << 8 | indices[i];
    std::uint32_t slot = SlotOf(key);
    while (slots_[slot] != kEmptySlot && slots_[slot] >> kMaxCodeBits != key)
      slot = (slot + 1) & ((1u << kSlotBits) - 1);
    if (slots_[slot] != kEmptySlot) {
      prefix = slots_[slot] & (kTableCodes - 1);
      continue;
    }
    writer.Put(prefix, width);
    if (next < kTableCodes) {
      slots_[slot] = key << kMaxCodeBits | next;
      ++next;
      // The decoder adds this string one code later, and widens its codes once its next code no
      // longer fits: ours widen once `next` passes the same mark.
      if (next > (1u << width) && width < kMaxCodeBits) ++width;
    } else {
      writer.Put(clearCode, width);
      ClearTable();
      width = minimumBits + 1;
      next = firstFree;
    }
    prefix = indices[i];
  }
  writer.Put(prefix, width);
  // Reading that last code, the decoder adds its string and may widen before the end code.
  if (next == (1u << width) && width < kMaxCodeBits) ++width;
  writer.Put(clearCode + 1, width);
  writer.Finish();
}

}  // namespace gif
