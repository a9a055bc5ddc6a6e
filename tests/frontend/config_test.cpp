// "kolvant.ini": the exact lines written, the round trip, the reader's rules and damaged files.
#include "frontend_fixture.h"

#include <sys/resource.h>

#include <csignal>
#include <filesystem>

namespace frontend_test {
namespace {

using ConfigTest = FrontendTest;

TEST_F(ConfigTest, MissingFileChangesNothing) {
    game_list[0].found = 1;
    menu_state.selected_game = 5;
    EXPECT_EQ(ini_read(), 0);
    EXPECT_EQ(game_list[0].found, 1u);
    EXPECT_EQ(menu_state.selected_game, 5);
}

TEST_F(ConfigTest, StartValuesAreWrittenAsTheseExactLines) {
    menu_state.game_list_builtin = 2;  // two cache lines keep the expectation short
    game_list[1].cpu_clock = 12000000;
    std::snprintf(game_list[1].zip_name, sizeof game_list[1].zip_name, "%s", "3count.zip");
    ini_write_all();
    const std::vector<std::string> expected = {
        "/*RUTAS*/", "ROMS\\", "D:\\", "IMAGENES\\", "FOTOS\\", "ESTADOS\\", "RECORDS\\", "SONIDOS\\",
        "/*MAQUINA*/", "LENGUAJE:EUROPEO", "SISTEMA:ARCADE", "LIBREJUEGO:NO",
        "/*VIDEO/AUDIO*/", "SCANLINES:NO", "INTERPOLACION:NO", "EDGEENHANCEMENT:NO", "COLOR A :16", "VSYNC:NO",
        "TRIPLE_BUFFER:NO", "FRAMESKIP:AUTO", "VOLUMEN:80", "SONIDO:BOTH FM/ADPCM", "SAMPLEBITS:8",
        "SALIDA DE AUDIO:STEREO", "FRECUENCIA:22050", "SONIDO INTERPOLADO:NO",
        "/*CONTROLES*/", "JUGADOR 1:JOYSTICK1", "JUGADOR 2:TECLADO"};
    const auto lines = read_lines(kIniFileName);
    ASSERT_GT(lines.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(lines[k], expected[k]) << "line " << k;

    // 24 key lines, 2 x (14 joystick lines + values line), 2 hotkey lines, then the cache.
    size_t at = expected.size();
    const char* key_names[] = {"KEYUP:", "KEYDOWN:", "KEYLEFT:", "KEYRIGHT:", "KEYBTNA:", "KEYBTNB:",
                               "KEYBTNC:", "KEYBTND:", "KEYHOT1:", "KEYHOT2:", "KEYHOT3:", "KEYHOT4:"};
    const int key_entries[] = {kKeyUp, kKeyDown, kKeyLeft, kKeyRight, kKeyA, kKeyB, kKeyC, kKeyD,
                               kKeyHot1, kKeyHot2, kKeyHot3, kKeyHot4};
    for (int player = 0; player < 2; ++player) {
        for (int k = 0; k < 12; ++k) {
            char text[40];
            std::snprintf(text, sizeof text, "PL%d%s0x%x", player + 1, key_names[k], key_map.keys[player * 12 + key_entries[k]]);
            EXPECT_EQ(lines[at++], text);
        }
    }
    const char* joy_names[] = {"JOYUP:", "JOYDOWN:", "JOYLEFT:", "JOYRIGHT:", "JOYBTNA:", "JOYBTNB:", "JOYBTNC:",
                               "JOYBTND:", "JOYHOT1:", "JOYHOT2:", "JOYHOT3:", "JOYHOT4:", "JOYSTART:", "JOYSELECT:"};
    for (int player = 0; player < 2; ++player) {
        for (int k = 0; k < 14; ++k) {
            char text[40];
            std::snprintf(text, sizeof text, "PL%d%s0x%x", player + 1, joy_names[k], joy_function_maps[player].inputs[k]);
            EXPECT_EQ(lines[at++], text);
        }
        std::string values = "PL" + std::to_string(player + 1) + "JOYVALUES:";
        for (int k = 0; k < 14; ++k) {
            char number[8];
            std::snprintf(number, sizeof number, k ? ",0x%x" : "0x%x", joy_mask_tables[player].masks[k]);
            values += number;
        }
        EXPECT_EQ(lines[at++], values);
    }
    EXPECT_EQ(lines[at++], "PL1HOTKEYVALUES:0xf,0xf,0xf,0xf");
    EXPECT_EQ(lines[at++], "PL2HOTKEYVALUES:0xf,0xf,0xf,0xf");
    EXPECT_EQ(lines[at++], "/*ROMS*/");
    EXPECT_EQ(lines[at++], "94605,");
    EXPECT_EQ(lines[at++], "222250,3count.zip,12000000");
    EXPECT_EQ(at, lines.size());
}

// Each case: settings changed before writing, and the line that must then appear.
struct WrittenLine {
    const char* name;
    void (*change)();
    const char* line;
};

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
        {"no chips", [] { sound_flags = 0x08; }, "SONIDO:NO"},
        {"adpcm", [] { sound_flags = 0x09; }, "SONIDO:ADPCM"},
        {"fm", [] { sound_flags = 0x0A; }, "SONIDO:FM"},
        {"16-bit", [] { sound_flags = 0x0F; }, "SAMPLEBITS:16"},
        {"mono", [] { sound_flags = 0x03; }, "SALIDA DE AUDIO:MONO"},
        {"44100", [] { sound_flags = 0x1B; }, "FRECUENCIA:44100"},
        {"sound interpolation", [] { sound_flags = 0x2B; }, "SONIDO INTERPOLADO:SI"},
        {"autofire 1", [] { autofire_flags = 1; }, "PL1AUTOFUEGO:SI"},
        {"autofire 2", [] { autofire_flags = 2; }, "PL2AUTOFUEGO:SI"},
        {"keyboard 1", [] { player_devices[0] = 0x80000001u; }, "JUGADOR 1:TECLADO"},
        {"joystick 2 for player 2", [] { player_devices[1] = 0x00010002u; }, "JUGADOR 2:JOYSTICK2"},
        {"key", [] { key_map.keys[12 + kKeyA] = 0x5A; }, "PL2KEYBTNA:0x5a"},
        {"joystick function", [] { joy_function_maps[0].inputs[13] = 9; }, "PL1JOYSELECT:0x9"},
        {"hotkeys", [] { hotkey_masks[1][2] = 0x3; }, "PL2HOTKEYVALUES:0xf,0xf,0x3,0xf"},
    };
    for (const WrittenLine& c : cases) {
        reset_frontend_settings();
        c.change();
        ini_write_all();
        const auto lines = read_lines(kIniFileName);
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << c.name;
    }
}

TEST_F(ConfigTest, RoundTripReproducesEverySetting) {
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
    sound_flags = 0x35;  // ADPCM only, 16-bit, mono, 44100 Hz, interpolated
    autofire_flags = 3;
    player_devices[0] = 0x00010002u;
    player_devices[1] = 0x00010001u;
    for (int k = 0; k < 24; ++k) key_map.keys[k] = static_cast<uint8_t>(0x41 + k);
    for (int player = 0; player < 2; ++player) {
        for (int k = 0; k < 14; ++k) joy_function_maps[player].inputs[k] = static_cast<uint8_t>((k + 3 + player) % 15);
        for (int k = 0; k < 14; ++k) joy_mask_tables[player].masks[k] = static_cast<uint8_t>(0xF0 ^ (k * 17 + player));
        for (int k = 0; k < 4; ++k) hotkey_masks[player][k] = static_cast<uint8_t>(k + 4 * player);
    }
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

    reset_frontend_settings();
    joystick_count = 2;
    video_flags = VIDEO_FLAG_MMX;  // the reader only sets video bits; the processor bit is there before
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
    EXPECT_EQ(speed_flags & kSpeedAutoSkip, 0u);
    EXPECT_EQ(sound_volume, 55);
    EXPECT_EQ(sound_flags, sound);
    EXPECT_EQ(autofire_flags, 3u);
    EXPECT_EQ(player_devices[0], 0x00010002u);
    EXPECT_EQ(player_devices[1], 0x00010001u);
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
             EXPECT_EQ(video_flags, VIDEO_FLAG_SCANLINES50);
             EXPECT_EQ(frameskip_setting, 12u);
             EXPECT_EQ(sound_flags, 0x0Bu);
             EXPECT_EQ(sound_volume, 80);
             EXPECT_STREQ(path_settings.rom_path, "ROMS\\");
             EXPECT_EQ(input_ports.dip_switches, 0xFE);
         }},
        {"hexadecimal frame skip", "/*VIDEO/AUDIO*/\nFRAMESKIP:0x3\n",
         [] {
             EXPECT_EQ(frameskip_setting, 3u);
             EXPECT_EQ(speed_flags & kSpeedAutoSkip, 0u);
         }},
        {"free play decided by the last line", "/*MAQUINA*/\nLENGUAJE:US\nSISTEMA:CONSOLA\nFREEPLAY:SI\n",
         [] {
             EXPECT_EQ(input_ports.machine_region, 1);
             EXPECT_EQ(input_ports.system_type, 0);
             EXPECT_EQ(input_ports.dip_switches & 0x40, 0);
         }},
        {"free play then another line", "/*MAQUINA*/\nFREEPLAY:SI\nSISTEMA:ARCADE\n",
         [] { EXPECT_EQ(input_ports.dip_switches & 0x40, 0x40); }},
        {"both chips keep the bits", "/*VIDEO/AUDIO*/\nSONIDO:BOTH FM/ADPCM\n",
         [] {
             EXPECT_EQ(sound_flags & 3, 3u);
             EXPECT_EQ(sound_enabled, 1u);
         }},
        {"no chips switches sound off", "/*VIDEO/AUDIO*/\nSONIDO:NO\n",
         [] {
             EXPECT_EQ(sound_flags & 3, 0u);
             EXPECT_EQ(sound_enabled, 0u);
         }},
        {"FM only", "/*VIDEO/AUDIO*/\nSONIDO:FM\n", [] { EXPECT_EQ(sound_flags & 3, 2u); }},
        {"edge needs MMX", "/*VIDEO/AUDIO*/\nEDGEENHANCEMENT:SI\n", [] { EXPECT_EQ(video_flags, 0u); }},
        {"8-bit colour takes full scanlines for 50% and drops interpolation",
         "/*VIDEO/AUDIO*/\nSCANLINES:50%\nINTERPOLACION:SI\nCOLOR A :8  \n",
         [] { EXPECT_EQ(video_flags, VIDEO_FLAG_8BIT | VIDEO_FLAG_SCANLINES); }},
        {"8-bit text needs its spaces", "/*VIDEO/AUDIO*/\nCOLOR A :8\n", [] { EXPECT_EQ(video_flags, 0u); }},
        {"case matters", "/*VIDEO/AUDIO*/\nvsync:si\nVSYNC:SI\n", [] { EXPECT_EQ(video_flags, VIDEO_FLAG_VSYNC); }},
        {"keys outside a section are ignored", "VSYNC:SI\nPL1KEYUP:0x10\n",
         [] {
             EXPECT_EQ(video_flags, 0u);
             EXPECT_NE(key_map.keys[kKeyUp], 0x10);
         }},
        {"key value after the first colon, base detected", "/*CONTROLES*/\nPL2KEYBTNB:012\nPL1KEYHOT3:0x1FF\n",
         [] {
             EXPECT_EQ(key_map.keys[12 + kKeyB], 10);        // octal
             EXPECT_EQ(key_map.keys[kKeyHot3], 0xFF);        // truncated to a byte
         }},
        {"joystick line absent stick", "/*CONTROLES*/\nJUGADOR 1:JOYSTICK1\nJUGADOR 2:JOYSTICK2\n",
         [] {
             EXPECT_EQ(player_devices[0], 0x00010001u);  // the start-up device stays
             EXPECT_EQ(player_devices[1], 0x80000002u);
         }},
        {"keyboard", "/*CONTROLES*/\nJUGADOR 1:TECLADO\n", [] { EXPECT_EQ(player_devices[0], 0x80000001u); }},
        {"short value lists", "/*CONTROLES*/\nPL2JOYVALUES:0x1,0x2\nPL1HOTKEYVALUES:0x7 0x8\n",
         [] {
             EXPECT_EQ(joy_mask_tables[1].masks[0], 1);
             EXPECT_EQ(joy_mask_tables[1].masks[1], 2);
             EXPECT_EQ(hotkey_masks[0][0], 7);
             EXPECT_EQ(hotkey_masks[0][1], 0x0F);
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
             EXPECT_EQ(sound_flags & 0x20, 0x20u);
         }},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        reset_frontend_settings();
        write_text(kIniFileName, c.text);
        ASSERT_EQ(ini_read(), 1);
        c.check();
    }
}

