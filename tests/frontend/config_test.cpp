// "kolvant.ini": the exact lines written, the round trip, the reader's rules and damaged files.
#include "frontend_fixture.h"

#include "board/rom_set.h"
#include "savedata/backup_ram.h"
#include "savedata/save_state.h"
#include "tests/support/folder_cases.h"

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <functional>

namespace frontend_test {
namespace {

// Adds one helper to the fixture: every reader case in this file goes through `read_as_file`, so
// each case starts from the same start values whatever the case before it left in the settings.
class ConfigTest : public FrontendTest {
   protected:
    // Reads `text` as the whole file, from the start values.
    static void read_as_file(const std::string& text) {
        // Resetting before the file is written and read makes each check compare against start
        // values. Without it, a setting changed by one case in a loop would still be there in the
        // next case and hide a line that failed to apply.
        reset_frontend_settings();
        write_text(kIniFileName, text);
        // A fatal assertion inside a void helper only leaves the helper. Callers therefore wrap it
        // in ASSERT_NO_FATAL_FAILURE so that a file that fails to read stops the test. ini_read
        // returns 1 for a file it read and 0 when there is none.
        ASSERT_EQ(ini_read(), 1);
    }
};

// With no ini file present, ini_read returns 0 and leaves everything alone. An empty but present
// file is read and resets the selection, as ReadingClearsSelectionAndScroll shows.
TEST_F(ConfigTest, MissingFileChangesNothing) {
    // Both values are ones a successful read would change: reading sets selected_game to -1.
    // Seeing them unchanged therefore proves that nothing was applied.
    game_list[0].found = 1;
    menu_state.selected_game = 5;
    EXPECT_EQ(ini_read(), 0);
    EXPECT_EQ(game_list[0].found, 1u);
    EXPECT_EQ(menu_state.selected_game, 5);
}

TEST_F(ConfigTest, StartValuesAreWrittenAsTheseExactLines) {
    // With two built-in records, the cache section ends after two lines. Record 1's clock and zip
    // name then appear in the file's last line, checked further down.
    menu_state.game_list_builtin = 2;  // two cache lines keep the expectation short
    game_list[1].cpu_clock = 12000000;
    std::snprintf(game_list[1].zip_name, sizeof game_list[1].zip_name, "%s", "3count.zip");
    ini_write_all();
    // The head of the file as the start values write it: the seven folders in kFolderSettings
    // order, then the machine, video/audio and controls sections. Lines are compared exactly,
    // trailing spaces included.
    const std::vector<std::string> expected = {"/*RUTAS*/",
                                               "ROMS\\",
                                               "D:\\",
                                               "IMAGENES\\",
                                               "FOTOS\\",
                                               "ESTADOS\\",
                                               "RECORDS\\",
                                               "SONIDOS\\",
                                               "/*MAQUINA*/",
                                               "LENGUAJE:EUROPEO",
                                               "SISTEMA:ARCADE",
                                               "LIBREJUEGO:NO",
                                               "/*VIDEO/AUDIO*/",
                                               "SCANLINES:NO",
                                               "INTERPOLACION:NO",
                                               "EDGEENHANCEMENT:NO",
                                               "COLOR A :16",
                                               "VSYNC:NO",
                                               "TRIPLE_BUFFER:NO",
                                               "FRAMESKIP:AUTO",
                                               "VOLUMEN:80",
                                               "SONIDO:BOTH FM/ADPCM",
                                               "SAMPLEBITS:8",
                                               "SALIDA DE AUDIO:STEREO",
                                               "FRECUENCIA:22050",
                                               "SONIDO INTERPOLADO:NO",
                                               "/*CONTROLES*/",
                                               "JUGADOR 1:JOYSTICK1",
                                               "JUGADOR 2:TECLADO"};
    const auto lines = read_lines(kIniFileName);
    // Asserted before indexing, so a short file stops the test instead of reading past the end of
    // `lines`.
    ASSERT_GT(lines.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(lines[k], expected[k]) << "line " << k;

    // 24 key lines, 2 x (14 joystick lines + values line), 2 hotkey lines, then the cache.
    size_t at = expected.size();
    // Each name is paired with its entry index. Player 2's entries start 12 further on (player *
    // 12 + entry). The writer prints every value as lowercase hexadecimal after "0x"; a key of
    // 0x5A, for example, is written "0x5a".
    const char* key_names[] = {"KEYUP:",   "KEYDOWN:", "KEYLEFT:", "KEYRIGHT:", "KEYBTNA:", "KEYBTNB:",
                               "KEYBTNC:", "KEYBTND:", "KEYHOT1:", "KEYHOT2:",  "KEYHOT3:", "KEYHOT4:"};
    const int key_entries[] = {kKeyUp, kKeyDown, kKeyLeft, kKeyRight, kKeyA,    kKeyB,
                               kKeyC,  kKeyD,    kKeyHot1, kKeyHot2,  kKeyHot3, kKeyHot4};
    // `at` walks forward through the file in the order the loops build the lines. Any reordering
    // of the key, joystick or hotkey lines by the writer therefore fails at the first line out of
    // place.
    for (int player = 0; player < 2; ++player) {
        for (int k = 0; k < 12; ++k) {
            char text[40];
            std::snprintf(text, sizeof text, "PL%d%s0x%x", player + 1, key_names[k],
                          key_map.keys[player * 12 + key_entries[k]]);
            EXPECT_EQ(lines[at++], text);
        }
    }
    // Fourteen functions per player in stored order. Index 12 is the start input and index 13 the
    // select input, which the round trip and the clamping cases below treat as the coin.
    const char* joy_names[] = {
        "JOYUP:",   "JOYDOWN:", "JOYLEFT:", "JOYRIGHT:", "JOYBTNA:", "JOYBTNB:",  "JOYBTNC:",
        "JOYBTND:", "JOYHOT1:", "JOYHOT2:", "JOYHOT3:",  "JOYHOT4:", "JOYSTART:", "JOYSELECT:"};
    for (int player = 0; player < 2; ++player) {
        for (int k = 0; k < 14; ++k) {
            char text[40];
            std::snprintf(text, sizeof text, "PL%d%s0x%x", player + 1, joy_names[k],
                          joy_function_maps[player].inputs[k]);
            EXPECT_EQ(lines[at++], text);
        }
        std::string values = "PL" + std::to_string(player + 1) + "JOYVALUES:";
        // The values line joins fourteen masks with commas, the first without one. Masks 0xff and
        // 0xfe, for example, give "PL1JOYVALUES:0xff,0xfe,..." with no spaces.
        for (int k = 0; k < 14; ++k) {
            char number[8];
            std::snprintf(number, sizeof number, k ? ",0x%x" : "0x%x", joy_mask_tables[player].masks[k]);
            values += number;
        }
        EXPECT_EQ(lines[at++], values);
    }
    // Start values hold 0xf in all four hotkey masks of each player.
    EXPECT_EQ(lines[at++], "PL1HOTKEYVALUES:0xf,0xf,0xf,0xf");
    EXPECT_EQ(lines[at++], "PL2HOTKEYVALUES:0xf,0xf,0xf,0xf");
    EXPECT_EQ(lines[at++], "/*ROMS*/");
    // Cache lines are comma-separated fields. Record 0 has no zip name, so its line stops after
    // the first comma; record 1 carries the name and clock set at the top of the test.
    EXPECT_EQ(lines[at++], "94605,");
    EXPECT_EQ(lines[at++], "222250,3count.zip,12000000");
    // The cache is the end of the file: no line may follow the last record.
    EXPECT_EQ(at, lines.size());
}

// Each case: settings changed before writing, and the line that must then appear.
struct WrittenLine {
    const char* name;
    void (*change)();
    const char* line;
};

// Each case changes one setting from start values, so the expected line is produced by that
// setting alone. Several video and sound cases set the flag word outright rather than adding a
// bit.
TEST_F(ConfigTest, EachSettingChoosesItsLine) {
    const WrittenLine cases[] = {
        {"japan", [] { input_ports.machine_region = 0; }, "LENGUAJE:JAPONESE"},
        {"usa", [] { input_ports.machine_region = 1; }, "LENGUAJE:US"},
        {"console", [] { input_ports.system_type = 0; }, "SISTEMA:CONSOLA"},
        {"free play", [] { input_ports.dip_switches = 0xBE; }, "FREEPLAY:SI"},
        {"scanlines", [] { video_flags = VIDEO_FLAG_SCANLINES | VIDEO_FLAG_SCANLINES50; }, "SCANLINES:SI"},
        {"scanlines 50", [] { video_flags = VIDEO_FLAG_SCANLINES50; }, "SCANLINES:50%"},
        {"interpolation", [] { video_flags = VIDEO_FLAG_INTERPOLATION; }, "INTERPOLACION:SI"},
        {"edge", [] { video_flags = VIDEO_FLAG_EDGE; }, "EDGEENHANCEMENT:SI"},
        {"8-bit colour", [] { video_flags = VIDEO_FLAG_8BIT; }, "COLOR A :8  "},
        {"vsync", [] { video_flags = VIDEO_FLAG_VSYNC; }, "VSYNC:SI"},
        {"triple", [] { video_flags = VIDEO_FLAG_TRIPLE_BUFFER; }, "TRIPLE_BUFFER:SI"},
        {"skip 3", [] { frameskip_setting = 3; }, "FRAMESKIP:3"},
        {"volume", [] { sound_volume = 37; }, "VOLUMEN:37"},
        {"no chips", [] { sound_flags = SOUND_FLAG_STEREO; }, "SONIDO:NO"},
        {"adpcm", [] { sound_flags = SOUND_FLAG_STEREO | SOUND_FLAG_ADPCM; }, "SONIDO:ADPCM"},
        {"fm", [] { sound_flags = SOUND_FLAG_STEREO | SOUND_FLAG_FM; }, "SONIDO:FM"},
        {"16-bit", [] { sound_flags = SOUND_FLAGS_START | SOUND_FLAG_16BIT; }, "SAMPLEBITS:16"},
        {"mono", [] { sound_flags = SOUND_FLAG_CHIP_PARTS; }, "SALIDA DE AUDIO:MONO"},
        {"44100", [] { sound_flags = SOUND_FLAGS_START | SOUND_FLAG_44KHZ; }, "FRECUENCIA:44100"},
        {"sound interpolation", [] { sound_flags = SOUND_FLAGS_START | SOUND_FLAG_INTERPOLATION; },
         "SONIDO INTERPOLADO:SI"},
        {"autofire 1", [] { autofire_flags = 1; }, "PL1AUTOFUEGO:SI"},
        {"autofire 2", [] { autofire_flags = 2; }, "PL2AUTOFUEGO:SI"},
        {"keyboard 1", [] { player_devices[0] = 0x80000001u; }, "JUGADOR 1:TECLADO"},
        {"joystick 2 for player 2", [] { player_devices[1] = 0x00010002u; }, "JUGADOR 2:JOYSTICK2"},
        {"key", [] { key_map.keys[12 + kKeyA] = 0x5A; }, "PL2KEYBTNA:0x5a"},
        {"joystick function", [] { joy_function_maps[0].inputs[13] = 9; }, "PL1JOYSELECT:0x9"},
        {"hotkeys", [] { hotkey_masks[1][2] = 0x3; }, "PL2HOTKEYVALUES:0xf,0xf,0x3,0xf"},
    };
    // Resetting per case keeps one case's change out of the next. std::find compares whole lines,
    // so "COLOR A :8  " must carry both trailing spaces.
    for (const WrittenLine& c : cases) {
        reset_frontend_settings();
        c.change();
        ini_write_all();
        const auto lines = read_lines(kIniFileName);
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << c.name;
    }
}

TEST_F(ConfigTest, RoundTripReproducesEverySetting) {
    // Two sticks let the reader accept both JOYSTICK lines set below. With fewer sticks a device
    // line naming a missing stick leaves the start-up device, as DeviceLinesNeedTheirJoystick
    // shows.
    joystick_count = 2;
    path_settings = PathSettings{"A\\", "B\\", "C\\", "D\\", "E\\", "F\\", "G\\"};
    input_ports.machine_region = 0;
    input_ports.system_type = 0;
    input_ports.dip_switches = 0xBE;  // free play on
    // A combination the display can use (the reader brings impossible ones back to the rules);
    // edge enhancement and 8-bit colour get their own round trip below.
    video_flags = VIDEO_FLAG_MMX | VIDEO_FLAG_SCANLINES50 | VIDEO_FLAG_INTERPOLATION | VIDEO_FLAG_VSYNC |
                  VIDEO_FLAG_TRIPLE_BUFFER;
    frameskip_setting = 7;
    speed_flags = 0;
    sound_volume = 55;
    sound_flags = SOUND_FLAG_ADPCM | SOUND_FLAG_16BIT | SOUND_FLAG_44KHZ | SOUND_FLAG_INTERPOLATION;  // mono
    autofire_flags = 3;
    player_devices[0] = 0x00010002u;
    player_devices[1] = 0x00010001u;
    // Keys 0x41 to 0x58 are all different, so any two entries swapped by the writer or reader
    // change the compared map.
    for (int k = 0; k < 24; ++k) key_map.keys[k] = static_cast<uint8_t>(0x41 + k);
    // Values the options pages can make: start and coin on buttons, masks of one direction or
    // of buttons only.
    static constexpr uint8_t kMasks[] = {0xFE, 0xFD, 0xFB, 0xF7, 0xEF, 0xDF,
                                         0xBF, 0x7F, 0x3F, 0xFF, 0x0F, 0x5F};
    // The stored inputs stay in 0 to 14, the range the reader keeps. Each hotkey mask keeps its
    // low nibble 0x0F and varies the high one. For player 1 and k = 3, (3 + 4) << 4 | 0x0F gives
    // 0x7F.
    for (int player = 0; player < 2; ++player) {
        for (int k = 0; k < 12; ++k)
            joy_function_maps[player].inputs[k] = static_cast<uint8_t>((k + 3 + player) % 15);
        joy_function_maps[player].inputs[12] = static_cast<uint8_t>(4 + player);
        joy_function_maps[player].inputs[13] = kJoyInputNone;
        for (int k = 0; k < 14; ++k)
            joy_mask_tables[player].masks[k] = kMasks[(k + 5 * player) % std::size(kMasks)];
        for (int k = 0; k < 4; ++k)
            hotkey_masks[player][k] = static_cast<uint8_t>(((k + 4 * player) << 4) | 0x0F);
    }
    // Copies taken before writing, because the reset below overwrites every global. The C arrays
    // are copied with memcpy since they cannot be assigned.
    const PathSettings paths = path_settings;
    const InputPorts ports = input_ports;
    const uint32_t video = video_flags, sound = sound_flags;
    const KeyMap keys = key_map;
    JoyFunctionMap functions[2];
    JoyMaskTable masks[2];
    uint8_t hotkeys[2][4];
    std::memcpy(functions, joy_function_maps, sizeof functions);
    std::memcpy(masks, joy_mask_tables, sizeof masks);
    std::memcpy(hotkeys, hotkey_masks, sizeof hotkeys);
    ini_write_all();

    // The reader must start from start values for the comparison to prove the file carried each
    // setting, so the joystick count and the processor bit are put back as the writer saw them.
    reset_frontend_settings();
    joystick_count = 2;
    video_flags = VIDEO_FLAG_MMX;  // the reader only sets video bits; the processor bit is there before
    // Asserted because every comparison below would be meaningless if the file was not read.
    ASSERT_EQ(ini_read(), 1);
    EXPECT_STREQ(path_settings.rom_path, paths.rom_path);
    EXPECT_STREQ(path_settings.rom_path2, paths.rom_path2);
    EXPECT_STREQ(path_settings.image_path, paths.image_path);
    EXPECT_STREQ(path_settings.photo_path, paths.photo_path);
    EXPECT_STREQ(path_settings.state_path, paths.state_path);
    EXPECT_STREQ(path_settings.record_path, paths.record_path);
    EXPECT_STREQ(path_settings.sound_path, paths.sound_path);
    EXPECT_EQ(input_ports.machine_region, ports.machine_region);
    EXPECT_EQ(input_ports.system_type, ports.system_type);
    EXPECT_EQ(input_ports.dip_switches, ports.dip_switches);
    EXPECT_EQ(video_flags, video);
    EXPECT_EQ(frameskip_setting, 7u);
    // An explicit skip of 7 must leave the auto-skip bit clear. ValidSettings pairs that bit only
    // with the value 12.
    EXPECT_EQ(speed_flags & kSpeedAutoSkip, 0u);
    EXPECT_EQ(sound_volume, 55);
    EXPECT_EQ(sound_flags, sound);
    EXPECT_EQ(autofire_flags, 3u);
    EXPECT_EQ(player_devices[0], 0x00010002u);
    EXPECT_EQ(player_devices[1], 0x00010001u);
    // One memcmp covers all 24 keys of both players, so a key read into the wrong player's half is
    // caught too.
    EXPECT_EQ(std::memcmp(&key_map, &keys, sizeof keys), 0);
    for (int player = 0; player < 2; ++player) {
        for (int k = 0; k < 14; ++k) {
            EXPECT_EQ(joy_function_maps[player].inputs[k], functions[player].inputs[k]);
            EXPECT_EQ(joy_mask_tables[player].masks[k], masks[player].masks[k]);
        }
        for (int k = 0; k < 4; ++k) EXPECT_EQ(hotkey_masks[player][k], hotkeys[player][k]);
    }
}

// Each case: a file, and the check of what reading it must give.
struct ReadCase {
    const char* name;
    const char* text;
    void (*check)();
};

TEST_F(ConfigTest, ReaderRules) {
    const ReadCase cases[] = {
        {"only 50% scanlines", "/*VIDEO/AUDIO*/\nSCANLINES:50%\n",
         [] {
             // Only the 50% bit is set, and the rest keep start values. These include a frame skip
             // of 12, the value the start file writes as AUTO, and dip switches 0xFE with free
             // play off.
             EXPECT_EQ(video_flags, VIDEO_FLAG_SCANLINES50);
             EXPECT_EQ(frameskip_setting, 12u);
             EXPECT_EQ(sound_flags, SOUND_FLAGS_START);
             EXPECT_EQ(sound_volume, 80);
             EXPECT_STREQ(path_settings.rom_path, "ROMS\\");
             EXPECT_EQ(input_ports.dip_switches, 0xFE);
         }},
        {"hexadecimal frame skip", "/*VIDEO/AUDIO*/\nFRAMESKIP:0x3\n",
         [] {
             // "0x3" is read with its base and gives 3. A numeric skip also clears the auto-skip
             // bit that start values carry.
             EXPECT_EQ(frameskip_setting, 3u);
             EXPECT_EQ(speed_flags & kSpeedAutoSkip, 0u);
         }},
        {"free play decided by the last line", "/*MAQUINA*/\nLENGUAJE:US\nSISTEMA:CONSOLA\nFREEPLAY:SI\n",
         [] {
             // Dip switches 0xFE and 0xBE differ only in bit 0x40. FREEPLAY:SI as the last machine
             // line clears it, while the next case shows that a machine line after it sets it
             // again.
             EXPECT_EQ(input_ports.machine_region, 1);
             EXPECT_EQ(input_ports.system_type, 0);
             EXPECT_EQ(input_ports.dip_switches & 0x40, 0);
         }},
        {"free play then another line", "/*MAQUINA*/\nFREEPLAY:SI\nSISTEMA:ARCADE\n",
         [] { EXPECT_EQ(input_ports.dip_switches & 0x40, 0x40); }},
        {"both chips keep the bits", "/*VIDEO/AUDIO*/\nSONIDO:BOTH FM/ADPCM\n",
         [] {
             // sound_enabled follows the chip bits: both chips keep sound on, and "NO" clears the
             // chip bits and turns it off.
             EXPECT_EQ(sound_flags & SOUND_FLAG_CHIP_PARTS, SOUND_FLAG_CHIP_PARTS);
             EXPECT_EQ(sound_enabled, 1u);
         }},
        {"no chips switches sound off", "/*VIDEO/AUDIO*/\nSONIDO:NO\n",
         [] {
             EXPECT_EQ(sound_flags & SOUND_FLAG_CHIP_PARTS, 0u);
             EXPECT_EQ(sound_enabled, 0u);
         }},
        {"FM only", "/*VIDEO/AUDIO*/\nSONIDO:FM\n",
         [] { EXPECT_EQ(sound_flags & SOUND_FLAG_CHIP_PARTS, SOUND_FLAG_FM); }},
        {"edge needs MMX", "/*VIDEO/AUDIO*/\nEDGEENHANCEMENT:SI\n", [] { EXPECT_EQ(video_flags, 0u); }},
        {"8-bit colour takes full scanlines for 50% and drops interpolation",
         "/*VIDEO/AUDIO*/\nSCANLINES:50%\nINTERPOLACION:SI\nCOLOR A :8  \n",
         [] { EXPECT_EQ(video_flags, VIDEO_FLAG_8BIT | VIDEO_FLAG_SCANLINES); }},
        {"8-bit text needs its spaces", "/*VIDEO/AUDIO*/\nCOLOR A :8\n", [] { EXPECT_EQ(video_flags, 0u); }},
        {"case matters", "/*VIDEO/AUDIO*/\nvsync:si\nVSYNC:SI\n",
         [] { EXPECT_EQ(video_flags, VIDEO_FLAG_VSYNC); }},
        {"keys outside a section are ignored", "VSYNC:SI\nPL1KEYUP:0x10\n",
         [] {
             EXPECT_EQ(video_flags, 0u);
             EXPECT_NE(key_map.keys[kKeyUp], 0x10);
         }},
        {"key value after the first colon, base detected",
         "/*CONTROLES*/\nPL2KEYBTNB:012\nPL1KEYHOT3:0x141\n",
         [] {
             EXPECT_EQ(key_map.keys[12 + kKeyB], 10);  // octal
             EXPECT_EQ(key_map.keys[kKeyHot3], 0x41);  // cut to a byte
         }},
        {"joystick line absent stick", "/*CONTROLES*/\nJUGADOR 1:JOYSTICK1\nJUGADOR 2:JOYSTICK2\n",
         [] {
             EXPECT_EQ(player_devices[0], 0x00010001u);  // the start-up device stays
             EXPECT_EQ(player_devices[1], 0x80000002u);
         }},
        {"keyboard", "/*CONTROLES*/\nJUGADOR 1:TECLADO\n", [] { EXPECT_EQ(player_devices[0], 0x80000001u); }},
        {"short value lists", "/*CONTROLES*/\nPL2JOYVALUES:0xfd,0x2f\nPL1HOTKEYVALUES:0x7f 0x8f\n",
         [] {
             EXPECT_EQ(joy_mask_tables[1].masks[0], 0xFD);
             EXPECT_EQ(joy_mask_tables[1].masks[1], 0x2F);
             EXPECT_EQ(joy_mask_tables[1].masks[2], 0xFB);
             EXPECT_EQ(hotkey_masks[0][0], 0x7F);
             EXPECT_EQ(hotkey_masks[0][1], 0x0F);  // no comma: the list ends
         }},
        {"empty folder line is not counted", "/*RUTAS*/\nR1\\\n\nR2\\\n",
         [] {
             EXPECT_STREQ(path_settings.rom_path, "R1\\");
             EXPECT_STREQ(path_settings.rom_path2, "R2\\");
             EXPECT_STREQ(path_settings.image_path, "IMAGENES\\");
         }},
        {"windows line ends", "/*RUTAS*/\r\nR1\\\r\n/*VIDEO/AUDIO*/\r\nFRAMESKIP:5\r\n",
         [] {
             EXPECT_STREQ(path_settings.rom_path, "R1\\");
             EXPECT_EQ(frameskip_setting, 5u);
         }},
        {"section text anywhere in the line", "xx /*VIDEO/AUDIO*/ yy\nTRIPLE_BUFFER:SI\n",
         [] { EXPECT_EQ(video_flags, VIDEO_FLAG_TRIPLE_BUFFER); }},
        {"sound interpolation line does not set picture interpolation",
         "/*VIDEO/AUDIO*/\nINTERPOLACION:SI SONIDO INTERPOLADO:SI\n",
         [] {
             EXPECT_EQ(video_flags & VIDEO_FLAG_INTERPOLATION, 0u);
             EXPECT_EQ(sound_flags & SOUND_FLAG_INTERPOLATION, SOUND_FLAG_INTERPOLATION);
         }},
    };
    // Each case starts from start values through read_as_file. A failed read stops the test before
    // `check` inspects settings that were never loaded.
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(read_as_file(c.text));
        c.check();
    }
}

// The seven folders in file order, with the start value of each.
struct FolderSetting {
    const char* name;
    char (PathSettings::*field)[100];
    const char* start;
};
constexpr FolderSetting kFolderSettings[7] = {
    {"rom_path", &PathSettings::rom_path, "ROMS\\"},
    {"rom_path2", &PathSettings::rom_path2, "D:\\"},
    {"image_path", &PathSettings::image_path, "IMAGENES\\"},
    {"photo_path", &PathSettings::photo_path, "FOTOS\\"},
    {"state_path", &PathSettings::state_path, "ESTADOS\\"},
    {"record_path", &PathSettings::record_path, "RECORDS\\"},
    {"sound_path", &PathSettings::sound_path, "SONIDOS\\"},
};

// An emptied folder is the current directory: it is written so that it reads back empty in its
// own place, and the folders after it stay where they were (a state keeps going to ESTADOS,
// backup RAM to RECORDS). Each row empties one folder, through the writer and the reader, or
// holds the lone backslash that earlier builds wrote for it.
TEST_F(ConfigTest, EmptiedFolderReadsBackInItsPlace) {
    // Seven folders, each emptied in two ways, give fourteen traced runs.
    for (int emptied = 0; emptied < 7; ++emptied) {
        for (const bool old_file : {false, true}) {
            SCOPED_TRACE(std::string(kFolderSettings[emptied].name) + (old_file ? ", lone backslash" : ""));
            reset_frontend_settings();
            // The file is built by hand with "\\" in the emptied folder's line and start values
            // everywhere else.
            if (old_file) {
                std::string text = "/*RUTAS*/\n";
                for (int k = 0; k < 7; ++k)
                    text += std::string(k == emptied ? "\\" : kFolderSettings[k].start) + "\n";
                write_text(kIniFileName, text);
            } else {
                (path_settings.*kFolderSettings[emptied].field)[0] = '\0';
                ini_write_all();
                const auto lines = read_lines(kIniFileName);
                ASSERT_GT(lines.size(), 8u);
                EXPECT_EQ(lines[1 + emptied], ".\\");
            }
            // Resetting before reading means the empty value and the unchanged neighbours can only
            // come from the file.
            reset_frontend_settings();
            ASSERT_EQ(ini_read(), 1);
            for (int k = 0; k < 7; ++k) {
                EXPECT_STREQ(path_settings.*kFolderSettings[k].field,
                             k == emptied ? "" : kFolderSettings[k].start)
                    << kFolderSettings[k].name;
            }
            // The names the saved data is written under.
            std::snprintf(game_name, sizeof game_name, "%s", "kvbusy");
            char record[300];
            // State files use folder 4 and backup RAM folder 5. When that folder is empty, the
            // bare file name is returned, with no separator before it.
            EXPECT_EQ(state_file_name(1), std::string(emptied == 4 ? "" : "ESTADOS\\") + "kvbusy.dat1");
            EXPECT_STREQ(sram_file_name(record, sizeof record),
                         emptied == 5 ? "kvbusy.brm" : "RECORDS\\kvbusy.brm");
            // Written again, the folder is the current directory's line.
            ini_write_all();
            const auto lines = read_lines(kIniFileName);
            ASSERT_GT(lines.size(), 8u);
            EXPECT_EQ(lines[1 + emptied], ".\\");
        }
    }
    // Cleared so that the name set here does not reach later tests.
    game_name[0] = '\0';
}

// Every folder line is read through the folder rule, in its own place: a lone "\" or "/" (or
// separators only) is the current directory, a folder without its final separator gets one (at
// 99 characters in place of the last), an absolute folder stays as stored. Written again, the
// line is what the setting holds (".\" for the current directory) and reads back the same. The
// writer takes the rule too: a setting no reading has mended (as typed, or as a field holds it) is
// written as the rule makes it.
TEST_F(ConfigTest, EveryFolderLineFollowsTheFolderRule) {
    // Each row gives a folder line as found in a file (`given`) and the setting the folder rule
    // makes of it (`held`). Every row is tried in each of the seven places, with start values in
    // the other six.
    for (const auto& row : folder_test::folder_cases("/kv/abs")) {
        for (int k = 0; k < 7; ++k) {
            SCOPED_TRACE(row.name + " as " + kFolderSettings[k].name);
            std::string text = "/*RUTAS*/\n";
            for (int j = 0; j < 7; ++j)
                text += (j == k ? row.given : std::string(kFolderSettings[j].start)) + "\n";
            // The file changes one folder only, so any neighbour that differs from its start value
            // shows the line was read into the wrong place.
            ASSERT_NO_FATAL_FAILURE(read_as_file(text));
            // ".\" is how the writer stores the current directory: it reads back empty.
            const std::string held = row.given == ".\\" ? "" : row.held;
            for (int j = 0; j < 7; ++j) {
                EXPECT_EQ(std::string(path_settings.*kFolderSettings[j].field),
                          j == k ? held : kFolderSettings[j].start)
                    << kFolderSettings[j].name;
            }
            ini_write_all();
            const auto lines = read_lines(kIniFileName);
            ASSERT_GT(lines.size(), 8u);
            // Written again, the line is the held value, or ".\\" when the held value is empty.
            // Reading it back must give the same held value.
            EXPECT_EQ(lines[1 + k], held.empty() ? ".\\" : held);
            reset_frontend_settings();
            ASSERT_EQ(ini_read(), 1);
            EXPECT_EQ(std::string(path_settings.*kFolderSettings[k].field), held);

            // The second half skips the reader: the given text is put straight into the setting.
            // The writer alone must then apply the folder rule and produce row.held.
            reset_frontend_settings();
            // A reference to the array keeps sizeof at 100, so snprintf cuts a longer given text
            // to 99 characters plus the terminator.
            char(&setting)[100] = path_settings.*kFolderSettings[k].field;
            std::snprintf(setting, sizeof setting, "%s", row.given.c_str());
            ini_write_all();
            const auto unread = read_lines(kIniFileName);
            ASSERT_GT(unread.size(), 8u);
            EXPECT_EQ(unread[1 + k], row.held.empty() ? ".\\" : row.held) << "a setting never read";
        }
    }
}

// A folder of 99 characters or more keeps its backslash: read from the file (cut to fit when
// longer), then made into the names of the saved data, which stay inside the folder.
TEST_F(ConfigTest, LongFoldersKeepTheirSeparator) {
    // A fixed game name makes the state and backup RAM names predictable.
    std::snprintf(game_name, sizeof game_name, "%s", "kvbusy");
    struct Case {
        size_t length;   // folder characters in the file, before its backslash
        bool backslash;  // the line ends in one
        size_t kept;     // folder characters before the backslash in the names
    };
    // Folder plus backslash must fit in 100 bytes with the terminator. 98 characters fit as they
    // are, but 99 or more are cut to 98 so the backslash still has room. At 150 characters, that
    // gives 98 + "\\" = 99 characters plus the terminator.
    const Case cases[] = {
        {97, true, 97},  {97, false, 97}, {98, true, 98},   {98, false, 98},
        {99, false, 98}, {99, true, 98},  {100, false, 98}, {150, true, 98},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + (c.backslash ? " with backslash" : " without"));
        const std::string state(c.length, 's'), record(c.length, 'r');
        const std::string tail = c.backslash ? "\\\n" : "\n";
        // State and record folders are the fifth and sixth folder lines, and the other folders are
        // short fixed values.
        read_as_file("/*RUTAS*/\nROMS\\\nD:\\\nI\\\nF\\\n" + state + tail + record + tail + "S\\\n");
        const std::string state_folder = std::string(c.kept, 's') + "\\";
        const std::string record_folder = std::string(c.kept, 'r') + "\\";
        EXPECT_EQ(state_file_name(1), state_folder + "kvbusy.dat1");
        char name[300];
        EXPECT_EQ(std::string(sram_file_name(name, sizeof name)), record_folder + "kvbusy.brm");
        EXPECT_EQ(std::string(path_settings.state_path), state_folder);
        // The backup RAM really lands in the folder, not beside it (checked to be inside the
        // test's folder before it is written).
        ASSERT_TRUE(folder_test::lands_inside(path_settings.record_path, directory_));
        // The saved file must be found inside a directory named by the kept characters. The
        // backslash therefore serves as a separator, and the file is not named with it.
        sram_save_file();
        const std::string host_folder = std::string(c.kept, 'r');
        EXPECT_TRUE(std::filesystem::is_regular_file(host_folder + "/kvbusy.brm"));
        // Removed before the next case, whose folder is a different length.
        std::filesystem::remove_all(host_folder);
        // No entry beside the folder may carry the game name, which would show the name was built
        // without the separator.
        for (const auto& entry : std::filesystem::directory_iterator("."))
            EXPECT_EQ(entry.path().filename().string().find("kvbusy"), std::string::npos) << entry.path();
    }
    // Cleared so that the name set here does not reach later tests.
    game_name[0] = '\0';
}

// Edge enhancement and 8-bit colour are tested apart from the big round trip. The reader keeps
// edge only when MMX is set before reading, so MMX is put back after the reset.
TEST_F(ConfigTest, EdgeEnhancementAndEightBitColourRoundTrip) {
    video_flags = VIDEO_FLAG_MMX | VIDEO_FLAG_EDGE | VIDEO_FLAG_8BIT;
    ini_write_all();
    reset_frontend_settings();
    video_flags = VIDEO_FLAG_MMX;
    ASSERT_EQ(ini_read(), 1);
    EXPECT_EQ(video_flags, VIDEO_FLAG_MMX | VIDEO_FLAG_EDGE | VIDEO_FLAG_8BIT);
}

// A JOYSTICKn line is applied only when n is at most joystick_count; otherwise the player keeps
// the device already set. With one stick, "JUGADOR 1:JOYSTICK2" leaves player 1 at 0x00010001.
// Player 2 may take stick 1 as well, even when player 1 already has it.
TEST_F(ConfigTest, DeviceLinesNeedTheirJoystick) {
    struct Case {
        uint32_t sticks;
        const char* line;
        uint32_t player1, player2;
    };
    const Case cases[] = {
        {0, "JUGADOR 1:JOYSTICK1", 0x00010001u, 0x80000002u},  // the start-up device stays
        {0, "JUGADOR 2:JOYSTICK1", 0x00010001u, 0x80000002u},
        {1, "JUGADOR 2:JOYSTICK1", 0x00010001u, 0x00010001u},
        {1, "JUGADOR 1:JOYSTICK2", 0x00010001u, 0x80000002u},
        {2, "JUGADOR 1:JOYSTICK2", 0x00010002u, 0x80000002u},
        {2, "JUGADOR 2:JOYSTICK2", 0x00010001u, 0x00010002u},
        {2, "JUGADOR 1:TECLADO", 0x80000001u, 0x80000002u},
        {0, "JUGADOR 2:TECLADO", 0x00010001u, 0x80000002u},
    };
    // Each case resets first, so the other player's value shows the line touched only its own
    // player.
    for (const Case& c : cases) {
        reset_frontend_settings();
        joystick_count = c.sticks;
        write_text(kIniFileName, std::string("/*CONTROLES*/\n") + c.line + "\n");
        ASSERT_EQ(ini_read(), 1);
        EXPECT_EQ(player_devices[0], c.player1) << c.line << " with " << c.sticks;
        EXPECT_EQ(player_devices[1], c.player2) << c.line << " with " << c.sticks;
    }
}

// A present but empty file still counts as read: ini_read returns 1, clears the selection to -1
// and scrolls the list back to its top.
TEST_F(ConfigTest, ReadingClearsSelectionAndScroll) {
    menu_state.selected_game = 12;
    menu_state.list_top = 40;
    write_text(kIniFileName, "");
    EXPECT_EQ(ini_read(), 1);
    EXPECT_EQ(menu_state.selected_game, -1);
    EXPECT_EQ(menu_state.list_top, 0);
}

// One file mixes several kinds of damage. After reading, each setting must hold a bounded value,
// and the cache must have gained no records.
TEST_F(ConfigTest, DamagedFilesAreReadWithinBounds) {
    // A folder line far longer than a setting is cut to the setting and fills no other one.
    std::string text = "/*RUTAS*/\n" + std::string(300, 'x') + "\n";
    // Binary junk, NUL bytes, a missing final newline and huge numbers.
    text += "/*VIDEO/AUDIO*/\nVOLUMEN:99999999999999999999\nFRAMESKIP:-5\n";
    text += std::string("\0\xFF\x01/*CONTROLES*/\n", 17);
    // Two hundred commas give far more list positions than the fourteen masks a player has.
    text += "PL1JOYVALUES:" + std::string(200, ',') + "\n";
    // The cache lines hold empty fields, a 150-digit number and a 150-character name, and the file
    // ends in "123" with no final newline.
    text += "PL2KEYUP:\n/*ROMS*/\n,,,\n" + std::string(150, '9') + "," + std::string(150, 'z') + "\n123";
    write_text(kIniFileName, text);
    ASSERT_EQ(ini_read(), 1);
    // The 300-character folder is cut to 98 characters plus its backslash. rom_path2 keeps its
    // start value, so the overflow did not spill into the next folder.
    EXPECT_EQ(std::string(path_settings.rom_path), std::string(98, 'x') + "\\");
    EXPECT_STREQ(path_settings.rom_path2, "D:\\");
    // Huge and negative numbers are clamped to the allowed ranges: 100 for the volume, 0 for the
    // frame skip.
    EXPECT_EQ(sound_volume, 100);
    EXPECT_EQ(frameskip_setting, 0u);
    EXPECT_EQ(menu_state.game_list_extra, 0u);
    EXPECT_EQ(game_list_count(), static_cast<uint32_t>(kGameListBuiltin));

    // Random bytes: read without a crash, and the list still ends where it must.
    uint32_t seed = 12345;
    // A fixed seed makes the twenty rounds the same on every run. Commas and newlines appear twice
    // in the alphabet, so fields and lines come up more often.
    for (int round = 0; round < 20; ++round) {
        std::string junk = "/*ROMS*/\n";
        for (int k = 0; k < 4000; ++k) {
            seed = seed * 1103515245u + 12345u;
            static constexpr char kAlphabet[] = "0123456789,,\n\n/*RUTASMQINCTOLVDE:xX.zip\\\r\t";
            // sizeof counts the literal's terminator, so subtracting one keeps a NUL out of the
            // drawn characters.
            const char c = kAlphabet[(seed >> 16) % (sizeof kAlphabet - 1)];
            junk.push_back(c);
        }
        write_text(kIniFileName, junk);
        EXPECT_EQ(ini_read(), 1);
        // At most 20 extra records, and the end marker in the last slot is still in place after
        // any input.
        EXPECT_LE(menu_state.game_list_extra, 20u);
        EXPECT_EQ(game_list[kGameListBuiltin + kGameListExtraSlots].id, kGameListEnd);
        for (auto* folder : {path_settings.rom_path, path_settings.sound_path}) {
            // strnlen with a bound of 100 never reads past a field, so a folder left without its
            // terminator fails the check instead of running on.
            EXPECT_LT(strnlen(folder, 100), 100u);
        }
    }
}

// The old file must survive a write that cannot complete. The new file is not allowed to replace
// it half-written.
TEST_F(ConfigTest, FailedWriteKeepsTheOldFile) {
    write_text(kIniFileName, "/*VIDEO/AUDIO*/\nVSYNC:SI\n");
    // A file-size limit far below the file's size makes the writes fail (even for root).
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // With SIGXFSZ ignored, a write past the file-size limit fails with an error instead of ending
    // the test process.
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // A 200-byte limit is far below the full file, which runs to dozens of lines, so the writer
    // hits it partway through.
    small.rlim_cur = 200;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ini_write_all();
    // Limit and signal handling are restored before any expectation, so the reads below and later
    // tests write without the limit.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    // The contents are compared byte for byte with what was there before the failed write.
    EXPECT_EQ(read_text(kIniFileName), "/*VIDEO/AUDIO*/\nVSYNC:SI\n");
    // Every entry of the current directory is checked, so the test also relies on the directory
    // holding nothing else.
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        EXPECT_EQ(entry.path().filename(), kIniFileName);  // no temporary file left behind
    }
}

