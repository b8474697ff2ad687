#pragma once

#include <QObject>

namespace tessary {

struct AppDirectories;

// The local search index of remote entries. Its database is opened on first use, not here.
class SearchIndex : public QObject {
    Q_OBJECT
public:
    explicit SearchIndex(const AppDirectories& directories) : directories_(directories) {}

private:
    const AppDirectories& directories_;
};

} // namespace tessary
