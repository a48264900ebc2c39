#pragma once
#include <string>

// The XDG autostart entry: "quorbel.desktop" in $XDG_CONFIG_HOME/autostart
// (~/.config/autostart when that variable holds no absolute path).

// The value of a Desktop Entry "Exec" key that runs `program` without
// arguments: the path quoted, with the quoting and the string escapes the
// Desktop Entry format requires.
std::string DesktopEntryExec(const std::string& program);

// The whole entry for `program` (an absolute path).
std::string DesktopEntryText(const std::string& program);
