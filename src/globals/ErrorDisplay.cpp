#include "globals/ErrorDisplay.h"

#include "globals/Globals.h"
#include "platform/Dialogs.h"

std::string ErrorBoxText(const std::string& message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
        return message + ".";
    return message;
}

void ShowErrorBox(const std::string& message)
{
    try {
        TheDialogs().Message(AppTitle, ErrorBoxText(message), MessageIcon::Error, MessageButtons::Ok);
    } catch (...) {
        // Showing the error failed too: there is nobody left to tell.
    }
}