// Lines of any length are read whole. Each case: a file whose lines run at and around the
// limits of the fields (a folder's 99 characters, a zip name's 70) and of the old 94-character
// reads, and what reading it must give.
TEST_F(ConfigTest, LongLinesAreReadWhole) {
    // Both zip files exist under ROMS, the start folder. Whether a cache entry is found then
    // depends only on whether its name fits: 66 + 4 = 70 characters fit, and 71 do not.
    std::filesystem::create_directories("ROMS");
    const std::string name70 = std::string(66, 'n') + ".zip";
    const std::string name71 = std::string(67, 'n') + ".zip";
    write_file("ROMS/" + name70, {1});
    write_file("ROMS/" + name71, {1});
    struct Case {
        std::string name, text;
        std::function<void()> check;
    };
    // A folder line gets its final backslash; one of 99 characters or more gives its last
    // character up for it (a longer one is cut first).
    auto folder_case = [](size_t length) {
        const std::string folder = std::string(length, 'f');
        // Up to 98 characters, the folder keeps all of them and gains a backslash. From 99 on, it
        // keeps 98 characters and a backslash.
        const std::string held = length <= 98 ? folder + "\\" : std::string(98, 'f') + "\\";
        return Case{"photo folder of " + std::to_string(length),
                    "/*RUTAS*/\nR1\\\nR2\\\nI\\\n" + folder + "\nESTADOS\\\nRECORDS\\\nSONIDOS\\\n", [held] {
                        EXPECT_EQ(std::string(path_settings.photo_path), held);
                        EXPECT_STREQ(path_settings.state_path, "ESTADOS\\");
                        EXPECT_STREQ(path_settings.record_path, "RECORDS\\");
                        EXPECT_STREQ(path_settings.sound_path, "SONIDOS\\");
                    }};
    };
    std::vector<Case> cases;
    // The lengths straddle 94 and the 98/99 boundary, and go far beyond both.
    for (size_t length : {93u, 94u, 95u, 96u, 98u, 99u, 100u, 101u, 188u, 1000u})
        cases.push_back(folder_case(length));
    // A hundred leading zeros after "0x" still give 0x41, so the whole number is read, not only
    // its first characters.
    cases.push_back({"number with leading zeros past 94 characters",
                     "/*CONTROLES*/\nPL1KEYUP:0x" + std::string(100, '0') + "41\n",
                     [] { EXPECT_EQ(key_map.keys[kKeyUp], 0x41); }});
    // The key name starts after 90 spaces and is still recognised.
    cases.push_back({"key name past 94 characters",
                     "/*CONTROLES*/\n" + std::string(90, ' ') + "PL2KEYBTNC:0x51\n",
                     [] { EXPECT_EQ(key_map.keys[12 + kKeyC], 0x51); }});
    std::string spaced = "/*CONTROLES*/\nPL1JOYVALUES:";
    // The first mask takes 4 characters and each of the other thirteen takes 11 (",      0x" plus
    // two digits). With "PL1JOYVALUES:", the line is 160 characters, and the last mask is still
    // reached.
    for (int k = 0; k < 14; ++k) spaced += (k ? ",      0x" : "0x") + std::string(k == 13 ? "7f" : "ff");
    cases.push_back({"mask list of " + std::to_string(spaced.size() - 14) + " characters", spaced + "\n", [] {
                         EXPECT_EQ(joy_mask_tables[0].masks[12], 0xFF);
                         EXPECT_EQ(joy_mask_tables[0].masks[13], 0x7F);
                     }});
    cases.push_back({"section line past 94 characters", std::string(100, '-') + "/*VIDEO/AUDIO*/\nVSYNC:SI\n",
                     [] { EXPECT_EQ(video_flags, VIDEO_FLAG_VSYNC); }});
    // The cache number starts after twenty zeros, and the clock ends well past the start of the
    // line. The 70-character name is kept whole and marked found.
    cases.push_back({"cache line with a 70-character name and a clock past 94 characters",
                     "/*ROMS*/\n" + std::string(20, '0') + "28," + name70 + ",12000000\n", [name70] {
                         const GameListEntry& slug = game_list[game_list_find(28)];
                         EXPECT_EQ(slug.found, 1u);
                         EXPECT_EQ(std::string(slug.zip_name), name70);
                         EXPECT_EQ(slug.cpu_clock, 12000000u);
                     }});
    // A 71-character name is not taken even though its file exists. The entry stays not found, and
    // the found count stays 0.
    cases.push_back({"cache line with a 71-character name", "/*ROMS*/\n28," + name71 + "\n", [] {
                         EXPECT_EQ(game_list[game_list_find(28)].found, 0u);
                         EXPECT_EQ(menu_state.game_list_found, 0u);
                     }});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(read_as_file(c.text));
        c.check();
    }
}

