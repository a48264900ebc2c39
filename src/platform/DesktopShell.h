#pragma once
#include "platform/Shell.h"

// The real shell: hands the address to the desktop's default handler. The
// address goes through unchanged: it is already percent-encoded where needed.
class DesktopShell : public Shell {
public:
    void Open(const std::string& address, ShellOwner owner, ShowCommand show) override;
};
