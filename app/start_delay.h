#pragma once
// The start delay: seconds counted down before a still or a recording starts, so that a menu can
// be opened first.
namespace app {

inline constexpr int kMaxDelaySeconds = 10;

}  // namespace app