// Numbers are brought at reading to what the options pages allow (key codes are cut to a byte,
// joystick inputs are kept as stored when they name one), and written back so.
TEST_F(ConfigTest, OutOfRangeNumbersAreClampedAndWrittenBackClamped) {
    // Each case adds `written`, the line the writer must produce from the clamped value. This
    // proves the clamp is stored and not only applied on reading.
    struct Case {
        const char* name;
        const char* text;
        void (*check)();
        const char* written;  // a line the writer must then produce
    };
    // Worked values: 0x32 is 50; 12 written as a number is clamped to 11 rather than taken as
    // auto; 0x104 is cut to 4, a valid input. 0x55 and -3 are not inputs and become kJoyInputNone,
    // which the writer prints as 0xe.
    const Case cases[] = {
        {"volume above 100", "/*VIDEO/AUDIO*/\nVOLUMEN:500\n", [] { EXPECT_EQ(sound_volume, 100); },
         "VOLUMEN:100"},
        {"negative volume", "/*VIDEO/AUDIO*/\nVOLUMEN:-3\n", [] { EXPECT_EQ(sound_volume, 0); }, "VOLUMEN:0"},
        {"volume in hexadecimal", "/*VIDEO/AUDIO*/\nVOLUMEN:0x32\n", [] { EXPECT_EQ(sound_volume, 50); },
         "VOLUMEN:50"},
        {"frame skip 99", "/*VIDEO/AUDIO*/\nFRAMESKIP:99\n",
         [] {
             EXPECT_EQ(frameskip_setting, 11u);
             EXPECT_EQ(speed_flags & kSpeedAutoSkip, 0u);
         },
         "FRAMESKIP:11"},
        {"frame skip 12 as a number", "/*VIDEO/AUDIO*/\nFRAMESKIP:12\n",
         [] { EXPECT_EQ(frameskip_setting, 11u); }, "FRAMESKIP:11"},
        {"negative frame skip", "/*VIDEO/AUDIO*/\nFRAMESKIP:-5\n", [] { EXPECT_EQ(frameskip_setting, 0u); },
         "FRAMESKIP:0"},
        {"joystick input 0x55", "/*CONTROLES*/\nPL1JOYUP:0x55\n",
         [] { EXPECT_EQ(joy_function_maps[0].inputs[0], kJoyInputNone); }, "PL1JOYUP:0xe"},
        {"joystick input 0x104 is cut to a byte", "/*CONTROLES*/\nPL2JOYBTNA:0x104\n",
         [] { EXPECT_EQ(joy_function_maps[1].inputs[4], 4); }, "PL2JOYBTNA:0x4"},
        {"negative joystick input", "/*CONTROLES*/\nPL1JOYDOWN:-3\n",
         [] { EXPECT_EQ(joy_function_maps[0].inputs[1], kJoyInputNone); }, "PL1JOYDOWN:0xe"},
        {"stick direction for start, as stored", "/*CONTROLES*/\nPL1JOYSTART:0x2\n",
         [] { EXPECT_EQ(joy_function_maps[0].inputs[12], 2); }, "PL1JOYSTART:0x2"},
        {"stick direction for coin, as stored", "/*CONTROLES*/\nPL2JOYSELECT:0x0\n",
         [] { EXPECT_EQ(joy_function_maps[1].inputs[13], 0); }, "PL2JOYSELECT:0x0"},
        {"button for coin", "/*CONTROLES*/\nPL2JOYSELECT:0x9\n",
         [] { EXPECT_EQ(joy_function_maps[1].inputs[13], 9); }, "PL2JOYSELECT:0x9"},
        {"masks outside the pages' set", "/*CONTROLES*/\nPL1JOYVALUES:0x55,0xfe,0x3f,0xfc,-1,0x1ef\n",
         [] {
             // 0xfe and 0x3f are kept. 0x55, 0xfc, -1 and 0x1ef are not masks the pages make, so
             // each becomes 0xFF; 0x1ef is not cut to 0xEF. The written line shows masks 6 to 13
             // at their start values.
             const uint8_t expected[6] = {0xFF, 0xFE, 0x3F, 0xFF, 0xFF, 0xFF};
             for (int k = 0; k < 6; ++k) EXPECT_EQ(joy_mask_tables[0].masks[k], expected[k]) << k;
         },
         "PL1JOYVALUES:0xff,0xfe,0x3f,0xff,0xff,0xff,0xbf,0x7f,0xf,0xf,0xf,0xf,0xff,0xff"},
        {"hotkey masks", "/*CONTROLES*/\nPL2HOTKEYVALUES:0x3,0x5f,0x100,0xfe\n",
         [] {
             // A hotkey mask must keep its low nibble 0x0F: 0x3, 0x100 and 0xfe become 0xFF, while
             // 0x5F is kept.
             const uint8_t expected[4] = {0xFF, 0x5F, 0xFF, 0xFF};
             for (int k = 0; k < 4; ++k) EXPECT_EQ(hotkey_masks[1][k], expected[k]) << k;
         },
         "PL2HOTKEYVALUES:0xff,0x5f,0xff,0xff"},
        {"key code above a byte is cut to it", "/*CONTROLES*/\nPL1KEYHOT3:0x141\n",
         [] { EXPECT_EQ(key_map.keys[kKeyHot3], 0x41); }, "PL1KEYHOT3:0x41"},
        {"key code of two bytes", "/*CONTROLES*/\nPL2KEYUP:0x1FF\n",
         [] { EXPECT_EQ(key_map.keys[12 + kKeyUp], 0xFF); }, "PL2KEYUP:0xff"},
        {"negative key code is cut to a byte", "/*CONTROLES*/\nPL1KEYUP:-1\n",
         [] { EXPECT_EQ(key_map.keys[kKeyUp], 0xFF); }, "PL1KEYUP:0xff"},
    };
    // Read, check, then write. The clamped line must appear in the new file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(read_as_file(c.text));
        c.check();
        ini_write_all();
        const auto lines = read_lines(kIniFileName);
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.written), lines.end()) << c.written;
    }
}

