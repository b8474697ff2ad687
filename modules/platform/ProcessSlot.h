#pragma once

#include <map>
#include <stdexcept>
#include <string>

namespace tessary {

// A process-wide handle that start-up sets once, for code that runs outside a screen (tests
// install their own). Reading it before it is set throws std::logic_error naming the handle,
// instead of dereferencing nothing. Set from the UI thread; a second thread with its own service
// graph (the background isolate) puts its own object in the slot for that thread alone.
template <typename T>
class ProcessSlot {
public:
    explicit constexpr ProcessSlot(const char* name) : name_(name) {}

    T& get() const
    {
        if (T* local = threadObjects()[this])
            return *local;
        if (!object_)
            throw std::logic_error(std::string(name_) + " is not available before start-up has set it");
        return *object_;
    }
    T* pointer() const
    {
        T* local = threadObjects()[this];
        return local ? local : object_;
    }
    void set(T* object) { object_ = object; } // nullptr clears it (tests, shutdown)
    // What get() answers on the calling thread; nullptr gives the process's object again.
    void setForThisThread(T* object) const { threadObjects()[this] = object; }

private:
    static std::map<const ProcessSlot*, T*>& threadObjects()
    {
        thread_local std::map<const ProcessSlot*, T*> objects;
        return objects;
    }

    const char* name_;
    T* object_ = nullptr;
};

} // namespace tessary
