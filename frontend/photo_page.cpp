// The photo-maker page of the options panel and the photo save: the suspended game's frame is
// rendered at work-buffer line 625, shown as a thumbnail, and can leave sprite chains out,
// hide the fix layer, use a flat backdrop, step one frame and be saved as a BMP file.
#include <cstdio>
#include <cstring>

#include "board/memory_map.h"
#include "common/app_state.h"
#include "common/message_log.h"
#include "frontend/menu.h"
#include "frontend/options.h"
#include "frontend/ui.h"
#include "savedata/screenshot.h"
#include "video/display.h"
#include "video/video.h"

namespace {

constexpr uint16_t kWhite = 0xFFFF;
constexpr uint16_t kBackdropKey = 0x0F0F;  // magenta
// The grid has 12 x 22 cells of 9 pixels each, which gives 264 chain cells in a 108 x 198 area
// starting at (245, 58).
constexpr int kGridLeft = 245, kGridTop = 58, kCell = 9, kGridColumns = 12, kGridRows = 22;

// Pixel address in the menu picture, which holds kMenuWidth 16-bit pixels per row.
uint16_t* at(int x, int y) { return ui_menu_picture() + y * kMenuWidth + x; }

// Each of the two palette banks holds 4096 entries, and the backdrop is the last one, at index
// 4095.
uint16_t& backdrop(int bank) { return palette_ram[bank * 4096 + 4095]; }
uint16_t& saved_backdrop(int bank) {
    return bank == 0 ? menu_state.saved_backdrop_bank0 : menu_state.saved_backdrop_bank1;
}

// Switch on: each backdrop not yet keyed is saved and replaced by the key colour. Switch off:
// what the page replaced is given back. A game whose own backdrop is the key colour keeps it.
void apply_backdrop_switch() {
    if (!menu_state.photo_backdrop_switch) {
        photo_restore_backdrop();
        return;
    }
    for (int bank = 0; bank < 2; ++bank) {
        if (backdrop(bank) == kBackdropKey) continue;
        saved_backdrop(bank) = backdrop(bank);
        backdrop(bank) = kBackdropKey;
        // One bit per bank records which banks were replaced, so a restore touches only those
        // banks.
        menu_state.backdrop_replaced |= static_cast<uint8_t>(1u << bank);
    }
}

// Clears the refresh request and renders the frame at the menu line. The 8-bit flag is held off
// only while the palettes and sprites are produced, so they come out in 16-bit form. The backdrop
// switch is applied before the palettes are refreshed, so the key colour is part of the refreshed
// palettes.
void render_frame() {
    menu_state.photo_refresh = 0;
    const uint32_t flags = video_flags;
    video_flags &= ~VIDEO_FLAG_8BIT;
    frame_slot_line = FRAME_SLOT_MENU_LINE;
    apply_backdrop_switch();
    video_refresh_all_palettes16();
    video_render_sprites();
    video_flags = flags;
    // The fix layer is drawn last, over the sprites, unless the page has hidden it.
    if (!(video_flags & VIDEO_FLAG_FIX_HIDDEN)) video_draw_fix_layer16();
}

// A 9-pixel box with its top-left corner at (left, 234). The right edge is one pixel longer so
// that it meets the bottom line.
void draw_box(int left) {
    ui_hline(at(left, 234), 9, kWhite);
    ui_hline(at(left, 243), 9, kWhite);
    ui_vline(at(left, 234), 9, kWhite);
    ui_vline(at(left + 9, 234), 10, kWhite);
}

// Chain n is stored in bit n % 32 of word n / 32. For example, chain 37 is bit 5 of word 1.
bool chain_hidden(int chain) { return (sprite_hide_bits[chain / 32] >> (chain % 32)) & 1; }

void draw_page(int chains) {
    // The thumbnail and its frame.
    ui_hline(at(365, 58), 229, kWhite);
    ui_hline(at(365, 227), 229, kWhite);
    ui_vline(at(365, 58), 169, kWhite);
    ui_vline(at(594, 58), 170, kWhite);
    ui_draw_frame_thumbnail(at(366, 59));

    // Cells past the chains counted are grey.
    const uint16_t grey = ui_grey(8);
    // Example: with 30 chains, first_row is 2 and first_column is 6. Columns 6 to 11 of row 2 are
    // greyed, and then rows 3 to 21 are greyed whole. With 24 chains, no partial row is greyed and
    // rows from 2 onward are greyed. With 264 or more chains, nothing is greyed.
    const int first_row = chains / kGridColumns, first_column = chains % kGridColumns;
    if (first_row < kGridRows) {
        if (first_column)
            ui_fill_rect(at(kGridLeft + kCell * first_column, kGridTop + kCell * first_row),
                         kCell * (kGridColumns - first_column), kCell, grey);
        const int full_from = first_column ? first_row + 1 : first_row;
        if (full_from < kGridRows)
            ui_fill_rect(at(kGridLeft, kGridTop + kCell * full_from), kCell * kGridColumns,
                         kCell * (kGridRows - full_from), grey);
    }
    for (int k = 0; k <= kGridColumns; ++k) ui_vline(at(kGridLeft + kCell * k, kGridTop), 199, kWhite);
    for (int k = 0; k <= kGridRows; ++k) ui_hline(at(kGridLeft, kGridTop + kCell * k), 108, kWhite);

    draw_box(456);
    draw_box(585);
    if (!(video_flags & VIDEO_FLAG_FIX_HIDDEN)) ui_draw_marker(at(458, 236), kWhite);
    if (menu_state.photo_backdrop_switch) ui_draw_marker(at(587, 236), kWhite);
    // A marker, set two pixels inside its cell, shows each counted chain that is still visible.
    for (int chain = 0; chain < chains; ++chain) {
        if (!chain_hidden(chain))
            ui_draw_marker(at(247 + kCell * (chain % kGridColumns), 60 + kCell * (chain / kGridColumns)),
                           kWhite);
    }
}

void take_release(int chains) {
    const int x = mouse_state.x, y = mouse_state.y;
    // The hit box for a chain covers the inside of its cell. For example, chain 13 (row 1, column
    // 1) is hit for y 68 to 75 and x 255 to 261. Only the first matching chain is toggled.
    if (y > 58 && y < 256 && x > 245 && x < 353) {
        for (int chain = 0; chain < chains; ++chain) {
            const int row = chain / kGridColumns, column = chain % kGridColumns;
            if (y > 58 + kCell * row && y < 67 + kCell * row && x > 245 + kCell * column &&
                x < 253 + kCell * column) {
                sprite_hide_bits[chain / 32] ^= 1u << (chain % 32);
                menu_state.photo_refresh = 1;
                break;
            }
        }
    } else if (y > 234 && y < 245) {
        if (x > 455 && x < 466) {
            video_flags ^= VIDEO_FLAG_FIX_HIDDEN;
            menu_state.photo_refresh = 1;
        } else if (x > 584 && x < 595) {
            menu_state.photo_backdrop_switch ^= 1;
            menu_state.photo_refresh = 1;
        }
    }
}

}  // namespace