// Settings that the options pages can make, drawn at random.
class ValidSettings {
   public:
    // The same seed always gives the same settings, so a failing seed can be rerun alone.
    explicit ValidSettings(uint32_t seed) : state_(seed) {}
    void apply() {
        joystick_count = 2;
        // The alphabet includes both separators, a colon, a dot and a space, so folders can look
        // like drive letters, relative paths or separators alone.
        static constexpr char kFolderAlphabet[] = "ABCXYZ019 ._-\\:/";
        for (char* folder : {path_settings.rom_path, path_settings.rom_path2, path_settings.image_path,
                             path_settings.photo_path, path_settings.state_path, path_settings.record_path,
                             path_settings.sound_path}) {
            // Empty (an emptied field) one time in eight; a lone backslash, which is read as the
            // current directory, is not a folder to keep.
            const uint32_t length = next(8) == 0 ? 0 : 1 + next(99);
            for (uint32_t k = 0; k < length; ++k)
                folder[k] = kFolderAlphabet[next(sizeof kFolderAlphabet - 1)];
            folder[length] = '\0';
            // A lone backslash would be read back as the current directory and empty, so it is
            // changed to "A" to keep the round trip an identity.
            if (std::strcmp(folder, "\\") == 0) folder[0] = 'A';
        }
        input_ports.machine_region = static_cast<uint8_t>(next(3));
        input_ports.system_type = next(2) ? 0x80 : 0x00;
        input_ports.dip_switches = next(2) ? 0xFE : 0xBE;
        static constexpr uint32_t kVideoBits[] = {
            VIDEO_FLAG_8BIT,  VIDEO_FLAG_SCANLINES, VIDEO_FLAG_SCANLINES50, VIDEO_FLAG_INTERPOLATION,
            VIDEO_FLAG_VSYNC, VIDEO_FLAG_MMX,       VIDEO_FLAG_EDGE,        VIDEO_FLAG_TRIPLE_BUFFER};
        video_flags = 0;
        // Random bits are passed through video_normalise_flags, so only combinations the reader
        // keeps unchanged are written.
        for (uint32_t bit : kVideoBits) video_flags |= next(2) ? bit : 0;
        video_flags = video_normalise_flags(video_flags);
        // Skip values 0 to 12, with 12 paired with the auto-skip bit as the reader leaves them.
        frameskip_setting = next(13);
        speed_flags = frameskip_setting == 12 ? kSpeedAutoSkip : 0;
        sound_volume = static_cast<int32_t>(next(101));
        // Any value below SOUND_FLAG_RECORDING, so that flag itself is never set.
        sound_flags = next(SOUND_FLAG_RECORDING);  // any mix of the option bits below it
        autofire_flags = next(4);
        static constexpr uint32_t kDevices[2][3] = {{0x80000001u, 0x00010001u, 0x00010002u},
                                                    {0x80000002u, 0x00010001u, 0x00010002u}};
        // Each player gets one of three device values taken from the table.
        for (int player = 0; player < 2; ++player) player_devices[player] = kDevices[player][next(3)];
        for (auto& key : key_map.keys) key = static_cast<uint8_t>(next(256));
        static constexpr uint8_t kDirections[] = {0xFE, 0xFD, 0xFB, 0xF7};
        for (int slot = 0; slot < 2; ++slot) {
            for (int k = 0; k < 12; ++k) joy_function_maps[slot].inputs[k] = static_cast<uint8_t>(next(15));
            // Start and coin: the page gives them buttons, a file may hold any input.
            for (int k = 12; k < 14; ++k) joy_function_maps[slot].inputs[k] = static_cast<uint8_t>(next(15));
            for (int k = 0; k < 14; ++k) {
                // One mask in three is a single direction from the table. The others are button
                // masks with the low nibble 0x0F set, such as 0x5F.
                joy_mask_tables[slot].masks[k] =
                    next(3) == 0 ? kDirections[next(4)] : static_cast<uint8_t>((next(16) << 4) | 0x0F);
            }
            for (auto& mask : hotkey_masks[slot]) mask = static_cast<uint8_t>((next(16) << 4) | 0x0F);
        }
    }

