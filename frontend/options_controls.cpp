// The options panel's dispatcher, the main and controls pages, and the pages for the player
// devices and autofire, the keyboard keys, the joystick inputs and the hotkeys.
#include <cstdio>
#include <cstring>

#include "common/app_state.h"
#include "common/input_tables.h"
#include "common/machine_state.h"
#include "frontend/config.h"
#include "frontend/menu.h"
#include "frontend/options.h"
#include "frontend/ui.h"
#include "video/video.h"

// Holds a virtual-key code on the keyboard page and a joystick input number on the joystick page;
// each page loads it from the selected item when the selection changes.
uint8_t edit_key = 0;
const char kStepLeft[2] = {0x10, 0};
const char kStepRight[2] = {0x11, 0};

namespace {

// Wraps the array so that a constexpr function can build it and return it by value.
struct KeyNameTable {
    char names[256][8];
};

// Built at compile time; codes not set stay all zero, an empty name. Digits and letters are named
// by their own character. Keypad codes 0x60-0x69 get "NUMPAD0" with its last character replaced,
// so 0x63 is "NUMPAD3". Codes 0x70-0x87 become F1-F24: 0x7B is c 11, number 12, giving "F12".
constexpr KeyNameTable make_key_names() {
    KeyNameTable table{};
    // Copies at most seven characters and always ends the name at index k, at most 7, so each name
    // fits its eight bytes; longer names are cut.
    auto set = [&table](int code, const char* name) {
        int k = 0;
        for (; name[k] && k < 7; ++k) table.names[code][k] = name[k];
        table.names[code][k] = 0;
    };
    for (int c = 0x30; c <= 0x39; ++c) table.names[c][0] = static_cast<char>(c);
    for (int c = 0x41; c <= 0x5A; ++c) table.names[c][0] = static_cast<char>(c);
    for (int c = 0; c <= 9; ++c) {
        set(0x60 + c, "NUMPAD0");
        table.names[0x60 + c][6] = static_cast<char>('0' + c);
    }
    for (int c = 0; c < 24; ++c) {
        const int number = c + 1;
        table.names[0x70 + c][0] = 'F';
        if (number < 10) {
            table.names[0x70 + c][1] = static_cast<char>('0' + number);
        } else {
            table.names[0x70 + c][1] = static_cast<char>('0' + number / 10);
            table.names[0x70 + c][2] = static_cast<char>('0' + number % 10);
        }
    }
    set(0x01, "LBUTTON");
    set(0x02, "RBUTTON");
    set(0x03, "CANCEL");
    set(0x04, "MBUTTON");
    set(0x08, "BACK");
    set(0x09, "TAB");
    set(0x0C, "CLEAR");
    set(0x0D, "RETURN");
    set(0x10, "SHIFT");
    set(0x11, "CONTROL");
    set(0x12, "MENU");
    set(0x13, "PAUSE");
    set(0x14, "CAPITAL");
    set(0x15, "KANA");
    set(0x17, "JUNJA");
    set(0x18, "FINAL");
    set(0x19, "KANJI");
    set(0x1B, "ESCAPE");
    set(0x1C, "CONVERT");
    set(0x1D, "NOCONV.");
    set(0x1E, "ACCEPT");
    set(0x1F, "MCHANGE");
    set(0x20, "SPACE");
    set(0x21, "PGUP");
    set(0x22, "PGDN");
    set(0x23, "END");
    set(0x24, "HOME");
    set(0x25, "IZQ.");
    set(0x26, "ARRIBA");
    set(0x27, "DERECHA");
    set(0x28, "ABAJO");
    set(0x29, "SELECT");
    set(0x2A, "PRINT");
    set(0x2B, "EXECUTE");
    set(0x2C, ",");
    set(0x2D, "INSERT");
    set(0x2E, "DELETE");
    set(0x2F, "HELP");
    set(0x5B, "LWIN");
    set(0x5C, "RWIN");
    set(0x5D, "APPS");
    set(0x6A, "*");
    set(0x6B, "+");
    set(0x6C, "SEPARAT");
    set(0x6D, "-");
    set(0x6E, ",");
    set(0x6F, "/");
    set(0x90, "NUMLOCK");
    set(0x91, "SCROLL");
    set(0xA0, "LSHIFT");
    set(0xA1, "RSHIFT");
    set(0xA2, "LCTRL");
    set(0xA3, "RCTRL");
    set(0xA4, "LWIN");
    set(0xA5, "RWIN");
    set(0xBA, "]");
    set(0xBB, "-");
    set(0xBC, ",");
    set(0xBD, "/");
    set(0xBE, ".");
    set(0xBF, "#");
    set(0xC0, ";");
    set(0xDB, "=");
    set(0xDC, "CIRCUMF");
    set(0xDD, "[");
    set(0xDE, "APOSTRO");
    set(0xE2, "\\");
    return table;
}

constexpr KeyNameTable kKeyNames = make_key_names();

}  // namespace

