/*
 * Turns volume and pan fractions into whole percents and derives from them the two gain pairs,
 * which hold only until either percent is written again without update_gain.
 */
#include "core/model/ItemValues.h"

#include <algorithm>
#include <cmath>

namespace yoreva::core {
namespace {

std::int32_t percent_of(float fraction) { return static_cast<std::int32_t>(std::lround(fraction * 100.0f)); }

}  // namespace

AudioVolume::AudioVolume() { update_gain(); }

void AudioVolume::set(float volume_fraction, float pan_fraction) {
  volume = percent_of(volume_fraction);
  pan = std::clamp(percent_of(pan_fraction), 0, 100);
  update_gain();
}

void AudioVolume::update_gain() {
  // The curve (10^(volume/100) - 1) / 9 gives 0 at volume 0, about 0.24 at 50 and 1 at 100.
  const float g = (std::pow(10.0f, static_cast<float>(volume) * 0.01f) - 1.0f) * 0.11111111f;
  float b = static_cast<float>(pan) * 0.01f;
  if (!(b > 0.0f)) b = 0.0f;
  if (b > 1.0f) b = 1.0f;
  gain.left = std::sqrt(1.0f - b) * g;
  gain.right = std::sqrt(b) * g;
  // At pan 25 the balance pair is {g, 0.5g}, while the equal power pair is about {0.87g, 0.5g}.
  if (b == 0.5f) {
    balance_gain = {g, g};
  } else if (b < 0.5f) {
    balance_gain = {g, 2.0f * b * g};
  } else {
    balance_gain = {2.0f * (1.0f - b) * g, g};
  }
}

}  // namespace yoreva::core
