// The machine profiles. Each rule rests on a fact confirmed in the firmware's
// own source (the file is named beside it); facts that depend on how a
// firmware was built or configured are left out of the checks, though the
// fitting may still remove what they concern, as that never changes the path.
#include "gcode/machine_profile.h"

#include "gcode/machine_rules.h"
#include "gcode/plain_text.h"

#include <algorithm>
#include <array>

namespace ketrun::gcode {
namespace {

// ---- Grbl 1.1: grbl/gcode.c (gc_execute_line), grbl/protocol.c, grbl/config.h, grbl/report.h

// The G codes Grbl 1.1 reads, by the modal group gcode.c gives them.
constexpr KnownCode grbl_g[] = {
    {40, 0}, {100, 0}, {280, 0}, {281, 0}, {300, 0}, {301, 0}, {530, 0}, {920, 0}, {921, 0},  // non-modal
    {0, 1}, {10, 1}, {20, 1}, {30, 1}, {382, 1}, {383, 1}, {384, 1}, {385, 1}, {800, 1},    // motion
    {170, 2}, {180, 2}, {190, 2},                                                             // plane
    {900, 3}, {910, 3},                                                                       // distance
    {911, 4},                                                                                 // arc distance
    {930, 5}, {940, 5},                                                                       // feed mode
    {200, 6}, {210, 6},                                                                       // units
    {400, 7},                                                                                 // cutter compensation
    {431, 8}, {490, 8},                                                                       // tool length
    {540, 12}, {550, 12}, {560, 12}, {570, 12}, {580, 12}, {590, 12},                         // coordinates
    {610, 13},                                                                                // path control
};
// M7 only with ENABLE_M7, off in config.h; M56 only with parking override control.
constexpr KnownCode grbl_m[] = {
    {0, 20}, {10, 20}, {20, 20}, {300, 20},  // stopping
    {30, 21}, {40, 21}, {50, 21},             // spindle
    {80, 22}, {90, 22},                       // coolant
};
// G28, G30, G38, G43, G61, G90, G91 and G92 check their decimals in the switch.
constexpr int grbl_g_with_decimals[] = {28, 30, 38, 43, 61, 90, 91, 92};
// LINE_BUFFER_SIZE 80 (protocol.h, config.h): 79 characters and the terminating zero;
// protocol.c drops '/' (block delete) and every byte up to the blank.
constexpr CodeIndex grbl_index = index_codes(grbl_g, grbl_m, grbl_g_with_decimals);
constexpr WordTable grbl_words{grbl_g, grbl_m, grbl_g_with_decimals, "FIJKLNPRSTXYZ", "FNPST", 79, false, "/", &grbl_index};

// ---- FluidNC: FluidNC/src/GCode.cpp (collapseGCode, gc_execute_line), Grbl's status codes

constexpr KnownCode fluidnc_g[] = {
    {40, 0}, {100, 0}, {280, 0}, {281, 0}, {300, 0}, {301, 0}, {530, 0}, {920, 0}, {921, 0},
    {0, 1}, {10, 1}, {20, 1}, {30, 1}, {382, 1}, {383, 1}, {384, 1}, {385, 1}, {800, 1},
    {170, 2}, {180, 2}, {190, 2},
    {900, 3}, {910, 3},
    {911, 4},
    {930, 5}, {940, 5},
    {200, 6}, {210, 6},
    {400, 7},
    {431, 8}, {490, 8},
    {540, 12}, {550, 12}, {560, 12}, {570, 12}, {580, 12}, {590, 12},
    {610, 13},
};
// M4 and M56 depend on the machine's configuration: taken as read.
constexpr KnownCode fluidnc_m[] = {
    {0, 20}, {10, 20}, {20, 20}, {300, 20},
    {30, 21}, {40, 21}, {50, 21},
    {60, 23},
    {70, 22}, {71, 22}, {80, 22}, {81, 22}, {90, 22},
    {560, 24},
    {620, 25}, {630, 25}, {640, 25}, {650, 25}, {670, 25}, {680, 25},
};
constexpr int fluidnc_g_with_decimals[] = {28, 30, 38, 43, 61, 90, 91, 92};
// Letters and the line length vary with the build and the version: not judged.
// collapseGCode drops '%' and the blanks.
constexpr CodeIndex fluidnc_index = index_codes(fluidnc_g, fluidnc_m, fluidnc_g_with_decimals);
constexpr WordTable fluidnc_words{fluidnc_g, fluidnc_m, fluidnc_g_with_decimals, "", "", 0, true, "%", &fluidnc_index};

// ---- What each profile fits, in the order the fitting runs the rewrites.
// parameter_values before assignments and inch_to_mm: it reads the line's
// assignments and units, which a rewrite before it could settle unread.

// Grbl 1.1, FluidNC, Marlin 2, Klipper, Smoothieware (its drilling module
// is off unless configured) and RepRapFirmware have no canned cycles:
// each is written as the moves it makes. grblHAL and LinuxCNC run them.
constexpr Fit grbl_fits[] = {Fit::not_gcode, Fit::program_ends, Fit::canned_cycles, Fit::parameter_values,
                             Fit::assignments, Fit::drop_words, Fit::realtime_bytes};
constexpr Fit grblhal_fits[] = {Fit::not_gcode, Fit::program_ends, Fit::parameter_values, Fit::assignments,
                                Fit::drop_words, Fit::realtime_bytes};
// Smoothieware reads no R on G2/G3 (src/modules/robot/Robot.cpp,
// process_move and compute_arc take the radius from I J): an R arc moves
// nowhere, silently.
constexpr Fit smoothie_fits[] = {Fit::not_gcode, Fit::program_ends, Fit::radius_arcs, Fit::canned_cycles,
                                 Fit::parameter_values,
                                 Fit::assignments, Fit::drop_words, Fit::trailing_comments, Fit::lone_feed,
                                 Fit::realtime_bytes};
// Marlin 2 reads G20 only when built with INCH_MODE_SUPPORT (off by default);
// Klipper answers G20 with an error (klippy/extras/gcode_move.py). Both move
// G0 at the feed in force (Marlin without G0_FEEDRATE, src/gcode/motion/
// G0_G1.cpp; Klipper registers G0 as G1). Klipper has no R arcs and no arcs
// under G91 (klippy/extras/gcode_arcs.py). The rewrites that write what a
// line does come before those that rewrite its words.
constexpr Fit marlin_fits[] = {Fit::not_gcode, Fit::program_ends, Fit::rapid_feed, Fit::canned_cycles,
                               Fit::parameter_values,
                               Fit::assignments, Fit::drop_words, Fit::trailing_comments, Fit::lone_feed,
                               Fit::inch_to_mm, Fit::one_command};
constexpr Fit klipper_fits[] = {Fit::not_gcode, Fit::program_ends, Fit::radius_arcs, Fit::relative_arcs,
                                Fit::rapid_feed, Fit::canned_cycles, Fit::parameter_values, Fit::assignments, Fit::drop_words,
                                Fit::trailing_comments, Fit::lone_feed, Fit::inch_to_mm, Fit::one_command};
constexpr Fit duet_fits[] = {Fit::not_gcode, Fit::program_ends, Fit::canned_cycles, Fit::parameter_values,
                             Fit::assignments};
constexpr Fit linuxcnc_fits[] = {Fit::not_gcode, Fit::program_ends};

// ---- What the firmware acts on as it arrives, comments included

// Grbl 1.1: grbl/serial.c (ISR(SERIAL_RX)) picks these off the stream before
// any line is assembled (grbl/config.h, CMD_*): Ctrl-X reset, '!' feed hold,
// '?' status, '~' cycle start; 0x84 safety door, 0x85 jog cancel, 0x90-0x97
// feed and rapid overrides, 0x99-0x9E spindle overrides, 0xA0 flood coolant;
// 0x86 and 0xA1 with the build options DEBUG and ENABLE_M7. Every other
// byte over 0x7F is thrown away: harmless.
constexpr CharRange grbl_realtime_bytes[] = {{0x18, 0x18}, {'!', '!'}, {'?', '?'}, {'~', '~'}, {0x84, 0x86},
                                             {0x90, 0x97}, {0x99, 0x9E}, {0xA0, 0xA1}};
constexpr RealtimeSet grbl_realtime = realtime_set(grbl_realtime_bytes);

// grblHAL core: protocol.c (protocol_enqueue_realtime_command), grbl.h
// (CMD_*): Ctrl-C, Ctrl-E, Ctrl-T after ESC, Ctrl-X and Ctrl-Y; '!', '?' and
// '~' (in a ( ) comment only once the line reader has seen its "(", which a
// stream outruns); 0x80-0x85, 0x87-0x8C, 0x90-0x97, 0x99-0x9E, 0xA0-0xA2 and
// 0xA4 even from its own SD card; 0xB0-0xB7 run macros (the macro plugin).
constexpr CharRange grblhal_realtime_bytes[] = {{0x03, 0x03}, {0x05, 0x05}, {0x14, 0x14}, {0x18, 0x19},
                                                {'!', '!'},   {'?', '?'},   {'~', '~'},   {0x80, 0x85},
                                                {0x87, 0x8C}, {0x90, 0x97}, {0x99, 0x9E}, {0xA0, 0xA2},
                                                {0xA4, 0xA4}, {0xB0, 0xB7}};
constexpr RealtimeSet grblhal_realtime = realtime_set(grblhal_realtime_bytes);

// FluidNC: src/RealtimeCmd.h (Cmd), src/RealtimeCmd.cpp (is_realtime_command:
// every byte over 0x7F goes to the real-time handler), src/Channel.cpp
// (handleRealtimeCharacter decodes UTF-8 first) and src/UTF8.cpp (bytes
// 0x80-0xBE outside a character pass through as they are). Characters acted
// on: Ctrl-X, '!', '?', '~', U+0084-U+008A (door, jog cancel, debug, macros),
// U+0090-U+009E overrides, U+00A0-U+00A1 coolant, U+00B2-U+00B4 (expander
// ACK, NAK, reset: an alarm), U+0100-U+017F (expander pin events). A lone
// byte C0-F7 begins a character that takes the next bytes over 0x7F with it.
constexpr CharRange fluidnc_realtime_bytes[] = {{0x18, 0x18}, {'!', '!'},   {'?', '?'},   {'~', '~'},
                                                {0x84, 0x8A}, {0x90, 0x9E}, {0xA0, 0xA1}, {0xB2, 0xB4},
                                                {0xC0, 0xF7}};
constexpr CharRange fluidnc_realtime_characters[] = {{0x84, 0x8A},  {0x90, 0x9E}, {0xA0, 0xA1}, {0xB2, 0xB4},
                                                     {0x100, 0x17F}};
constexpr RealtimeSet fluidnc_realtime = realtime_set(fluidnc_realtime_bytes, fluidnc_realtime_characters);

// Smoothieware: src/modules/communication/SerialConsole.cpp
// (on_serial_char_received) and src/libs/USBDevice/USBSerial/USBSerial.cpp:
// '?' query, Ctrl-X halt, Ctrl-Y stop; over USB '!' and '~' (feed hold, when
// enabled) and backspace or DEL, which delete the byte before them.
constexpr CharRange smoothie_realtime_bytes[] = {{0x08, 0x08}, {0x18, 0x19}, {'!', '!'},
                                                 {'?', '?'},   {'~', '~'},   {0x7F, 0x7F}};
constexpr RealtimeSet smoothie_realtime = realtime_set(smoothie_realtime_bytes);

// Marlin's EMERGENCY_PARSER (src/feature/e_parser.h), Klipper's M112 check
// (klippy/gcode.py, GCodeIO) and RepRapFirmware's (src/GCodes/GCodeInput.cpp)
// look only at whole commands at the start of a line, never at one byte.

// ---- The commands that always make the machine wait for the user

// grbl/gcode.c: M1 is read and ignored, M6 is error 20. grblHAL's M1 obeys
// the optional-stop switch and its M6 is skipped when the tool asked for is
// in the spindle (gcode.c); FluidNC's M1 is ignored and its M6 waits only
// through a macro or changer (GCode.cpp). LinuxCNC's M1 obeys the
// optional-stop switch and its M6 does what the machine's tool-change setup
// makes of it.
constexpr std::string_view m0_pause[] = {"M0"};
// Marlin src/gcode/lcd/M0_M1.cpp: M0 and M1 both wait for the user.
constexpr std::string_view marlin_pauses[] = {"M0", "M1"};
// Klipper klippy/extras/pause_resume.py. Marlin (src/gcode/parser.cpp) and
// Klipper (klippy/gcode.py) read one command a line; RepRapFirmware
// (StringParser.cpp) and Smoothieware (GcodeDispatch.cpp) read each G or M
// code of a line in turn.
constexpr std::string_view klipper_pauses[] = {"PAUSE"};
// Smoothieware: M600 suspends, M601 resumes (src/modules/utils/player/Player.cpp).
constexpr std::string_view smoothie_pauses[] = {"M600"};
// RepRapFirmware: M226 pauses (runs pause.g); M0 and M1 end the job.
constexpr std::string_view duet_pauses[] = {"M226"};

// G64 (path blending) takes P and Q; G61.1 (exact stop) and M7 (mist) none.
// G98 and G99 choose how a canned cycle retracts; where cycles are written as
// plain moves they have nothing left to do.
constexpr DroppedCode grbl_dropped[] = {{'G', 640, "PQ"}, {'G', 611, ""}, {'M', 70, ""}, {'G', 980, ""}, {'G', 990, ""}};
// grblHAL reads G64 only when built with path blending.
constexpr DroppedCode grblhal_dropped[] = {{'G', 640, "PQ"}};
constexpr DroppedCode fluidnc_dropped[] = {{'G', 640, "PQ"}, {'G', 611, ""}, {'G', 980, ""}, {'G', 990, ""}};
// Marlin 2 and Smoothieware read G91.1 as G91 (Marlin's parser reads no
// decimals unless a feature needs them, src/gcode/parser.cpp; Smoothieware's
// Robot.cpp ignores the subcode): every move after it would be relative. Their
// I J K are always from the start, as G91.1 says, so it goes. Klipper has
// neither G64 nor G91.1 ("Unknown command"); Marlin has no G64.
constexpr DroppedCode printer_dropped[] = {{'G', 640, "PQ"}, {'G', 911, ""}, {'G', 980, ""}, {'G', 990, ""}};
constexpr DroppedCode smoothie_dropped[] = {{'G', 911, ""}, {'G', 980, ""}, {'G', 990, ""}};

// ---- The rules

// A real-time character acts before the line is read, so its rule comes first.
constexpr Rule grbl_rules[] = {
    {RuleKind::realtime_bytes, "Grbl 1.1 acts on {c} the moment it arrives, even in a comment (a real-time command)"},
    {RuleKind::word_table, "Grbl 1.1 stops with error {status}", &grbl_words},
    {RuleKind::program_end, "Grbl 1.1 ends the program here: the spindle and coolant stop and the modes reset"},
};

// grblHAL core gcode.c: '=' and the like fail the letter check; a letter
// without a value it can read is error 2 (gc_execute_line, "Expected word
// value"); M400 isn't among the core's M codes (a plugin may add it); M2 and
// M30 end the program.
constexpr int grblhal_missing_m[] = {4000};
// grblHAL's protocol.h: LINE_BUFFER_SIZE 257, every character counted but the
// leading blanks (protocol.c, protocol_main_loop); protocol.c skips the G-code
// lines after an error until an empty line or a $ command (COMPATIBILITY_LEVEL 0).
constexpr Rule grblhal_rules[] = {
    {RuleKind::realtime_bytes, "grblHAL acts on {c} the moment it arrives, even in a comment (a real-time command)"},
    {RuleKind::line_length,
     "grblHAL stops with error 11 (overflow): a line holds at most 256 characters, comments and blanks included",
     nullptr, {}, 256},
    {RuleKind::bad_character, "grblHAL stops with error 1 (a character that isn't a G-code word)"},
    {RuleKind::unreadable, "grblHAL stops with an error: {why}"},
    {RuleKind::m_codes, "grblHAL stops with error 20 (unsupported command) unless a plugin adds {code}", nullptr,
     grblhal_missing_m},
    {RuleKind::program_end, "grblHAL ends the program here and resets its modes"},
};

constexpr Rule fluidnc_rules[] = {
    {RuleKind::realtime_bytes, "FluidNC acts on {c} the moment it arrives, even in a comment (a real-time command)"},
    {RuleKind::word_table, "FluidNC stops with error {status}", &fluidnc_words},
    {RuleKind::program_end, "FluidNC ends the program here and resets its modes"},
};

// Marlin src/gcode/queue.cpp (PAREN_COMMENTS off by default), src/gcode/parser.cpp
// (only G, M and T begin a command; a value must be a number), Configuration.h
// (INCH_MODE_SUPPORT off), src/sd/cardreader.cpp (is_visible_entity: *.G*).
// Cutter compensation and canned cycles: Marlin and Klipper have neither, nor
// O-words; an unknown command is reported and passed over, so the path those
// codes stand for is not cut.
constexpr int path_codes[] = {410, 420, 730, 760, 810, 820, 830, 840, 850, 860, 870, 880, 890};

constexpr int g91_1[] = {911};
// What a default Marlin 2 build answers "Unknown command", and the options
// that bring each: src/gcode/gcode.cpp (process_parsed_command's #if around
// each case), src/inc/Conditionals_post.h (HAS_RESUME_CONTINUE: an LCD with a
// button, EXTENSIBLE_UI or EMERGENCY_PARSER). Marlin has no program end.
constexpr std::string_view marlin_pause_brings = "an LCD with a button, or EMERGENCY_PARSER to resume with M108";
constexpr std::string_view marlin_spindle_brings = "SPINDLE_FEATURE or LASER_FEATURE";
constexpr IgnoredCode marlin_ignored[] = {
    {'M', 0, marlin_pause_brings}, {'M', 10, marlin_pause_brings},
    {'M', 30, marlin_spindle_brings}, {'M', 40, marlin_spindle_brings}, {'M', 50, marlin_spindle_brings},
    {'M', 70, "COOLANT_MIST"}, {'M', 80, "COOLANT_FLOOD"}, {'M', 90, "COOLANT_CONTROL"},
    {'G', 170, "CNC_WORKSPACE_PLANES"}, {'G', 180, "CNC_WORKSPACE_PLANES"}, {'G', 190, "CNC_WORKSPACE_PLANES"},
    {'G', 540, "CNC_COORDINATE_SYSTEMS"}, {'G', 550, "CNC_COORDINATE_SYSTEMS"}, {'G', 560, "CNC_COORDINATE_SYSTEMS"},
    {'G', 570, "CNC_COORDINATE_SYSTEMS"}, {'G', 580, "CNC_COORDINATE_SYSTEMS"}, {'G', 590, "CNC_COORDINATE_SYSTEMS"},
    {'M', 20, "none: Marlin has no program end"},
};
// Marlin 2 has no M2, and its M30 deletes a file on the SD card
// (src/gcode/sd/M30.cpp); Klipper's M30 is virtual_sdcard's SD write.
constexpr int marlin_foreign_ends[] = {20, 300};
constexpr int klipper_foreign_ends[] = {300};
constexpr Rule marlin_rules[] = {
    {RuleKind::several_commands, "Marlin 2 runs only the first command of a line and drops the rest without a word"},
    {RuleKind::misread_g_codes,
     "Marlin 2 reads it as G91 unless built with G-code subcodes: every move after it is relative", nullptr, g91_1},
    {RuleKind::paren_after_code,
     "Marlin 2 has no ( ) comments unless built with PAREN_COMMENTS: the letters in it are read as parameters"},
    {RuleKind::parameters, "Marlin 2 has no parameters: the word has no number it can read"},
    {RuleKind::lone_words, "Marlin 2 ignores a line that doesn't begin with G, M or T: the value is not set"},
    {RuleKind::inch_units,
     "Marlin 2 ignores G20 unless built with INCH_MODE_SUPPORT: inch values are read as millimetres"},
    {RuleKind::g_codes, "Marlin 2 has no {code}: it reports an unknown command and doesn't cut that path", nullptr,
     path_codes},
    {RuleKind::extension, "Marlin 2's SD card menu lists only files whose extension begins with G", nullptr, {}, 0,
     "G"},
};

// Klipper klippy/gcode.py (";" comments only; an unknown command is only
// reported), klippy/extras/gcode_move.py (G1 parses its values as numbers:
// "Unable to parse move"; G20 is an error). M0, M1 and M6 are not Klipper
// commands: only a macro of the user's can give them a meaning. G2/G3 come
// from klippy/extras/gcode_arcs.py: centre form only, absolute distance
// only. klippy/extras/virtual_sdcard.py takes M30 for an SD write and
// answers with an error, which ends a print from its card.
constexpr int klipper_missing_m[] = {0, 10, 60};
constexpr int klipper_sd_write[] = {300};
// Stock Klipper has no spindle, coolant or program end: "Unknown command".
constexpr IgnoredCode klipper_ignored[] = {{'M', 30}, {'M', 40}, {'M', 50}, {'M', 70}, {'M', 80}, {'M', 90}, {'M', 20}};
constexpr Rule klipper_rules[] = {
    {RuleKind::paren_after_code, "Klipper stops the print: \"Unable to parse move\" (it has no ( ) comments)",
     nullptr, {}, 0, {}, true},
    {RuleKind::parameters, "Klipper stops the print: \"Unable to parse move\" (it has no parameters)", nullptr, {},
     0, {}, true},
    {RuleKind::inch_units, "Klipper stops the print: \"Machine does not support G20 (inches) command\""},
    {RuleKind::several_commands, "Klipper runs only the first command of a line and drops the rest without a word"},
    {RuleKind::radius_arc, "Klipper stops the print: \"G2/G3 does not support R moves\""},
    {RuleKind::relative_arc, "Klipper stops the print: \"G2/G3 does not support relative move mode\""},
    {RuleKind::m_codes, "Klipper stops a print from its SD card: \"SD write not supported\" (it has no M30 end)",
     nullptr, klipper_sd_write},
    {RuleKind::lone_words, "Klipper ignores it: \"Unknown command\", the value is not set"},
    {RuleKind::m_codes, "Klipper has no {code} unless a macro defines it: \"Unknown command\", no pause here",
     nullptr, klipper_missing_m},
    {RuleKind::g_codes, "Klipper has no {code}: \"Unknown command\", and that path is not cut", nullptr, path_codes},
};

// Smoothieware src/modules/communication/GcodeDispatch.cpp (";" and "(" both
// end the line's code; a line of X, Y, Z or F runs only after a G0 or G1) and
// src/modules/utils/player/Player.cpp (longer lines are discarded).
constexpr Rule smoothie_rules[] = {
    {RuleKind::realtime_bytes,
     "Smoothieware acts on {c} the moment it arrives over a serial line, even in a comment (a real-time command)"},
    {RuleKind::radius_arc, "Smoothieware reads no R: the arc is not cut, and nothing says so"},
    {RuleKind::misread_g_codes, "Smoothieware reads it as G91: every move after it is relative", nullptr, g91_1},
    {RuleKind::code_after_paren, "Smoothieware ends the line at \"(\": the code after the comment is lost"},
    {RuleKind::lone_words, "Smoothieware ignores it: the last G code before it was not G0 or G1", nullptr, {}, 0,
     {}, false, true},
    {RuleKind::line_length, "Smoothieware discards lines longer than 128 characters when it plays a file", nullptr,
     {}, 128},
};

// RepRapFirmware: M0 and M1 in a job file end the job (the RRF G-code
// documentation of M0/M1, src/GCodes/GCodes2.cpp).
constexpr int duet_stops[] = {0, 10};
constexpr Rule duet_rules[] = {
    {RuleKind::m_codes, "RepRapFirmware ends the job at {code} (it runs stop.g): no tool change", nullptr,
     duet_stops},
};

// LinuxCNC src/emc/rs274ngc/interp_internal.cc (close_and_downcase, which
// looks at the comments before anything is read) and interp_read.cc: the
// interpreter stops at the first line it can't read.
constexpr Rule linuxcnc_rules[] = {
    {RuleKind::nested_comment, "LinuxCNC stops: \"Nested comment found\""},
    {RuleKind::unclosed_comment, "LinuxCNC stops: \"Unclosed comment found\""},
    {RuleKind::bad_character, "LinuxCNC stops: \"Bad character '{c}' used\""},
    {RuleKind::unreadable, "LinuxCNC stops: {why}"},
    {RuleKind::program_end, "LinuxCNC ends the program here: nothing after it runs"},
};

// The touch plate: G38.2 and G10 L20 P0 in Grbl 1.1 (gcode.c: P0 is the
// system in use), grblHAL and FluidNC (given a probe input) and LinuxCNC
// (interp_convert.cc, convert_setup). RepRapFirmware probes with G38.2 and
// takes G10 L20 without P as the system in use (older versions refuse P0).
// Marlin has G38 only when built with G38_PROBE_TARGET and no G10 L20;
// Klipper has neither; Smoothieware probes only with its zprobe module
// enabled, and reads G38.2's Z as a distance: they pause only.
constexpr std::array<MachineProfile, 8> profiles{{
    {.id = "grbl", .name = "Grbl 1.1", .extension = "gcode", .commentchar = ";", .toolchange = "M0 (TOOL CHANGE)",
     .wait = "G4 P0",
     .summary = "gcode, ; comments, pause with M0, wait with G4 P0; removes G64, G61.1 and M7, writes parameter values "
                "and canned cycles as moves",
     .dropped = grbl_dropped, .fits = grbl_fits, .rules = grbl_rules, .set_position = "G10 L20 P0",
     .holds_at_pause = true, .planner = Planner::grbl, .pauses = m0_pause, .realtime = &grbl_realtime},
    {.id = "grblhal", .name = "grblHAL", .extension = "gcode", .commentchar = ";", .toolchange = "M0 (TOOL CHANGE)",
     .wait = "G4 P0",
     .summary = "gcode, ; comments, pause with M0, wait with G4 P0; removes G64, writes parameter values",
     .dropped = grblhal_dropped, .fits = grblhal_fits, .rules = grblhal_rules, .set_position = "G10 L20 P0",
     .holds_at_pause = true, .planner = Planner::grblhal, .pauses = m0_pause, .realtime = &grblhal_realtime,
     .after_error_note = "after an error grblHAL answers each G-code line that follows with the same error without "
                         "running it, until an empty line or a $ command: one error costs the lines after it too"},
    {.id = "fluidnc", .name = "FluidNC", .extension = "gcode", .commentchar = ";", .toolchange = "M0 (TOOL CHANGE)",
     .wait = "G4 P0",
     .summary = "gcode, ; comments, pause with M0, wait with G4 P0; removes G64 and G61.1, writes parameter values "
                "and canned cycles as moves",
     .dropped = fluidnc_dropped, .fits = grbl_fits, .rules = fluidnc_rules, .set_position = "G10 L20 P0",
     .holds_at_pause = true, .planner = Planner::grbl, .pauses = m0_pause, .realtime = &fluidnc_realtime},
    {.id = "marlin", .name = "Marlin 2", .extension = "gcode", .commentchar = ";", .toolchange = "M0 Change the tool",
     .wait = "M400",
     .summary = "gcode, ; comments only, pause with M0 (LCD), wait with M400; writes parameter values, feeds on G1, "
                "rapids at the top speed, inches as mm, canned cycles as moves",
     .dropped = printer_dropped, .fits = marlin_fits, .rules = marlin_rules, .planner = Planner::marlin, .pauses = marlin_pauses, .one_command_per_line = true,
     .ignored_codes = marlin_ignored,
     .ignored_note = "a default Marlin 2 build answers \"Unknown command\" to {codes}; built with the option named, "
                     "it runs them",
     .foreign_ends = marlin_foreign_ends, .dwell_in_ms = true},
    {.id = "klipper", .name = "Klipper", .extension = "gcode", .commentchar = ";", .toolchange = "PAUSE",
     .wait = "M400",
     .summary = "gcode, ; comments only, PAUSE ([pause_resume]), wait with M400; writes parameter values, feeds on "
                "G1, rapids at the top speed, R arcs with their centre, inches as mm, canned cycles as moves",
     .dropped = printer_dropped, .fits = klipper_fits, .rules = klipper_rules, .planner = Planner::klipper, .pauses = klipper_pauses,
     .one_command_per_line = true, .ignored_codes = klipper_ignored,
     .ignored_note = "stock Klipper ignores {codes} (\"Unknown command\"); macros of your own in printer.cfg, such as "
                     "[gcode_macro M3], give such commands a meaning",
     .foreign_ends = klipper_foreign_ends, .dwell_in_ms = true},
    {.id = "smoothieware", .name = "Smoothieware", .extension = "gcode", .commentchar = ";", .toolchange = "M600",
     .wait = "M400",
     .summary = "gcode, ; comments, suspend with M600, wait with M400; writes parameter values, feeds on G1, R arcs "
                "with their centre, canned cycles as moves",
     .dropped = smoothie_dropped, .fits = smoothie_fits, .rules = smoothie_rules, .pauses = smoothie_pauses, .realtime = &smoothie_realtime,
     .dwell_in_ms = true},
    {.id = "reprapfirmware", .name = "RepRapFirmware", .extension = "gcode", .commentchar = ";", .toolchange = "M226",
     .wait = "M400",
     .summary = "gcode (Duet in CNC mode), ; comments, pause with M226, wait with M400; writes parameter values and "
                "canned cycles as moves",
     .fits = duet_fits, .rules = duet_rules, .set_position = "G10 L20", .pauses = duet_pauses, .dwell_in_ms = true},
    {.id = "linuxcnc", .name = "LinuxCNC", .extension = "nc", .commentchar = ";", .toolchange = "M0 (TOOL CHANGE)",
     .wait = "G4 P0", .summary = "nc (ngc would overwrite the input), ; comments, pause with M0, wait with G4 P0",
     .fits = linuxcnc_fits, .rules = linuxcnc_rules, .set_position = "G10 L20 P0", .pauses = m0_pause},
}};

}  // namespace

bool MachineProfile::fits_by(Fit fit) const noexcept
{
    return std::find(fits.begin(), fits.end(), fit) != fits.end();
}

std::span<const MachineProfile> machine_profiles() noexcept
{
    return profiles;
}

const MachineProfile* find_machine_profile(std::string_view id_or_name) noexcept
{
    for (const MachineProfile& profile : profiles) {
        if (same_text_any_case(id_or_name, profile.id) || same_text_any_case(id_or_name, profile.name))
            return &profile;
    }
    return nullptr;
}

}  // namespace ketrun::gcode
