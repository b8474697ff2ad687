#pragma once

#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace tessary {

// The parameters of a listing request: names to texts or null, in the order they were first set.
// Setting a name again replaces its value in place.
class QueryMap {
public:
    using Pair = std::pair<QString, std::optional<QString>>;

    QueryMap() = default;
    QueryMap(std::initializer_list<Pair> pairs);

    // The value of the name; none when it is absent or null.
    std::optional<QString> value(const QString& name) const;
    bool contains(const QString& name) const;
    void set(const QString& name, std::optional<QString> value);
    const QList<Pair>& pairs() const { return pairs_; }

    bool operator==(const QueryMap&) const = default;

private:
    QList<Pair> pairs_;
};

} // namespace tessary
