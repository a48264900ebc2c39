#include "XvfbDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <stdexcept>

namespace {

constexpr int StartLimitMs = 20000;

class PipeEnd {
public:
    explicit PipeEnd(int fd) : fd_(fd) {}
    ~PipeEnd() { Close(); }
    PipeEnd(const PipeEnd&) = delete;
    PipeEnd& operator=(const PipeEnd&) = delete;
    int Fd() const { return fd_; }
    void Close()
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// Xvfb writes the display number it took, then a line feed.
std::string ReadDisplayNumber(int fd)
{
    std::string number;
    char c = 0;
    pollfd waiting{fd, POLLIN, 0};
    while (poll(&waiting, 1, StartLimitMs) == 1 && read(fd, &c, 1) == 1) {
        if (c == '\n')
            return number;
        number += c;
    }
    throw std::runtime_error("Xvfb did not start");
}

} // namespace

XvfbDisplay::XvfbDisplay(const std::vector<std::string>& screenOptions)
{
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipe for Xvfb");
    PipeEnd reading(pipeEnds[0]);
    PipeEnd writing(pipeEnds[1]);
    std::vector<std::string> argv{"Xvfb", "-displayfd", std::to_string(writing.Fd()), "-nolisten", "tcp",
                                  // The monitors set below must outlive the clients that set them.
                                  "-noreset",
                                  // Without backing store a window that goes away leaves its pixels
                                  // on the screen until the windows below repaint themselves.
                                  "-bs"};
    argv.insert(argv.end(), screenOptions.begin(), screenOptions.end());
    server_ = std::make_unique<ChildProcess>(argv, std::map<std::string, std::optional<std::string>>{}, writing.Fd());
    writing.Close();
    name_ = ":" + ReadDisplayNumber(reading.Fd());
}

void XvfbDisplay::AddMonitor(const std::string& monitorName, const std::string& geometry, const std::string& output)
{
    ChildProcess xrandr({"xrandr", "--display", name_, "--setmonitor", monitorName, geometry, output});
    if (xrandr.Wait(std::chrono::milliseconds(StartLimitMs)) != 0)
        throw std::runtime_error("xrandr could not add the monitor " + monitorName);
}