const char (&key_names)[256][8] = kKeyNames.names;
// The index is the input number; menu_page_joystick clamps larger inputs to kJoyInputNone before
// indexing.
const char joy_input_names[15][15] = {"ARRIBA", "ABAJO", "IZQ.",  "DERECHA", "BTN 1",
                                      "BTN 2",  "BTN 3", "BTN 4", "BTN 5",   "BTN 6",
                                      "BTN 7",  "BTN 8", "BTN 9", "BTN 10",  "UNDEF."};
// menu_page_hotkeys shows entry 15 - (mask >> 4), so the cleared bits of a mask's high nibble are
// its buttons: 0xEF gives 1, "A"; 0xFF gives 0, no buttons; 0x0F gives 15, "ABCD".
const char hotkey_combo_names[16][5] = {"",     "A",    " B",   "AB",   "  C",  "A C",  " BC",  "ABC",
                                        "   D", "A  D", " B D", "AB D", "  CD", "A CD", " BCD", "ABCD"};

void options_draw_big(const char* text, int x, int y, uint16_t colour) {
    uint16_t* picture = ui_menu_picture();
    ui_draw_text(text, picture, x, y, colour, 0, 1, 1);
    ui_draw_text(text, picture, x, y + 8, colour, 0, 1, 2);
}

void options_draw_label(const char* text, int x, int y, uint16_t colour) {
    ui_draw_text(text, ui_menu_picture(), x, y, colour, 0, 1, 0);
}

void options_yes_no(bool on, int y, uint16_t colour) {
    options_draw_label(on ? "SI" : "NO", on ? 450 : 454, y, colour);
}

void options_back_link(uint32_t target, int x, int y) { ui_link_item("REGRESR", x, y, target, 0); }

void options_grey_link(const char* text, int x, int y) { options_draw_big(text, x, y, ui_grey(6)); }

void options_step_markers(int left_x, int right_x, int y, uint32_t left_item, uint32_t right_item) {
    ui_option_item(kStepLeft, left_x, y, left_item);
    ui_option_item(kStepRight, right_x, y, right_item);
}

// The title's y comes from ui_slide_offset of the link's y. On the first sliding frame after a
// page body has run (page_entered 0), selected_item is cleared so a click from the page being left
// is not applied here, and the keyboard page also starts with edit_key 0. Each page body sets
// page_entered back to 0, which arms this reset for the next page.
bool options_page_title(const char* title, int x, int link_y) {
    const int y = ui_slide_offset(link_y);
    options_draw_big(title, x, y, 0xFFFF);
    if (y != 20) {
        if (menu_state.page_entered == 0) {
            menu_state.page_entered = 1;
            menu_state.selected_item = 0;
            if (menu_state.options_page == kPageKeyboard) edit_key = 0;
        }
        return false;
    }
    return true;
}

// The photo page is only reachable while a game is suspended; otherwise the panel falls back to
// the main page. Other values, kPageLeaving and kPageNextFrame among them, draw nothing in this
// frame.
void menu_options_run() {
    if (menu_state.options_page == kPagePhoto && !game_suspended) menu_state.options_page = kPageMain;
    switch (menu_state.options_page) {
        case kPageMain: menu_page_main(); break;
        case kPageControls: menu_page_controls(); break;
        case kPageDirectories: menu_page_directories(); break;
        case kPageVideo: menu_page_video(); break;
        case kPageMachine: menu_page_machine(); break;
        case kPagePlayerSetup: menu_page_player_setup(); break;
        case kPageKeyboard: menu_page_keyboard(); break;
        case kPageJoystick: menu_page_joystick(); break;
        case kPageHotkeys: menu_page_hotkeys(); break;
        case kPagePhoto:
            video_select_blitter16();
            menu_page_photo();
            break;
        case kPageSound: menu_page_sound(); break;
        default: break;
    }
}

