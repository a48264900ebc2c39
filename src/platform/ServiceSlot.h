#pragma once
#include <memory>
#include <stdexcept>
#include <typeinfo>

// One process-wide slot per replaceable service (shell, dialogs, screen source).
// main() installs the real ones; tests install recording or scripted ones.
template <class Service>
class ServiceSlot {
public:
    static Service& Get()
    {
        if (!Slot())
            throw std::logic_error(std::string("no service installed: ") + typeid(Service).name());
        return *Slot();
    }

    // Returns the service that was installed before, so a test can put it back.
    static std::unique_ptr<Service> Install(std::unique_ptr<Service> service)
    {
        Slot().swap(service);
        return service;
    }

private:
    static std::unique_ptr<Service>& Slot()
    {
        static std::unique_ptr<Service> slot;
        return slot;
    }
};
