#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <functional>
#include <filesystem>
#include <memory>

#include "app/Main.h"
#include "globals/Globals.h"
#include "support/FileBytes.h"
#include "support/RecordingShell.h"
#include "support/ScriptedDialogs.h"
#include "support/TempHome.h"

// A main window on a fresh data folder, with the shell and the dialogs replaced.
class MainWindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        appData = TheTempHome().NewFolder("appdata");
        setenv("XDG_DATA_HOME", appData.c_str(), 1);
        dataFolder = appData + "/quorbel/";
        DefaultSettings();
    }

    void TearDown() override
    {
        window.reset();
        QApplication::processEvents();
    }

    TfmMain& Open(bool trayAvailable = true)
    {
        window = std::make_unique<TfmMain>([trayAvailable] { return trayAvailable; });
        QObject::connect(window.get(), &TfmMain::Ended, [this] { ended = true; });
        return *window;
    }

    void WriteDataFile(const std::string& name, const std::string& bytes)
    {
        std::filesystem::create_directories(dataFolder);
        WriteFileBytes(dataFolder + name, bytes);
    }

    std::string ReadDataFile(const std::string& name) const { return ReadFileBytes(dataFolder + name); }

    bool DataFileExists(const std::string& name) const { return std::filesystem::exists(dataFolder + name); }

    // Runs `action` on the next modal window of type Window from inside that
    // window's own event loop, as a user would act on it, then closes it.
    template <class Window>
    static void OnNextModalWindow(std::function<void(Window&)> action)
    {
        auto* watch = new QTimer;
        watch->setInterval(5);
        QObject::connect(watch, &QTimer::timeout, [watch, action] {
            auto* window = qobject_cast<Window*>(QApplication::activeModalWidget());
            if (!window)
                return;
            watch->stop();
            watch->deleteLater();
            action(*window);
            window->close();
        });
        watch->start();
    }

    ShellRecorder shell;
    DialogScript dialogs;
    std::string appData;
    std::string dataFolder;
    std::unique_ptr<TfmMain> window;
    bool ended = false;
};
