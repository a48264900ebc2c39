#pragma once
#include "platform/Dialogs.h"

// The real dialogs: message boxes and a file-open dialog with a picture preview.
class QtDialogs : public Dialogs {
public:
    MessageResult Message(const std::string& title, const std::string& text, MessageIcon icon,
                          MessageButtons buttons) override;
    std::optional<std::string> OpenPicture(const std::string& filter) override;
};
