// The menu screen: panels, buttons, the game list with its scroll bar, the event log, the
// options panel and the preview picture, composed into the menu picture once per menu frame.
#pragma once

#include <cstdint>

#include "frontend/ui.h"

// The four panels and the three big buttons.
extern const UiPanel kPanelGames;    // x 10-210, y 10-305
extern const UiPanel kPanelPreview;  // x 10-210, y 320-465
extern const UiPanel kPanelEvents;   // x 230-630, y 320-465
extern const UiPanel kPanelOptions;  // x 230-630, y 10-280
constexpr int kMenuButtonX[3] = {254, 392, 530};
constexpr int kMenuButtonY = 290;
extern const char* const kMenuButtonCaption[3];  // "JUGAR", "DETECT", "SALIR"

constexpr int kGameListRows = 19;
constexpr int kGameListRowHeight = 15;
constexpr uint32_t kPreviewOffset = 0xC0000;  // the preview's place in the work buffer
constexpr int kPreviewWidth = 192, kPreviewHeight = 137;

// Thumb of the scroll bar as last drawn (its input uses the previous drawing's values).
extern int32_t scroll_thumb_pos;
extern int32_t scroll_thumb_len;

// Draws one menu frame into the work buffer.
void menu_draw_screen(int32_t intro_count);
// Redraws the games caption "JUEGOS (found/total)" into the background picture.
void menu_draw_games_caption();
// The 19 rows of the game list from `top`, text from (x, y); hover, selection, double click.
void menu_draw_game_list(int32_t top, int x, int y);
// The scroll bar for `count` records, drawn from `dest` (pixel (194,15) of the menu picture).
void menu_draw_scrollbar(uint32_t count, uint16_t* dest);
// The event log's text starts at (240,326); its lines are cut at the events panel's inner edge
// (the panel's outline reaches 4 pixels in from x 630), which leaves room for 48 characters.
constexpr int kLogX = 240, kLogY = 326;
constexpr int kLogRight = 626;
constexpr int kLogColumns = (kLogRight - kLogX) / 8;
// Draws the event log's nine lines there, 15 pixels apart.
void log_draw();
// The preview picture held at work-buffer offset 0xC0000 -> (14,324) of the menu picture.
void preview_blit();
// The options panel (one call per menu frame after the opening animation).
void menu_options_run();
