#include "camera/codec/gif/palette_builder.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace gif {
namespace {

// A colour is kept exactly when it covers at least this share of the block's pixels (and at
// least kMinKeptCount of them), up to half the table: the rest goes to what is left.
constexpr std::uint64_t kKeptShareDivisor = 512;
constexpr std::uint32_t kMinKeptCount = 4;
// Above this many distinct colours, the variance splits run on 5-5-5 cells of them.
constexpr std::size_t kMaxSplitInputs = 32768;

int Channel(std::uint32_t colour, std::size_t axis) { return static_cast<int>((colour >> (16 - 8 * axis)) & 0xFF); }

// A box of the colour space: a run of `colours` with their statistics.
struct Box {
  std::size_t begin, end;
  double count = 0;
  std::array<double, 3> sum{}, sumSquares{};

  double Error(std::size_t axis) const { return count > 0 ? sumSquares[axis] - sum[axis] * sum[axis] / count : 0; }
  double Error() const { return Error(0) + Error(1) + Error(2); }
  std::uint32_t Mean() const {
    std::uint32_t colour = 0;
    for (std::size_t axis = 0; axis < 3; ++axis)
      colour = colour << 8 | static_cast<std::uint32_t>(std::lround(std::clamp(sum[axis] / count, 0.0, 255.0)));
    return colour;
  }
};

template <typename Weighted>
Box MakeBox(const std::vector<Weighted>& colours, std::size_t begin, std::size_t end) {
  Box box{begin, end};
  for (std::size_t i = begin; i < end; ++i) {
    const double weight = colours[i].count;
    box.count += weight;
    for (std::size_t axis = 0; axis < 3; ++axis) {
      const double value = Channel(colours[i].colour, axis);
      box.sum[axis] += weight * value;
      box.sumSquares[axis] += weight * value * value;
    }
  }
  return box;
}

// The value on `axis` that splits `box` into the two parts of least summed error along it (values
// up to and including it go left); -1 when the box has one value there.
template <typename Weighted>
int BestCut(const std::vector<Weighted>& colours, const Box& box, std::size_t axis) {
  std::array<double, 256> weight{}, sum{}, squares{};
  for (std::size_t i = box.begin; i < box.end; ++i) {
    const int value = Channel(colours[i].colour, axis);
    const double w = colours[i].count;
    weight[static_cast<std::size_t>(value)] += w;
    sum[static_cast<std::size_t>(value)] += w * value;
    squares[static_cast<std::size_t>(value)] += w * value * value;
  }
  double leftWeight = 0, leftSum = 0, leftSquares = 0;
  double best = box.Error(axis);
  int cut = -1;
  for (std::size_t value = 0; value < 255; ++value) {
    leftWeight += weight[value];
    leftSum += sum[value];
    leftSquares += squares[value];
    const double rightWeight = box.count - leftWeight;
    if (leftWeight <= 0 || rightWeight <= 0) continue;
    const double rightSum = box.sum[axis] - leftSum;
    const double error = leftSquares - leftSum * leftSum / leftWeight + (box.sumSquares[axis] - leftSquares) -
                         rightSum * rightSum / rightWeight;
    if (error < best) {
      best = error;
      cut = static_cast<int>(value);
    }
  }
  return cut;
}

}  // namespace

