#pragma once
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/ScopedService.h"
#include "platform/Dialogs.h"

// Answers message boxes and the open-picture dialog from a script, and records
// what was asked. An unscripted message box answers OK (or No for Yes/No);
// an unscripted open dialog is cancelled.
class ScriptedDialogs : public Dialogs {
public:
    struct Shown {
        std::string title;
        std::string text;
        MessageIcon icon;
        MessageButtons buttons;
    };

    MessageResult Message(const std::string& title, const std::string& text, MessageIcon icon,
                          MessageButtons buttons) override
    {
        shown.push_back({title, text, icon, buttons});
        if (whileShown)
            whileShown(shown.back());
        if (!answers.empty()) {
            const MessageResult answer = answers.front();
            answers.pop_front();
            return answer;
        }
        return buttons == MessageButtons::YesNo ? MessageResult::No : MessageResult::Ok;
    }

    std::optional<std::string> OpenPicture(const std::string& filter) override
    {
        filters.push_back(filter);
        if (pictures.empty())
            return std::nullopt;
        std::optional<std::string> picked = pictures.front();
        pictures.pop_front();
        return picked;
    }

    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const Shown& box : shown)
            texts.push_back(box.text);
        return texts;
    }

    std::deque<MessageResult> answers;
    std::deque<std::optional<std::string>> pictures;
    // Runs while a box is "open", as a modal box's own event loop would run events.
    std::function<void(const Shown&)> whileShown;
    std::vector<Shown> shown;
    std::vector<std::string> filters;
};

using DialogScript = ScopedService<Dialogs, ScriptedDialogs>;
