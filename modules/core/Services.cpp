#include "core/Services.h"

#include <QJSEngine>
#include <QQmlEngine>

namespace tessary {

Services::~Services()
{
    entries_.clear();
    while (!owned_.empty())
        owned_.pop_back();
}

void Services::addEntry(Entry entry)
{
    for (const auto& existing : entries_)
        if (existing.type == entry.type)
            throw std::logic_error("The provider tree already holds " + entry.name.toStdString());
    if (entry.kind == Kind::Value)
        entry.object = entry.build();
    entries_.push_back(std::move(entry));
}

Services::Entry& Services::entry(std::type_index type)
{
    for (auto& e : entries_)
        if (e.type == type)
            return e;
    throw MissingProviderError(std::string("The provider tree holds no ") + type.name());
}

void* Services::resolve(Entry& entry)
{
    if (!entry.object)
        entry.object = entry.build();
    return entry.object;
}

QStringList Services::entryNames() const
{
    QStringList names;
    for (const auto& e : entries_)
        names.append(e.name);
    return names;
}

QList<Services::Kind> Services::entryKinds() const
{
    QList<Kind> kinds;
    for (const auto& e : entries_)
        kinds.append(e.kind);
    return kinds;
}

QObject* Services::lookup(const QString& name)
{
    for (auto& e : entries_) {
        if (e.name != name)
            continue;
        QObject* object = e.asQObject(resolve(e));
        // The provider tree owns its services; without this the QML engine would delete an
        // object handed to it from a function call once its JavaScript wrapper is collected.
        if (object)
            QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
        return object;
    }
    // A C++ exception must not cross into the QML engine: report it as a script error instead.
    if (QJSEngine* engine = qjsEngine(this))
        engine->throwError(QStringLiteral("The provider tree holds no ") + name);
    return nullptr;
}

} // namespace tessary
