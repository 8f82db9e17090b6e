#pragma once

#include "platform/webrtc/sample_track.h"

namespace lintova::test {

// While it lives, nothing the track sends leaves it, its caps included: the connection then
// sees the track as one whose streaming thread has not yet got going.
class HeldTrackStart {
  public:
    explicit HeldTrackStart(webrtc::Track& track);
    ~HeldTrackStart();
    HeldTrackStart(const HeldTrackStart&) = delete;
    HeldTrackStart& operator=(const HeldTrackStart&) = delete;

  private:
    webrtc::Track& track_;
    unsigned long probe_;
};

}  // namespace lintova::test