// The main page has no title slide. "FABRICAR FOTO" is a live link only while a game is suspended,
// as menu_options_run requires.
void menu_page_main() {
    ui_link_item("CONTROLES", 398, 65, kPageControls, 1);
    ui_link_item("DIRECTORIOS", 386, 95, kPageDirectories, 1);
    ui_link_item("CONFIG.D VIDEO", 378, 125, kPageVideo, 1);
    ui_link_item("CONFIG.D SONIDO", 378, 155, kPageSound, 1);
    ui_link_item("CONFIG.D MAQUINA", 366, 185, kPageMachine, 1);
    if (game_suspended) ui_link_item("FABRICAR FOTO", 378, 215, kPagePhoto, 1);
    else options_grey_link("FABRICAR FOTO", 378, 215);
}

void menu_page_controls() {
    if (!options_page_title("CONTROLES", 398, 65)) return;
    ui_link_item("CONFIG.CONTROL", 370, 80, kPagePlayerSetup, 1);
    ui_link_item("CONFIG.TECLADO", 374, 110, kPageKeyboard, 1);
    // Without a joystick the link is greyed and takes no clicks.
    if (joystick_count != 0) ui_link_item("CONFIG.JOYSTIK", 374, 140, kPageJoystick, 1);
    else options_grey_link("CONFIG.JOYSTIK", 374, 140);
    ui_link_item("DEFINIR  HOTKEY", 362, 170, kPageHotkeys, 1);
    ui_link_item("MENU PRINCIPAL", 382, 200, kPageMain, 0);
    menu_state.page_entered = 0;
}

void menu_page_player_setup() {
    if (!options_page_title("CONFIG.CONTROL", 370, 80)) return;
    options_back_link(kPageControls);
    const uint16_t white = 0xFFFF;
    options_draw_label("JUGADOR 1", 330, 100, white);
    options_draw_label("JUGADOR 2", 330, 120, white);
    options_draw_label("PL1 AUTOFUEGO", 330, 140, white);
    options_draw_label("PL2 AUTOFUEGO", 330, 160, white);
    for (int player = 0; player < 2; ++player) {
        const int y = 100 + 20 * player;
        const PlayerDevice device = player_devices[player];
        // A device with both bits of 0x00010001 set shows as JOYSTICK1, one with both bits of
        // 0x00010002 as JOYSTICK2; any other shows TECLADO.
        if ((device & 0x00010001u) == 0x00010001u) options_draw_label("JOYSTICK1", 450, y, white);
        else if ((device & 0x00010002u) == 0x00010002u) options_draw_label("JOYSTICK2", 450, y, white);
        else options_draw_label("TECLADO", 454, y, white);
        options_yes_no(autofire_flags & (1u << player), 140 + 20 * player, white);
    }
    // The device markers appear only with a joystick attached; items 1 and 2 are the left markers
    // of players 1 and 2, items 3 and 4 the right ones.
    if (joystick_count != 0) {
        options_step_markers(442, 522, 100, 1, 3);
        options_step_markers(442, 522, 120, 2, 4);
    }
    // Both markers of an autofire row carry the same item, so either side toggles it.
    options_step_markers(442, 474, 140, 5, 5);
    options_step_markers(442, 474, 160, 6, 6);

    const uint32_t item = menu_state.selected_item;
    constexpr PlayerDevice kJoy1 = 0x00010001u, kJoy2 = 0x00010002u;
    // Items 1 and 3 change player 1, items 2 and 4 player 2. Back moves joystick 1 to keyboard,
    // keyboard to joystick 2 (joystick 1 with one joystick), joystick 2 to joystick 1; forward
    // runs the other way, so with one joystick keyboard and joystick 1 alternate. A value matching
    // none of the three is left as it is.
    if (item >= 1 && item <= 4) {
        const int player = (item == 1 || item == 3) ? 0 : 1;
        const PlayerDevice keyboard = player == 0 ? 0x80000001u : 0x80000002u;
        PlayerDevice& device = player_devices[player];
        if (item <= 2) {  // back
            if (device == kJoy1) device = keyboard;
            else if (device == keyboard) device = joystick_count == 1 ? kJoy1 : kJoy2;
            else if (device == kJoy2) device = kJoy1;
        } else {  // forward
            if (device == kJoy2) device = keyboard;
            else if (device == kJoy1) device = joystick_count == 1 ? keyboard : kJoy2;
            else if (device == keyboard) device = kJoy1;
        }
        // Clearing the item makes each click act only once.
        menu_state.selected_item = 0;
    } else if (item == 5 || item == 6) {
        // Item 5 flips bit 0, player 1's autofire; item 6 flips bit 1, player 2's.
        autofire_flags ^= item == 5 ? 1u : 2u;
        menu_state.selected_item = 0;
    }
    menu_state.page_entered = 0;
}

