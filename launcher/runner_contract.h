// What the launcher fixes about its boundary with the runner (the recompiled
// game): where its files are, what it is handed and how its end is read.
// Paths are relative to the project folder.
#pragma once

namespace launcher::contract {

#if defined(_WIN32)
// The runner executable; only its presence is tested.
inline constexpr const char* kRunner = "tools/PS2Recomp/out/rt/ps2xRuntime/VelmoraQuenthRecompiled.exe";
// The native renderer module, a DLL as mingw-w64 names it.
inline constexpr const char* kNativeRenderer = "recomp/gpu/build/libtramo-native-gs.dll";
// What the player reads when the runner is missing: Windows has no build
// script to run, so the file the project lacks is named, as Windows writes it.
inline constexpr const char* kEngineMissing =
    "n\u00e3o encontrado (tools\\PS2Recomp\\out\\rt\\ps2xRuntime\\VelmoraQuenthRecompiled.exe)";
inline constexpr const char* kRuntimeMissing = "Runtime n\u00e3o encontrado: falta "
                                               "tools\\PS2Recomp\\out\\rt\\ps2xRuntime\\VelmoraQuenthRecompiled.exe"
                                               " na pasta do projeto.";
#else
// The runner executable; only its presence is tested.
inline constexpr const char* kRunner = "tools/PS2Recomp/out/rt/ps2xRuntime/VelmoraQuenthRecompiled";
// The native renderer module.
inline constexpr const char* kNativeRenderer = "recomp/gpu/build/libtramo-native-gs.so";
// What the player reads when the runner is missing: the scripts that build it.
inline constexpr const char* kEngineMissing = "n\u00e3o compilado (ps2recomp/rebuild_ee.sh)";
inline constexpr const char* kRuntimeMissing =
    "Runtime n\u00e3o encontrado. Compile o runtime primeiro (ps2recomp/rebuild_ee.sh).";
#endif
// What joins the texture packs of several mods in PS2X_TEXTURE_PACKS: the
// system's list separator, as in PATH. Windows paths begin with a drive
// ("C:\\…"), so there a colon could not tell one pack from the next.
#if defined(_WIN32)
inline constexpr char kPathListSeparator = ';';
#else
inline constexpr char kPathListSeparator = ':';
#endif
// The boot executable handed to the runner as its one argument.
inline constexpr const char* kBootExecutable = "orig/SLUS_909.09";
// The boot executable's name on the disc.
inline constexpr const char* kBootFileName = "SLUS_909.09";
// The extracted disc, with its sector map, non-file sectors and stamp.
inline constexpr const char* kDiscDir = "recomp/disc";
inline constexpr const char* kLayoutFile = ".layout";
inline constexpr const char* kMetaFile = ".meta.bin";
inline constexpr const char* kStampFile = ".extracted";
// The launcher's own checksums of the extracted files; the runner ignores it.
inline constexpr const char* kChecksumFile = ".checksums";
// Marks a folder an extraction is writing as the launcher's own, so that what
// a killed run left is known to be ours; gone before the tree takes its place.
inline constexpr const char* kStagingMarker = ".extraindo";
// The key map the runner reads, one "id=primary,secondary" line per action.
inline constexpr const char* kKeymapFile = "keymap.ini";
// Graphics dumps: the runner writes the dump when the request file appears.
inline constexpr const char* kGsDumpDir = "recomp/diagnostics/gs-dump";
inline constexpr const char* kGsDumpFile = "cena.gsdump";
inline constexpr const char* kGsDumpRequest = "cena.request";
// The runner's standard output and error, truncated at each start.
inline constexpr const char* kRunnerLog = "ps2recomp/logs/runner.log";
// Exit codes of the child when the project folder cannot be entered or the runner cannot run.
inline constexpr int kExitNoProjectFolder = 126;
inline constexpr int kExitCannotExecute = 127;

}  // namespace launcher::contract
