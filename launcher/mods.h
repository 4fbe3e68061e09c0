// A mod package under mods/<id> as the launcher knows it.
#pragma once

#include "launcher/ini.h"

#include <filesystem>
#include <string>
#include <vector>

namespace launcher {

// Why a mod cannot be switched now: its hook may patch the files the running game reads.
inline constexpr const char* kModsWaitForGame = "Os mods podem ser trocados quando o jogo terminar";

// One mod package under mods/<id>.
struct Mod {
    std::string id;
    std::string name;
    std::string description;
    std::string author;
    std::string version;
    std::string dir;
    bool virtual_iso = false;
    std::string on_enable;
    std::string on_disable;
    EnvList env;  // the [env] lines of its manifest, in order
    bool enabled = false;
    std::string failure;  // how its last switch failed, shown on its card until the next one
};

// Whether id is one of the comma-separated list.
bool listed(const std::string& list, const std::string& id);

// The package in dir as its mod.ini describes it (switched off).
Mod readPackage(const std::filesystem::path& dir);

// The ids of the switched-on mods, in list order, joined by commas ("hd,textures").
std::string enabledList(const std::vector<Mod>& mods);

}  // namespace launcher