   private:
    // A linear congruential step. The low 8 bits are shifted out because the lowest bits of such a
    // generator repeat with short periods.
    uint32_t next(uint32_t bound) {
        state_ = state_ * 1664525u + 1013904223u;
        return (state_ >> 8) % bound;
    }
    uint32_t state_;
};

// What reading a file leaves before the file is read: start values, two joysticks, and the
// processor bit that start-up detection sets before the first reading.
void prepare_reader(uint32_t processor_bits) {
    // Reading must start from start values, the same way start-up would leave them.
    reset_frontend_settings();
    joystick_count = 2;
    // The reader does not set the MMX bit, so the caller supplies it as processor detection would.
    video_flags = processor_bits;
}

// Two hundred seeded settings. Each is written, read back and written again, and the two files
// must match byte for byte.
TEST_F(ConfigTest, WritingThenReadingIsTheIdentityForValidSettings) {
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        SCOPED_TRACE(seed);
        reset_frontend_settings();
        ValidSettings(seed).apply();
        // Only the MMX bit is carried over to the reader, since the file cannot supply it.
        const uint32_t processor_bits = video_flags & VIDEO_FLAG_MMX;
        const uint32_t volume = static_cast<uint32_t>(sound_volume), skip = frameskip_setting;
        ini_write_all();
        const std::string written = read_text(kIniFileName);
        prepare_reader(processor_bits);
        ASSERT_EQ(ini_read(), 1);
        EXPECT_EQ(static_cast<uint32_t>(sound_volume), volume);
        EXPECT_EQ(frameskip_setting, skip);
        ini_write_all();
        // Asserted so that the first seed whose file changes stops the loop, with that seed in the
        // trace.
        ASSERT_EQ(read_text(kIniFileName), written);
    }
}

