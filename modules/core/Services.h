#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>
#include <typeindex>
#include <vector>

namespace tessary {

// A lookup of a type the provider tree does not hold: a programming error of the caller.
class MissingProviderError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// Owns every long-lived service of the app and is the provider tree through which screens and
// services look them up by type.
//
// Start-up hands each object over with own() as it builds it; the provider entries are then
// registered in the tree's order: "value" entries hand out an object already owned, "lazy"
// entries build theirs (owned from then on) on the first lookup. Objects are destroyed in the
// reverse of the order they were built in, so nothing outlives what it refers to.
class Services : public QObject {
    Q_OBJECT
public:
    enum class Kind { Value, Lazy };

    Services() = default;
    ~Services() override;
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

    template<typename T>
    T& own(const QString& name, std::unique_ptr<T> object)
    {
        T& result = *object;
        owned_.push_back({name, std::shared_ptr<void>(std::move(object))});
        buildOrder_.append(name);
        return result;
    }

    template<typename T>
    void provideValue(const QString& name, T& object)
    {
        addEntry<T>(name, Kind::Value, [&object]() -> T& { return object; });
    }

    // The factory runs on the first lookup; it returns the object to hand out (usually one it
    // built and gave to own(), or one start-up built earlier).
    template<typename T>
    void provideLazy(const QString& name, std::function<T&()> factory)
    {
        addEntry<T>(name, Kind::Lazy, std::move(factory));
    }

    template<typename T>
    T& get()
    {
        return *static_cast<T*>(resolve(entry(std::type_index(typeid(T)))));
    }

    template<typename T>
    bool isBuilt() const
    {
        for (const auto& e : entries_)
            if (e.type == std::type_index(typeid(T)))
                return e.object != nullptr;
        return false;
    }

    // The provider entries in tree order, and whether each is lazy.
    QStringList entryNames() const;
    QList<Kind> entryKinds() const;
    // Names of the owned objects in the order they were built.
    const QStringList& buildOrder() const { return buildOrder_; }

    // For QML: the entry of that name when it is a QObject (built on first lookup when lazy);
    // null for an entry that is not a QObject. An unknown name is a script error.
    Q_INVOKABLE QObject* lookup(const QString& name);

private:
    struct Owned {
        QString name;
        std::shared_ptr<void> object;
    };
    struct Entry {
        QString name;
        Kind kind;
        std::type_index type;
        std::function<void*()> build;
        std::function<QObject*(void*)> asQObject;
        void* object = nullptr;
    };

    template<typename T>
    void addEntry(const QString& name, Kind kind, std::function<T&()> factory)
    {
        std::function<QObject*(void*)> asQObject = [](void* object) -> QObject* {
            if constexpr (std::is_base_of_v<QObject, T>)
                return static_cast<T*>(object);
            else
                return nullptr;
        };
        addEntry(Entry{name, kind, std::type_index(typeid(T)),
                       [factory = std::move(factory)]() -> void* { return &factory(); },
                       std::move(asQObject)});
    }
    void addEntry(Entry entry);
    Entry& entry(std::type_index type);
    void* resolve(Entry& entry);

    std::vector<Owned> owned_;
    std::vector<Entry> entries_;
    QStringList buildOrder_;
};

} // namespace tessary