TEST_F(ConfigTest, EdgeEnhancementAndEightBitColourRoundTrip) {
    video_flags = VIDEO_FLAG_MMX | VIDEO_FLAG_EDGE | VIDEO_FLAG_8BIT;
    ini_write_all();
    reset_frontend_settings();
    video_flags = VIDEO_FLAG_MMX;
    ASSERT_EQ(ini_read(), 1);
    EXPECT_EQ(video_flags, VIDEO_FLAG_MMX | VIDEO_FLAG_EDGE | VIDEO_FLAG_8BIT);
}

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
    for (const Case& c : cases) {
        reset_frontend_settings();
        joystick_count = c.sticks;
        write_text(kIniFileName, std::string("/*CONTROLES*/\n") + c.line + "\n");
        ASSERT_EQ(ini_read(), 1);
        EXPECT_EQ(player_devices[0], c.player1) << c.line << " with " << c.sticks;
        EXPECT_EQ(player_devices[1], c.player2) << c.line << " with " << c.sticks;
    }
}

TEST_F(ConfigTest, ReadingClearsSelectionAndScroll) {
    menu_state.selected_game = 12;
    menu_state.list_top = 40;
    write_text(kIniFileName, "");
    EXPECT_EQ(ini_read(), 1);
    EXPECT_EQ(menu_state.selected_game, -1);
    EXPECT_EQ(menu_state.list_top, 0);
}