namespace {

// Shows the value being chosen in yellow between the step glyphs.
void draw_edit_value(const char* name, int x, int y) {
    // The glyphs sit just outside the name at 8 pixels a character: "SPACE" at x 360 gets
    // kStepRight at 352 and kStepLeft at 400.
    const uint16_t yellow = ui_yellow();
    options_draw_label(name, x, y, yellow);
    options_draw_label(kStepRight, x - 8, y, yellow);
    options_draw_label(kStepLeft, x + 8 * static_cast<int>(std::strlen(name)), y, yellow);
}

}  // namespace

void menu_page_keyboard() {
    if (!options_page_title("CONFIG.TECLADO", 374, 110)) return;
    options_back_link(kPageControls);
    static constexpr struct {
        const char* label;
        int entry;
    } kRows[12] = {{"ARRIBA  ", kKeyUp},    {"ABAJO   ", kKeyDown}, {"IZQ.    ", kKeyLeft},
                   {"DERECHA ", kKeyRight}, {"BOTON A", kKeyA},     {"BOTON B", kKeyB},
                   {"BOTON C", kKeyC},      {"BOTON D", kKeyD},     {"HOTKEY 1", kKeyHot1},
                   {"HOTKEY 2", kKeyHot2},  {"HOTKEY 3", kKeyHot3}, {"HOTKEY 4", kKeyHot4}};
    // The value before the items are drawn is kept; a different value after them is a new
    // selection.
    const uint32_t before = menu_state.selected_item;
    char label[24];
    for (int player = 0; player < 2; ++player) {
        for (int row = 0; row < 12; ++row) {
            std::snprintf(label, sizeof label, "PL%d %s", player + 1, kRows[row].label);
            // Item ids are the row's entry plus 1 for player 1 and plus 21 for player 2, so the
            // two players' ids never meet.
            const uint32_t id = static_cast<uint32_t>(kRows[row].entry + (player == 0 ? 1 : 21));
            ui_option_item(label, player == 0 ? 250 : 450, 50 + 15 * row, id);
        }
    }
    const uint32_t item = menu_state.selected_item;
    // The key_map entry of an item id: id - 1 (player 1) or id - 9 (player 2).
    auto entry_of = [](uint32_t id) -> int {
        if (id >= 1 && id <= 12) return static_cast<int>(id) - 1;
        if (id >= 21 && id <= 32) return static_cast<int>(id) - 9;
        return -1;
    };
    // On a new selection the yellow value starts from the key already mapped.
    if (item != before && entry_of(item) >= 0) edit_key = key_map.keys[entry_of(item)];
    for (int player = 0; player < 2; ++player) {
        for (int row = 0; row < 12; ++row) {
            // key_map keeps player 2's entries 12 after player 1's, the same slot entry_of reaches
            // with id - 9: id 21 maps to entry 12.
            const int entry = kRows[row].entry + 12 * player;
            const uint32_t id = static_cast<uint32_t>(kRows[row].entry + (player == 0 ? 1 : 21));
            const int x = player == 0 ? 360 : 560, y = 50 + 15 * row;
            if (id == item) {
                draw_edit_value(key_names[edit_key], x, y);
            } else {
                options_draw_label(key_names[key_map.keys[entry]], x, y, 0xFFFF);
            }
        }
    }
    const int entry = entry_of(item);
    if (entry >= 0) {
        // While an item is selected, the lowest pressed key code is taken on each frame, so the
        // first key down after the click becomes the mapping and ends the selection.
        for (int code = 0; code < 256; ++code) {
            if (!key_state[code]) continue;
            edit_key = static_cast<uint8_t>(code);
            key_map.keys[entry] = static_cast<uint8_t>(code);
            menu_state.selected_item = 0;
            // The press is the capture's (its repeats set no key): Escape must not also quit,
            // nor Tab resume a held game.
            key_state[code] = 0;
            break;
        }
    }
    menu_state.page_entered = 0;
}

