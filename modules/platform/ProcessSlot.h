#pragma once

#include <stdexcept>
#include <string>

namespace tessary {

// A process-wide handle that start-up sets once, for code that runs outside a screen (tests
// install their own). Reading it before it is set throws std::logic_error naming the handle,
// instead of dereferencing nothing. Used from the UI thread.
template <typename T>
class ProcessSlot {
public:
    explicit constexpr ProcessSlot(const char* name) : name_(name) {}

    T& get() const
    {
        if (!object_)
            throw std::logic_error(std::string(name_) + " is not available before start-up has set it");
        return *object_;
    }
    T* pointer() const { return object_; }
    void set(T* object) { object_ = object; } // nullptr clears it (tests, shutdown)

private:
    const char* name_;
    T* object_ = nullptr;
};

} // namespace tessary
