// Screenshots and preview pictures as BMP files.
#pragma once

// Writes a BMP of the picture into the photo folder under the first free number.
// bits_per_pixel 16 gives a 24-bit file, anything else an 8-bit file with the display palette.
// `label_out` (room for 40 characters) receives "NAME<n>.BMP". Returns 1 when written, else 0.
int shot_write_bmp(const void* pixels, int bits_per_pixel, int width, int height, int pitch, char* label_out);
// Builds the 200 x 148 preview picture from the 8-bit frame in the work buffer, at work-buffer
// line frame_slot_line + 240 (lines of WORK_LINE_BYTES).
inline constexpr int kPreviewWidth = 200;
inline constexpr int kPreviewHeight = 148;
void shot_make_preview8();
