// The kolvanta executable: the SDL back end under the program shell.
#include "app/app.h"
#include "platform/sdl_platform.h"

int main() {
    SdlPlatform backend;
    platform_install(&backend);
    app_static_init();
    int exit_code = win_main(1, 0, "", 1);
    platform_install(nullptr);
    return exit_code;
}
