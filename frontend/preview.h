// The preview picture of the selected game, read from the images folder into the work buffer.
#pragma once

// 1 when a preview picture was loaded into the work buffer (offset 0xC0000), else 0.
int preview_load();