// Random lines of every length, read under the sanitizers: the reader stays in bounds, every
// setting it leaves is one the options pages could make, and a second round trip changes nothing.
TEST_F(ConfigTest, RandomLinesStress) {
    // Tokens drawn to build lines. Section markers, keys and values appear so lines often reach
    // real settings. Newlines and commas appear more than once to make them likely.
    static const char* const kTokens[] = {"/*RUTAS*/",
                                          "/*MAQUINA*/",
                                          "/*VIDEO/AUDIO*/",
                                          "/*CONTROLES*/",
                                          "/*ROMS*/",
                                          "\n",
                                          "\n",
                                          "\r\n",
                                          ":",
                                          ",",
                                          ",",
                                          "0x",
                                          "-",
                                          "9",
                                          "0",
                                          "7f",
                                          "ff",
                                          "12",
                                          "100",
                                          "500",
                                          "28",
                                          "542",
                                          "VOLUMEN:",
                                          "FRAMESKIP:",
                                          "PL1",
                                          "PL2",
                                          "JOYUP:",
                                          "JOYSTART:",
                                          "JOYSELECT:",
                                          "JOYVALUES:",
                                          "HOTKEYVALUES:",
                                          "KEYUP:",
                                          "KEYHOT4:",
                                          "JUGADOR 1:",
                                          "JOYSTICK2",
                                          "TECLADO",
                                          "SCANLINES:SI",
                                          "EDGEENHANCEMENT:SI",
                                          "COLOR A :8  ",
                                          "FREEPLAY:SI",
                                          "SONIDO:NO",
                                          "x.zip",
                                          "ROMS\\",
                                          "\\",
                                          " ",
                                          "",
                                          "\xFF",
                                          "\t",
                                          "AUTO"};  // "" stands for a NUL byte
    // A fixed seed makes every round reproducible.
    uint32_t seed = 20240611;
    auto next = [&seed](uint32_t bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % bound;
    };
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        std::string text;
        const uint32_t lines = 1 + next(80);
        for (uint32_t line = 0; line < lines; ++line) {
            // Mostly short lines, some far past every field's limit.
            const uint32_t tokens = next(8) == 0 ? 40 + next(400) : next(12);
            for (uint32_t k = 0; k < tokens; ++k) {
                const char* token = kTokens[next(std::size(kTokens))];
                // Appending "" would add nothing, so the empty token pushes a real NUL byte
                // instead.
                if (*token == '\0') text.push_back('\0');
                else text += token;
            }
            text += '\n';
        }
        // The MMX bit is set at random, so both branches of the edge rule are reached.
        prepare_reader(next(2) ? VIDEO_FLAG_MMX : 0);
        write_text(kIniFileName, text);
        ASSERT_EQ(ini_read(), 1);
        // Each folder must end within its 100 bytes, and none may be left as a lone backslash.
        for (const char* folder : {path_settings.rom_path, path_settings.rom_path2, path_settings.image_path,
                                   path_settings.photo_path, path_settings.state_path,
                                   path_settings.record_path, path_settings.sound_path}) {
            EXPECT_LT(strnlen(folder, 100), 100u);
            EXPECT_STRNE(folder, "\\");  // never the filesystem's root
        }
        EXPECT_GE(sound_volume, 0);
        EXPECT_LE(sound_volume, 100);
        EXPECT_LE(frameskip_setting, 12u);
        // The video flags must already be in normal form: normalising them again changes nothing.
        EXPECT_EQ(video_flags, video_normalise_flags(video_flags));
        for (int slot = 0; slot < 2; ++slot) {
            // Every joystick input must be at most kJoyInputNone, and every hotkey mask must keep
            // its low nibble 0x0F.
            for (int k = 0; k < 14; ++k) EXPECT_LE(joy_function_maps[slot].inputs[k], kJoyInputNone);
            for (int k = 0; k < 4; ++k) EXPECT_EQ(hotkey_masks[slot][k] & 0x0F, 0x0F);
        }
        EXPECT_LE(menu_state.game_list_extra, 20u);
        EXPECT_EQ(game_list[kGameListBuiltin + kGameListExtraSlots].id, kGameListEnd);

        // Whatever was read is written and read back unchanged.
        const uint32_t processor_bits = video_flags & VIDEO_FLAG_MMX;
        ini_write_all();
        const std::string written = read_text(kIniFileName);
        prepare_reader(processor_bits);
        ASSERT_EQ(ini_read(), 1);
        ini_write_all();
        EXPECT_EQ(read_text(kIniFileName), written);
    }
}

}  // namespace
}  // namespace frontend_test
