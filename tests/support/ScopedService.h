#pragma once
#include <memory>

#include "platform/ServiceSlot.h"

// Installs a fake for one process-wide service for the length of a scope and
// puts the previous one back afterwards.
template <class Service, class Fake>
class ScopedService {
public:
    ScopedService() : previous_(ServiceSlot<Service>::Install(std::make_unique<Fake>()))
    {
        fake_ = &static_cast<Fake&>(ServiceSlot<Service>::Get());
    }
    ~ScopedService() { ServiceSlot<Service>::Install(std::move(previous_)); }
    ScopedService(const ScopedService&) = delete;
    ScopedService& operator=(const ScopedService&) = delete;

    Fake& operator*() { return *fake_; }
    Fake* operator->() { return fake_; }

private:
    std::unique_ptr<Service> previous_;
    Fake* fake_;
};
