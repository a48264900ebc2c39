#pragma once
#include <optional>
#include <string>

#include "platform/ServiceSlot.h"

enum class MessageIcon { Information, Question, Warning, Error };
enum class MessageButtons { Ok, OkCancel, YesNo };
// Escape and the close box give Cancel for OK/Cancel boxes and No for Yes/No boxes.
enum class MessageResult { Ok, Cancel, Yes, No };

// Message boxes and the open-picture dialog. All run modally on the UI thread.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    virtual MessageResult Message(const std::string& title, const std::string& text, MessageIcon icon,
                                  MessageButtons buttons) = 0;
    // A file-open dialog with a preview pane; filter in the "Label (*.a)|*.a;*.b" form.
    // Gives nothing when the user cancels.
    virtual std::optional<std::string> OpenPicture(const std::string& filter) = 0;
};

inline Dialogs& TheDialogs() { return ServiceSlot<Dialogs>::Get(); }
