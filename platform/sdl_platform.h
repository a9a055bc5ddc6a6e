// The SDL2 back end of the platform layer: the real program's window, display, sound device,
// joysticks and clock. Only platform/ includes SDL.
#pragma once

#include "platform/platform.h"

#include <memory>

class SdlPlatform : public PlatformBackend {
   public:
    SdlPlatform();
    ~SdlPlatform() override;
    SdlPlatform(const SdlPlatform&) = delete;
    SdlPlatform& operator=(const SdlPlatform&) = delete;

    KOLVANTA_PLATFORM_BACKEND_OVERRIDES

    // Pictures sent to the window so far (a present of the same picture again sends none).
    int pictures_sent() const;

    struct State;

   private:
    std::unique_ptr<State> state_;
};
