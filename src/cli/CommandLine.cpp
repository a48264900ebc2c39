/*
 * Turns the arguments after the program name into a CommandLine and holds the usage text. Parsing
 * requires the command "upload" first, unless the only argument asks for help; after it, options
 * and one picture name may come in any order. Every misuse throws UserError through Misused, which
 * adds a pointer to --help.
 */
#include "cli/CommandLine.h"

#include "platform/UserError.h"

namespace {

[[noreturn]] void Misused(const std::string& what)
{
    throw UserError(what + " (see quorbel-cli --help)");
}

// "http://host:8080/" and "http://host:8080" name the same site; links are
// formed by appending paths to it.
std::string WithoutTrailingSlashes(std::string site)
{
    while (!site.empty() && site.back() == '/')
        site.pop_back();
    return site;
}

} // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments)
{
    CommandLine line;
    // Help alone needs no command; "upload --help" is handled in the loop and also lifts the need
    // for a picture.
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
        line.help = true;
        return line;
    }
    if (arguments.empty() || arguments[0] != "upload")
        Misused(arguments.empty() ? "No command given" : "Unknown command \"" + arguments[0] + "\"");
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            line.help = true;
        } else if (argument == "--site") {
            if (++i == arguments.size())
                Misused("--site needs the site's address");
            line.site = WithoutTrailingSlashes(arguments[i]);
            if (line.site.empty())
                Misused("--site needs the site's address");
        } else if (argument.rfind("--", 0) == 0 && argument.size() > 2) {
            Misused("Unknown option \"" + argument + "\"");
        } else if (line.picture.empty()) {
            line.picture = argument;
        } else {
            Misused("Only one picture can be uploaded at a time");
        }
    }
    if (line.picture.empty() && !line.help)
        Misused("No picture file given");
    return line;
}

std::string UsageText()
{
    return "Usage: quorbel-cli upload [--site URL] FILE\n"
           "       quorbel-cli --help\n"
           "\n"
           "Uploads the JPEG picture FILE to the picture service and prints its link.\n"
           "\n"
           "The picture is prepared as \"Add a picture\" does it: a picture at least\n"
           "1024 wide and 768 high is scaled to 1024 wide (landscape) or 768 high\n"
           "(portrait, square), and the result is written as a JPEG of quality 90 into\n"
           "the data folder under FILE's own name. That copy is uploaded. The history\n"
           "of the desktop program is left alone.\n"
           "\n"
           "Options:\n"
           "  --site URL   the site base address of the picture service for this run\n"
           "               (the upload goes to URL/quorbel-api.php)\n"
           "  -h, --help   shows this text\n"
           "\n"
           "Exit status:\n"
           "  0  the picture is stored; its link (site address, \"/l\", picture id) is printed\n"
           "  1  the upload failed; one line on standard error names the cause\n"
           "  3  the service says that a newer version of Quorbel exists\n";
}