void menu_page_joystick() {
    if (!options_page_title("CONFIG.JOYSTIK", 374, 140)) return;
    options_back_link(kPageControls);
    static constexpr const char* kFunctionNames[14] = {
        "ARRIBA  ", "ABAJO   ", "IZQ.    ", "DERECHA ", "BOTON A",  "BOTON B",  "BOTON C",
        "BOTON D",  "HOTKEY 1", "HOTKEY 2", "HOTKEY 3", "HOTKEY 4", "START   ", "FICHA   "};
    static constexpr uint8_t kFunctionMasks[8] = {0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xDF, 0xBF, 0x7F};
    // The second column appears only with more than one joystick; ids 21-34 are ignored otherwise.
    const int slots = joystick_count > 1 ? 2 : 1;
    const uint32_t before = menu_state.selected_item;
    char label[24];
    for (int slot = 0; slot < slots; ++slot) {
        for (int function = 0; function < 14; ++function) {
            std::snprintf(label, sizeof label, "JOY%d %s", slot + 1, kFunctionNames[function]);
            ui_option_item(label, slot == 0 ? 250 : 450, 50 + 13 * function,
                           static_cast<uint32_t>(function + (slot == 0 ? 1 : 21)));
        }
    }
    const uint32_t item = menu_state.selected_item;
    int selected_slot = -1, selected_function = -1;
    if (item >= 1 && item <= 14) {
        selected_slot = 0;
        selected_function = static_cast<int>(item) - 1;
    } else if (slots == 2 && item >= 21 && item <= 34) {
        selected_slot = 1;
        selected_function = static_cast<int>(item) - 21;
    }
    auto input_name = [](uint8_t input) {
        return joy_input_names[input <= kJoyInputNone ? input : kJoyInputNone];
    };
    // On a new selection the yellow value starts from the input already assigned.
    if (item != before && selected_slot >= 0)
        edit_key = joy_function_maps[selected_slot].inputs[selected_function];
    for (int slot = 0; slot < slots; ++slot) {
        for (int function = 0; function < 14; ++function) {
            const int x = slot == 0 ? 368 : 568, y = 50 + 13 * function;
            if (slot == selected_slot && function == selected_function)
                draw_edit_value(input_name(edit_key), x, y);
            else options_draw_label(input_name(joy_function_maps[slot].inputs[function]), x, y, 0xFFFF);
        }
    }
    // Needs a reader installed; the selected slot's joystick is read on each frame. The lowest
    // pressed of ten buttons becomes input 4-13 (button 0 gives 4). Without one, y below 0x4000
    // gives 0 and above 0xBFFF gives 1 before x is tested for 2 and 3; values between leave no
    // input, and the item keeps waiting.
    if (selected_slot >= 0 && joystick_source.read) {
        JoystickReport report{};
        int input = -1;
        if (joystick_source.read(joystick_ids[selected_slot], &report)) {
            for (int button = 0; button < 10 && input < 0; ++button)
                if (report.buttons & (1u << button)) input = button + 4;
            // Start and coin are read as buttons: a stick direction could never press them, so
            // the item keeps waiting for a button.
            const bool buttons_only =
                selected_function == kJoyFunctionStart || selected_function == kJoyFunctionSelect;
            if (input < 0 && !buttons_only) {
                if (report.y < 0x4000) input = 0;
                else if (report.y > 0xBFFF) input = 1;
                else if (report.x < 0x4000) input = 2;
                else if (report.x > 0xBFFF) input = 3;
            }
        }
        if (input >= 0) {
            JoyFunctionMap& functions = joy_function_maps[selected_slot];
            JoyMaskTable& masks = joy_mask_tables[selected_slot];
            // The function's old input stops pressing it.
            const uint8_t previous = functions.inputs[selected_function];
            if (previous < kJoyInputNone) masks.masks[previous] = 0xFF;
            // Any other function holding the new input loses it, so each input drives at most one
            // function.
            for (int function = 0; function < 14; ++function)
                if (functions.inputs[function] == input) functions.inputs[function] = kJoyInputNone;
            functions.inputs[selected_function] = static_cast<uint8_t>(input);
            // Functions 0-7 clear one bit each, 0xFE for the first up to 0x7F for the eighth; the
            // four hotkeys take the slot's hotkey mask; start and coin keep 0xFF.
            uint8_t mask = 0xFF;
            if (selected_function < 8) mask = kFunctionMasks[selected_function];
            else if (selected_function < 12) mask = hotkey_masks[selected_slot][selected_function - 8];
            masks.masks[input] = mask;
            edit_key = static_cast<uint8_t>(input);
            menu_state.selected_item = 0;
        }
    }
    menu_state.page_entered = 0;
}