void photo_restore_backdrop() {
    for (int bank = 0; bank < 2; ++bank) {
        // A bank is restored only if this page replaced it and it still holds the key colour. A
        // backdrop that changed since then is kept, and the record is cleared either way.
        if ((menu_state.backdrop_replaced & (1u << bank)) && backdrop(bank) == kBackdropKey)
            backdrop(bank) = saved_backdrop(bank);
    }
    menu_state.backdrop_replaced = 0;
}

void menu_page_photo() {
    if (!work_buffer) return;
    const int y = ui_slide_offset(215);
    // While the page is still sliding in, only its first call resets the selection and asks for a
    // fresh render. The controls are drawn only once the title has settled at y 20.
    if (y != 20) {
        if (menu_state.page_entered == 0) {
            menu_state.selected_item = 0;
            menu_state.page_entered = 1;
            menu_state.photo_refresh = 1;
        }
    } else {
        ui_link_item("SIGT.FRAME", 370, 252, kPageNextFrame, 0);
        ui_link_item("SALVR FOTO", 470, 252, kPageLeaving, 0);
        ui_link_item("REGRESR", 562, 252, kPageMain, 0);
        char caption[32];
        std::snprintf(caption, sizeof caption, "OBJECTO (%d)", static_cast<int>(sprite_chain_count));
        options_draw_label(caption, 250, 46, kWhite);
        options_draw_label("SALIDA", 370, 46, kWhite);
        ui_option_item("SEL.TODO", 245, 260, 1);
        options_draw_label("/", 309, 260, kWhite);
        ui_option_item("BORRAR", 317, 260, 2);
        options_draw_label("1ER  PLANO", 365, 235, kWhite);
        options_draw_label("COLOR D FONDO", 478, 235, kWhite);
        menu_state.page_entered = 0;

        // The frame is re-rendered only after something has set photo_refresh, so plain redraws
        // reuse the frame already rendered.
        if (menu_state.photo_refresh) render_frame();
        const int chains = sprite_chain_count;
        draw_page(chains);
        if (menu_state.click_state == 2) take_release(chains);
        if (menu_state.selected_item == 1 || menu_state.selected_item == 2) {
            const uint32_t fill = menu_state.selected_item == 1 ? 0u : 0xFFFFFFFFu;
            for (auto& word : sprite_hide_bits) word = fill;
            menu_state.photo_refresh = 1;
        }
        menu_state.selected_item = 0;
    }
    // Computed on every call, including while the page slides, so hiding is enabled exactly when
    // at least one hide bit is set.
    uint8_t any = 0;
    for (uint32_t word : sprite_hide_bits) any |= word != 0;
    sprite_hide_enable = any;
    options_draw_big("FABRICAR FOTO", 378, y, kWhite);
    // SALVR FOTO sets menu_action 3 and SIGT.FRAME sets menu_action 4. In both cases the page
    // returns to kPagePhoto.
    if (menu_state.options_page == kPageLeaving) {
        menu_state.menu_action = 3;
        menu_state.options_page = kPagePhoto;
    } else if (menu_state.options_page == kPageNextFrame) {
        menu_state.menu_action = 4;
        menu_state.options_page = kPagePhoto;
    }
}

