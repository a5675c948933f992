#include "camera/codec/gif_frame_encoder.h"

#include <array>
#include <cstring>
#include <exception>
#include <optional>
#include <vector>

#include "camera/codec/gif/frame_coder.h"
#include "camera/codec/own_frame_encoder.h"

namespace codec {
namespace {

// Blocks hold indices into colour tables of up to 256 entries.
constexpr int kCodedBitsPerSample = 8;

class GifFrameEncoder final : public FrameEncoder {
 public:
  explicit GifFrameEncoder(const EncoderSetup& setup) : input_(setup.input), coder_(input_.width, input_.height) {}

  // Frame n goes into pictures_[n % 2]: the next frame's Load fills one while Code reads the other.
  bool Load(const std::uint8_t* dibBits) override {
    if (!dibBits) return false;
    try {
      std::vector<std::uint8_t>& picture = pictures_[loads_++ % 2];
      if (input_.bitsPerPixel == 32) {
        picture.assign(dibBits, dibBits + input_.ImageSize());  // rows of 32 bits need no padding
      } else {
        WidenTo32Bits(input_, dibBits, picture);
      }
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }

  bool Code(bool keyFrame, EncodedFrame& out) override {
    try {
      const std::vector<std::uint8_t>& picture = pictures_[codes_++ % 2];
      // The DIB's rows are bottom first: the coder walks them from the last up.
      const std::ptrdiff_t rowBytes = static_cast<std::ptrdiff_t>(input_.width) * 4;
      const std::uint8_t* top = picture.data() + rowBytes * (input_.height - 1);
      out.keyFrame = coder_.Code(top, -rowBytes, keyFrame, block_);
      out.bytes = block_;
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }

  int BitsPerCodedSample() const override { return kCodedBitsPerSample; }

 private:
  DibFormat input_;
  gif::FrameCoder coder_;
  // Load and Code each keep their own count, as they may run on two threads at once.
  std::array<std::vector<std::uint8_t>, 2> pictures_;
  unsigned loads_ = 0, codes_ = 0;
  std::vector<std::uint8_t> block_;
};

}  // namespace

std::unique_ptr<FrameEncoder> MakeGifEncoder(const CompressorEntry&, const EncoderSetup& setup) {
  return MakeOwnEncoder<GifFrameEncoder, gif::FrameCoder>(setup);
}

}  // namespace codec