bool PaletteBuilder::Build(ColourCounter& counter, int maxColours, std::vector<std::uint32_t>& palette) {
  palette.clear();
  const std::span<CountedColour> counted = counter.Colours();
  if (counted.size() <= static_cast<std::size_t>(maxColours)) {
    for (CountedColour& colour : counted) {
      colour.index = static_cast<int>(palette.size());
      palette.push_back(colour.colour);
    }
    return true;
  }

  // The most frequent colours first, up to half the table.
  std::uint64_t pixels = 0;
  for (const CountedColour& colour : counted) pixels += colour.count;
  const std::uint32_t keptCount =
      std::max<std::uint32_t>(kMinKeptCount, static_cast<std::uint32_t>(pixels / kKeptShareDivisor));
  const std::size_t maxKept = static_cast<std::size_t>(maxColours) / 2;
  order_.resize(counted.size());
  for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<std::uint32_t>(i);
  auto moreFrequent = [&](std::uint32_t a, std::uint32_t b) { return counted[a].count > counted[b].count; };
  std::partial_sort(order_.begin(), order_.begin() + static_cast<std::ptrdiff_t>(maxKept), order_.end(), moreFrequent);
  for (CountedColour& colour : counted) colour.index = kNoIndex;
  for (std::size_t i = 0; i < maxKept && counted[order_[i]].count >= keptCount; ++i) {
    counted[order_[i]].index = static_cast<int>(palette.size());
    palette.push_back(counted[order_[i]].colour);
  }

  rest_.clear();
  for (const CountedColour& colour : counted)
    if (colour.index == kNoIndex) rest_.push_back({colour.colour, colour.count});
  Quantise(rest_, maxColours - static_cast<int>(palette.size()), palette);

  // Pixels of a colour the splits happened to land on need no dithering either.
  for (std::size_t i = 0; i < palette.size(); ++i) {
    CountedColour* colour = counter.Find(palette[i]);
    if (colour && colour->index == kNoIndex) colour->index = static_cast<int>(i);
  }
  return false;
}

void PaletteBuilder::Quantise(std::vector<Weighted>& colours, int boxes, std::vector<std::uint32_t>& palette) {
  std::vector<Weighted>* inputs = &colours;
  if (colours.size() > kMaxSplitInputs) {
    // Many distinct colours (a photograph, noise): cells of 5 bits a channel, each at its mean.
    std::vector<std::array<std::uint64_t, 4>> cells(std::size_t{1} << 15);
    for (const Weighted& colour : colours) {
      const std::uint32_t c = colour.colour;
      auto& cell = cells[(c >> 9 & 0x7C00) | (c >> 6 & 0x03E0) | (c >> 3 & 0x001F)];
      cell[0] += colour.count;
      for (std::size_t axis = 0; axis < 3; ++axis)
        cell[axis + 1] += std::uint64_t{colour.count} * static_cast<std::uint64_t>(Channel(c, axis));
    }
    merged_.clear();
    for (const auto& cell : cells) {
      if (cell[0] == 0) continue;
      std::uint32_t mean = 0;
      for (std::size_t axis = 1; axis <= 3; ++axis)
        mean = mean << 8 | static_cast<std::uint32_t>((cell[axis] + cell[0] / 2) / cell[0]);
      merged_.push_back({mean, static_cast<std::uint32_t>(std::min<std::uint64_t>(cell[0], ~0u))});
    }
    inputs = &merged_;
  }
  std::vector<Weighted>& in = *inputs;
  if (in.empty() || boxes <= 0) return;

  std::vector<Box> split{MakeBox(in, 0, in.size())};
  std::vector<double> errors{split[0].Error()};
  while (static_cast<int>(split.size()) < boxes) {
    const auto worst = std::max_element(errors.begin(), errors.end());
    if (*worst <= 0) break;
    const std::size_t at = static_cast<std::size_t>(worst - errors.begin());
    const Box box = split[at];
    std::size_t axis = 0;
    for (std::size_t a = 1; a < 3; ++a)
      if (box.Error(a) > box.Error(axis)) axis = a;
    const int cut = BestCut(in, box, axis);
    if (cut < 0) {
      *worst = 0;  // nothing to split along its widest axis
      continue;
    }
    const auto middle = std::partition(in.begin() + static_cast<std::ptrdiff_t>(box.begin),
                                       in.begin() + static_cast<std::ptrdiff_t>(box.end),
                                       [&](const Weighted& c) { return Channel(c.colour, axis) <= cut; });
    const std::size_t middleAt = static_cast<std::size_t>(middle - in.begin());
    split[at] = MakeBox(in, box.begin, middleAt);
    errors[at] = split[at].Error();
    split.push_back(MakeBox(in, middleAt, box.end));
    errors.push_back(split.back().Error());
  }
  for (const Box& box : split) palette.push_back(box.Mean());
}

}  // namespace gif
