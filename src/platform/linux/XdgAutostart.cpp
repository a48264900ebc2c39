/*
 * Builds and manages the XDG autostart desktop entry. Its folder comes from XDG_CONFIG_HOME, or
 * from HOME when that is unset. The Exec value quotes the program path, doubles its percent signs
 * and then applies the string-value escapes, in that order, because a reader undoes them in
 * reverse. Creating writes the entry atomically, and removing deletes it, ignoring errors.
 */
#include "platform/linux/XdgAutostart.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/Autostart.h"
#include "platform/FileLock.h"
#include "platform/Paths.h"
#include "platform/UserError.h"

namespace {

std::string AbsoluteVariable(const char* name)
{
    const char* value = std::getenv(name);
    // Unset or relative values count as empty, so the caller falls through to the next source.
    return value && value[0] == '/' ? std::string(value) : std::string();
}

std::string AutostartFolder()
{
    if (const std::string config = AbsoluteVariable("XDG_CONFIG_HOME"); !config.empty())
        return config + "/autostart";
    if (const std::string home = AbsoluteVariable("HOME"); !home.empty())
        return home + "/.config/autostart";
    return {};
}

// The trailing slash is kept: /opt/app/run gives /opt/app/. A path without '/' gives empty text,
// because npos + 1 wraps to 0.
std::string FolderOf(const std::string& path) { return path.substr(0, path.find_last_of('/') + 1); }

// Double quotes around the argument; inside them ", `, $ and \ take a backslash.
std::string QuotedArgument(const std::string& argument)
{
    std::string quoted = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// A literal "%" would start a field code.
std::string WithPercentDoubled(const std::string& text)
{
    std::string doubled;
    for (const char c : text) {
        doubled += c;
        if (c == '%')
            doubled += '%';
    }
    return doubled;
}

// The escapes of every string value, undone by a reader before anything else.
std::string StringValue(const std::string& text)
{
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '\\': escaped += "\\\\"; break;
        case '\n': escaped += "\\n"; break;
        case '\t': escaped += "\\t"; break;
        case '\r': escaped += "\\r"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

} // namespace

std::string DesktopEntryExec(const std::string& program)
{
    // Example: the path /x/a\b is quoted to "/x/a\\b" with two backslashes, which StringValue
    // turns into four; a % in the path would come out as %%.
    return StringValue(WithPercentDoubled(QuotedArgument(program)));
}

std::string DesktopEntryText(const std::string& program)
{
    // The Path key sets the program's working folder to the one that holds the executable.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Quorbel\n"
           "Exec=" + DesktopEntryExec(program) + "\n"
           "Path=" + StringValue(FolderOf(program)) + "\n";
}

std::string AutostartEntryPath()
{
    const std::string folder = AutostartFolder();
    return folder.empty() ? folder : folder + "/quorbel.desktop";
}

void CreateAutostartEntry()
{
    const std::string entry = AutostartEntryPath();
    if (entry.empty())
        return;
    const std::string program = ExecutablePath();
    if (program.empty())
        throw UserError(CannotCreateFileMessage(entry, std::string("The program's own path is unknown")));
    // A failure to create the folder is not reported here; the atomic write then fails and throws
    // the create-file message.
    std::error_code ignored;
    std::filesystem::create_directories(FolderOf(entry), ignored);
    WriteFileAtomically(entry, DesktopEntryText(program));
}

void RemoveAutostartEntry()
{
    const std::string entry = AutostartEntryPath();
    if (entry.empty())
        return;
    std::error_code ignored;
    // Errors, a missing file included, land in the error_code and are dropped.
    std::filesystem::remove(entry, ignored);
}