TEST_F(ConfigTest, DamagedFilesAreReadWithinBounds) {
    // A folder line far longer than a setting, in pieces of 94 characters: the pieces become
    // folders one after another and nothing overruns.
    std::string text = "/*RUTAS*/\n" + std::string(300, 'x') + "\n";
    // Binary junk, NUL bytes, a missing final newline and huge numbers.
    text += "/*VIDEO/AUDIO*/\nVOLUMEN:99999999999999999999\nFRAMESKIP:-5\n";
    text += std::string("\0\xFF\x01/*CONTROLES*/\n", 17);
    text += "PL1JOYVALUES:" + std::string(200, ',') + "\n";
    text += "PL2KEYUP:\n/*ROMS*/\n,,,\n" + std::string(150, '9') + "," + std::string(150, 'z') + "\n123";
    write_text(kIniFileName, text);
    ASSERT_EQ(ini_read(), 1);
    EXPECT_EQ(std::string(path_settings.rom_path), std::string(94, 'x'));
    EXPECT_EQ(std::string(path_settings.rom_path2), std::string(94, 'x'));
    EXPECT_EQ(std::string(path_settings.image_path), std::string(94, 'x'));
    EXPECT_EQ(std::string(path_settings.photo_path), std::string(300 - 3 * 94, 'x'));
    EXPECT_EQ(menu_state.game_list_extra, 0u);
    EXPECT_EQ(game_list_count(), static_cast<uint32_t>(kGameListBuiltin));

    // Random bytes: read without a crash, and the list still ends where it must.
    uint32_t seed = 12345;
    for (int round = 0; round < 20; ++round) {
        std::string junk = "/*ROMS*/\n";
        for (int k = 0; k < 4000; ++k) {
            seed = seed * 1103515245u + 12345u;
            static constexpr char kAlphabet[] = "0123456789,,\n\n/*RUTASMQINCTOLVDE:xX.zip\\\r\t";
            const char c = kAlphabet[(seed >> 16) % (sizeof kAlphabet - 1)];
            junk.push_back(c);
        }
        write_text(kIniFileName, junk);
        EXPECT_EQ(ini_read(), 1);
        EXPECT_LE(menu_state.game_list_extra, 20u);
        EXPECT_EQ(game_list[kGameListBuiltin + kGameListExtraSlots].id, kGameListEnd);
        for (auto* folder : {path_settings.rom_path, path_settings.sound_path}) {
            EXPECT_LT(strnlen(folder, 100), 100u);
        }
    }
}

TEST_F(ConfigTest, FailedWriteKeepsTheOldFile) {
    write_text(kIniFileName, "/*VIDEO/AUDIO*/\nVSYNC:SI\n");
    // A file-size limit far below the file's size makes the writes fail (even for root).
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 200;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ini_write_all();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(read_text(kIniFileName), "/*VIDEO/AUDIO*/\nVSYNC:SI\n");
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        EXPECT_EQ(entry.path().filename(), kIniFileName);  // no temporary file left behind
    }
}

}  // namespace
}  // namespace frontend_test