void menu_page_hotkeys() {
    if (!options_page_title("DEFINIR  HOTKEY", 362, 170)) return;
    // The back link leads to kPageLeaving rather than to controls, so that leaving runs the save
    // step at the end of this page.
    options_back_link(kPageLeaving);
    char label[24];
    for (int player = 0; player < 2; ++player) {
        for (int k = 0; k < 4; ++k) {
            const int y = 90 + 20 * k;
            std::snprintf(label, sizeof label, "PL%d HOTKEY %d", player + 1, k + 1);
            options_draw_label(label, player == 0 ? 260 : 450, y, 0xFFFF);
            options_draw_label(hotkey_combo_names[15 - (hotkey_masks[player][k] >> 4)],
                               player == 0 ? 380 : 570, y, 0xFFFF);
            // Player 1's markers are items 1-8 and player 2's 11-18; hotkey k has base+2k on the
            // left and base+2k+1 on the right.
            const uint32_t base = player == 0 ? 1 : 11;
            options_step_markers(player == 0 ? 372 : 562, player == 0 ? 412 : 602, y, base + 2 * k,
                                 base + 2 * k + 1);
        }
    }
    const uint32_t item = menu_state.selected_item;
    if ((item >= 1 && item <= 8) || (item >= 11 && item <= 18)) {
        const int player = item <= 8 ? 0 : 1;
        const int k = static_cast<int>(item - (player == 0 ? 1 : 11)) / 2;
        int n = hotkey_masks[player][k] >> 4;
        // Odd items, the left markers, add one to the high nibble, and even ones take one away,
        // wrapping within 0-15; the low nibble is always stored as 0x0F. Example: 0xFF with a left
        // click becomes 0x0F, shown as "ABCD".
        n = (item & 1) ? (n + 1) & 15 : (n + 15) & 15;
        hotkey_masks[player][k] = static_cast<uint8_t>(n * 16 + 0x0F);
        menu_state.selected_item = 0;
    }
    menu_state.page_entered = 0;
    // Reached when the back link's click set kPageLeaving during this frame. The page moves to
    // controls, each slot's hotkey masks are copied to the mask entries of the inputs on hotkey
    // functions 8-11 (inputs past the mask table are skipped), and the configuration file is
    // written.
    if (menu_state.options_page == kPageLeaving) {
        menu_state.options_page = kPageControls;
        for (int slot = 0; slot < 2; ++slot) {
            for (int k = 0; k < 4; ++k) {
                const uint8_t input = joy_function_maps[slot].inputs[8 + k];
                if (input < sizeof joy_mask_tables[slot].masks)
                    joy_mask_tables[slot].masks[input] = hotkey_masks[slot][k];
            }
        }
        ini_write_all();
    }
}
