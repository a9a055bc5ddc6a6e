// "kolvant.ini": read over the settings' start values, written back and read again.
#include "frontend/config.h"
#include "frontend/game_list.h"
#include "frontend/menu.h"
#include "fuzz_target.h"
#include "harness.h"
#include "tests/frontend/frontend_settings.h"

KOLVANTA_FUZZ_TARGET(ini) {
    fuzz::scratch();
    frontend_test::reset_frontend_settings();
    menu_state.game_list_builtin = game_list_count();
    fuzz::write_file("kolvant.ini", {data, size});
    ini_read();
    ini_write_all();
    ini_read();
    return 0;
}
