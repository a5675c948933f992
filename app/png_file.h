#pragma once
#include <cstdint>
#include <vector>

#include "app/still_image.h"

namespace app {

// A lossless PNG of the still, encoded with libpng: 8-bit RGB from true-colour stills (5-5-5
// widened the way BMP readers widen it, with an sBIT chunk saying 5 bits are significant), a
// palette PNG with the still's palette from 8-bit stills. Throws std::runtime_error with libpng's
// message when encoding fails.
std::vector<std::uint8_t> EncodePng(const StillImage& image);

}  // namespace app