void menu_save_photo() {
    if (work_buffer) {
        // The blitter's destination, line and pitch are redirected to the work buffer for one
        // blit, then put back, so the normal display output is left as it was.
        uint8_t* const kept_dest = blit_dest;
        const uint32_t kept_line = frame_slot_line;
        const int32_t kept_pitch = display.pitch;
        frame_slot_line = FRAME_SLOT_MENU_LINE;
        // The pitch is given in bytes: kMenuWidth 16-bit pixels per row. The same stride is passed
        // to the BMP writer.
        display.pitch = kMenuWidth * 2;
        blit_dest = work_buffer;
        std::memset(work_buffer, 0, FRAME_SLOT_MENU_LINE * WORK_LINE_BYTES);
        if (blitter) blitter();
        blit_dest = kept_dest;
        frame_slot_line = kept_line;
        display.pitch = kept_pitch;
        // Any of these modes produces a doubled image, which is saved at 640x480; otherwise the
        // image is saved at 320x240.
        const bool doubled = video_flags & (VIDEO_FLAG_SCANLINES | VIDEO_FLAG_SCANLINES50 |
                                            VIDEO_FLAG_INTERPOLATION | VIDEO_FLAG_EDGE);
        char label[48] = {};
        if (shot_write_bmp(work_buffer, display.bpp, doubled ? 640 : 320, doubled ? 480 : 240, kMenuWidth * 2,
                           label)) {
            std::snprintf(menu_text, sizeof menu_text, "Foto salvadas %s", label);
            log_add(menu_text);
        }
    }
    // The action is cleared even when there is no work buffer or the save fails, so the save is
    // not repeated.
    menu_state.menu_action = 0;
}
