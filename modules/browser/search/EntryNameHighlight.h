#pragma once

#include <QColor>
#include <QList>
#include <QString>

namespace tessary {

// One stretch of an entry's name, highlighted when it is an occurrence of the search query.
struct NameSegment {
    QString text;
    bool highlighted = false;

    bool operator==(const NameSegment&) const = default;
};

// The name cut at every occurrence of the query, found case-insensitively in the name itself
// (left to right, not overlapping), so the segments always join to the name: a lower-cased copy
// may differ in length ("İ" lower-cases to two characters) and would shift the cuts. An empty
// query, or one that does not occur, gives the whole name as one plain segment.
QList<NameSegment> highlightNameSegments(const QString& name, const QString& query);

// The segments as styled text for a QML Text: every segment escaped, the highlighted ones bold in
// the colour.
QString highlightedNameMarkup(const QString& name, const QString& query, const QColor& color);

} // namespace tessary
