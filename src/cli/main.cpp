// quorbel-cli: uploads one picture from the command line (see UsageText).
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "cli/CliUpload.h"
#include "cli/CommandLine.h"
#include "globals/ServiceAddress.h"

int main(int argc, char** argv)
{
    try {
        // argv[0], the program name, is left out, as ParseCommandLine expects.
        const CommandLine line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
        if (line.help) {
            std::cout << UsageText();
            return 0;
        }
        // The override comes before Run, so SiteBase, read when the link is printed, gives the
        // given site.
        if (!line.site.empty())
            ServiceAddress::OverrideSiteBase(line.site);
        return CliUpload(std::cout, std::cerr).Run(line.picture);
    } catch (const std::exception& failure) {
        // Every std::exception becomes one prefixed line on standard error and exit status 1.
        std::cerr << "quorbel-cli: " << failure.what() << "\n";
        return 1;
    }
}
